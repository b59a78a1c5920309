#!/usr/bin/env python3
"""Where quads in the 3D pass must land, from the camera's own matrices and
the quads' definitions, written independently of the engine's code:

  billboard_projection.py SCENE.txt CAMERA.txt PICTURE.png

SCENE.txt is tests/e2e/programs/QuadShot's scene (a camera line, then one
quad a line); CAMERA.txt holds the camera's view and projection matrices
(row-major, row vectors) as the program drew with them. A quad's corners:
  billboard  centre +- w/2 along the screen's right (the camera's X axis, or
             its opposite when the projection mirrors X) +- h/2 along the
             camera's Y axis;
  axis       up = the given axis, right = up x (eye - centre), turned to the
             screen's right;
  fixed      the given right and up, normalised.
Each point goes through view and projection, the divide by w, and Direct3D
9's viewport (x from -1..1 to 0..W, y from 1..-1 to 0..H); pixel (i, j) is
sampled at (i, j). Each quad shows four quadrants (red, green, blue,
yellow from the top-left) times its colour; opaque and alpha-tested quads
must not overlap on the screen; blended ones are composited far to near
(view depth of the centre) over them, additive ones added, except where a
solid quad nearer than them (by the depth of the centres: the scenes'
quads do not cross) hides them. Every pixel
whose sample lies 0.75 pixels or more inside one quadrant or outside every
quad is judged: opaque colours within 1, blended within 3 per channel.
Prints "judged N pixels, M differ" and the first differences; exit code 1
when any differ or nothing was judged.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sprite_pictures import read_png  # noqa: E402

QUADRANTS = {(0, 0): (255, 0, 0), (1, 0): (0, 255, 0), (0, 1): (0, 0, 255), (1, 1): (255, 255, 0)}
MARGIN = 0.75


def sub(a, b):
    return [a[i] - b[i] for i in range(3)]


def dot(a, b):
    return sum(a[i] * b[i] for i in range(3))


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def unit(a):
    n = math.sqrt(dot(a, a))
    return [v / n for v in a]


def times(row, m):  # row vector times a 4x4 row-major matrix
    return [sum(row[k] * m[4 * k + c] for k in range(4)) for c in range(4)]


def signed_distance(point, polygon):
    """Distance inside (positive) or outside (negative) a convex polygon."""
    area = sum(polygon[i][0] * polygon[(i + 1) % len(polygon)][1] - polygon[(i + 1) % len(polygon)][0] *
               polygon[i][1] for i in range(len(polygon)))
    sign = 1 if area > 0 else -1
    best = math.inf
    for i in range(len(polygon)):
        a, b = polygon[i], polygon[(i + 1) % len(polygon)]
        ex, ey = b[0] - a[0], b[1] - a[1]
        length = math.hypot(ex, ey)
        d = sign * (ex * (point[1] - a[1]) - ey * (point[0] - a[0])) / length
        best = min(best, d)
    return best


def main(argv):
    if len(argv) != 4:
        raise SystemExit(__doc__)
    lines = [l.split() for l in open(argv[1]) if l.split()]
    camera = [float(v) for v in lines[0][1:8]]
    width, height = int(lines[0][8]), int(lines[0][9])
    matrices = {}
    for l in open(argv[2]):
        f = l.split()
        matrices[f[0]] = [float(v) for v in f[1:]]
    view, projection = matrices["view"], matrices["projection"]
    cam_x = [view[0], view[4], view[8]]
    cam_y = [view[1], view[5], view[9]]
    cam_z = [view[2], view[6], view[10]]
    t = [view[12], view[13], view[14]]
    # The view's last row is -eye times the axes: eye = -(t0 X + t1 Y + t2 Z).
    eye = [-(t[0] * cam_x[i] + t[1] * cam_y[i] + t[2] * cam_z[i]) for i in range(3)]
    assert max(abs(eye[i] - camera[i]) for i in range(3)) < 1e-3, "the view matrix is not the scene's camera"
    screen_right = cam_x if projection[0] > 0 else [-v for v in cam_x]

    def project(p):
        clip = times(times(p + [1.0], view), projection)
        x, y = clip[0] / clip[3], clip[1] / clip[3]
        return ((x + 1) / 2 * width, (1 - y) / 2 * height)

    quads = []
    for f in lines[1:]:
        kind = f[0]
        v = [float(x) for x in f[1:12]]
        centre, w, h = v[0:3], v[3], v[4]
        if kind == "billboard":
            right, up = screen_right, cam_y
        elif kind == "axis":
            up = unit(v[8:11])
            right = unit(cross(up, sub(eye, centre)))
            if dot(right, screen_right) < 0:
                right = [-x for x in right]
        else:
            right, up = unit(v[5:8]), unit(v[8:11])

        def point(a, b):
            return [centre[i] + right[i] * a * w / 2 + up[i] * b * h / 2 for i in range(3)]

        grid = {(a, b): project(point(a, b)) for a in (-1, 0, 1) for b in (-1, 0, 1)}
        cells = {}
        for (qx, qy), _ in QUADRANTS.items():
            a0, b0 = -1 + qx, 1 - qy  # top-left corner of the quadrant in (a, b)
            cells[(qx, qy)] = [grid[(a0, b0)], grid[(a0 + 1, b0)], grid[(a0 + 1, b0 - 1)], grid[(a0, b0 - 1)]]
        outline = [grid[(-1, 1)], grid[(1, 1)], grid[(1, -1)], grid[(-1, -1)]]
        depth = times(centre + [1.0], view)[2]
        colour = int(f[12], 16)
        quads.append({"cells": cells, "outline": outline, "depth": depth, "blend": f[13],
                      "alpha": (colour >> 24 & 255) / 255.0,
                      "tint": ((colour >> 16 & 255) / 255.0, (colour >> 8 & 255) / 255.0, (colour & 255) / 255.0)})

    solid = [q for q in quads if q["blend"] in ("opaque", "test")]
    blended = sorted([q for q in quads if q["blend"] in ("blend", "additive")], key=lambda q: -q["depth"])
    _, _, picture = read_png(argv[3])
    judged, wrong = 0, []
    for j in range(height):
        for i in range(width):
            colour, tolerance, known = [0.0, 0.0, 0.0], 1, True

            def quadrant(q):
                """(colour, True) inside a quadrant, (None, True) outside, (None, False) too near an edge."""
                if signed_distance((i, j), q["outline"]) <= -MARGIN:
                    return None, True
                for key, cell in q["cells"].items():
                    if signed_distance((i, j), cell) >= MARGIN:
                        return [QUADRANTS[key][k] * q["tint"][k] for k in range(3)], True
                return None, False

            front = math.inf  # view depth of the solid quad seen here
            for q in solid:
                c, sure = quadrant(q)
                known = known and sure
                if c:
                    colour, front = c, q["depth"]
            for q in blended:
                c, sure = quadrant(q)
                known = known and sure
                if c and q["depth"] < front:  # behind a solid quad: hidden by the depth test
                    a = q["alpha"]
                    colour = [c[k] * a + colour[k] * (1 if q["blend"] == "additive" else 1 - a) for k in range(3)]
                    colour = [min(255.0, x) for x in colour]
                    tolerance = 3
            if not known:
                continue
            judged += 1
            got = picture[j][i][:3]
            if any(abs(got[k] - colour[k]) > tolerance + 0.5 for k in range(3)):
                wrong.append((i, j, got, [round(x) for x in colour]))
    print("judged %d pixels, %d differ" % (judged, len(wrong)))
    for i, j, got, e in wrong[:8]:
        print("  pixel (%d, %d): %s, expected %s" % (i, j, got, e))
    return 1 if wrong or not judged else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
