#!/usr/bin/env python3
"""Checks a picture of the Sprites sample's --shot against what its list
says, texel by texel, from the list's own definition and the textures' PNG
files (read by tools/sprite_pictures.py), not from the engine's code:

  sprite_expect.py LIST.txt PICTURE.png [TOLERANCE]

The list's lines are painted in order of layer (the order of the lines
within a layer) over the background (32, 64, 96). A sprite at integer
pixels with point filtering and no rotation, its destination a whole
multiple of its source in each direction, puts texel (sx + i // kx, sy + j
// ky) on pixel (x + i, y + j), where kx, ky are those multiples; its
colour multiplies the texel (alpha too) and the result is blended over what
is below by that alpha. Pixels under any other sprite (turned, linear,
stretched by a fraction) are not judged. Opaque white sprites must match
exactly; tinted or half-transparent ones within TOLERANCE per channel
(default 2: rounding of the blend). Prints "checked N pixels, M differ" and
the first few differences; exit code 1 when any differs or nothing was
checked.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sprite_pictures import read_png  # noqa: E402

BACKGROUND = (32, 64, 96)


def parse(path):
    sprites = []
    for number, text in enumerate(open(path), 1):
        fields = text.split()
        if not fields or fields[0].startswith("#"):
            continue
        if len(fields) != 15:
            raise SystemExit("%s line %d: 15 fields expected" % (path, number))
        values = [float(v) for v in fields[1:12]]
        sprites.append({
            "texture": fields[0], "source": values[0:4], "dest": values[4:8], "rotation": values[8],
            "pivot": values[9:11], "colour": int(fields[12], 16), "layer": int(fields[13]),
            "linear": fields[14] == "linear", "order": len(sprites)})
    return sprites


def exact(s):
    sx, sy, sw, sh = s["source"]
    x, y, w, h = s["dest"]
    whole = all(v == int(v) for v in (sx, sy, sw, sh, x, y, w, h))
    return whole and not s["linear"] and s["rotation"] == 0 and w % sw == 0 and h % sh == 0


def main(argv):
    if len(argv) < 3:
        raise SystemExit(__doc__)
    tolerance = int(argv[3]) if len(argv) > 3 else 2
    base = os.path.dirname(os.path.abspath(argv[1]))
    sprites = sorted(parse(argv[1]), key=lambda s: (s["layer"], s["order"]))
    width, height, picture = read_png(argv[2])
    # expected[y][x]: (r, g, b, tolerance) or None where it cannot be told.
    expected = [[BACKGROUND + (0,) for _ in range(width)] for _ in range(height)]
    textures = {}
    for s in sprites:
        x, y, w, h = s["dest"]
        if not exact(s):
            # Anything a turned or filtered sprite may touch is left unjudged.
            import math
            px, py = s["pivot"]
            c, n = math.cos(math.radians(s["rotation"])), math.sin(math.radians(s["rotation"]))
            corners = [(x + px + (cx - px) * c - (cy - py) * n, y + py + (cx - px) * n + (cy - py) * c)
                       for cx, cy in ((0, 0), (w, 0), (0, h), (w, h))]
            x0 = max(0, int(math.floor(min(p[0] for p in corners))) - 1)
            x1 = min(width, int(math.ceil(max(p[0] for p in corners))) + 1)
            y0 = max(0, int(math.floor(min(p[1] for p in corners))) - 1)
            y1 = min(height, int(math.ceil(max(p[1] for p in corners))) + 1)
            for j in range(y0, y1):
                for i in range(x0, x1):
                    expected[j][i] = None
            continue
        name = s["texture"]
        if name not in textures:
            textures[name] = read_png(os.path.join(base, name))
        tw, th, texels = textures[name]
        sx, sy, sw, sh = (int(v) for v in s["source"])
        x, y, w, h = int(x), int(y), int(w), int(h)
        kx, ky = w // sw, h // sh
        a = s["colour"] >> 24 & 255
        tint = (s["colour"] >> 16 & 255, s["colour"] >> 8 & 255, s["colour"] & 255)
        for j in range(h):
            for i in range(w):
                px, py = x + i, y + j
                if not (0 <= px < width and 0 <= py < height) or expected[py][px] is None:
                    continue
                texel = texels[sy + j // ky][sx + i // kx]
                alpha = texel[3] * a / 255.0 / 255.0
                below = expected[py][px]
                colour = tuple(texel[k] * tint[k] / 255.0 for k in range(3))
                mixed = tuple(colour[k] * alpha + below[k] * (1 - alpha) for k in range(3))
                exactly = alpha in (0.0, 1.0) and tint == (255, 255, 255) and below[3] == 0
                expected[py][px] = tuple(int(round(v)) for v in mixed) + (0 if exactly else tolerance,)
    checked, wrong = 0, []
    for j in range(height):
        for i in range(width):
            e = expected[j][i]
            if e is None:
                continue
            checked += 1
            got = picture[j][i][:3]
            if any(abs(got[k] - e[k]) > e[3] for k in range(3)):
                wrong.append((i, j, got, e[:3]))
    print("checked %d pixels, %d differ" % (checked, len(wrong)))
    for i, j, got, e in wrong[:8]:
        print("  pixel (%d, %d): %s, expected %s" % (i, j, got, e))
    return 1 if wrong or not checked else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
