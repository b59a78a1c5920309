#!/usr/bin/env python3
"""Pictures for the sprite tests, written and read from the PNG format's own
definition (zlib-compressed scanlines with a filter byte each), with no code
of the engine's and no imaging library: the fixtures' texels are known
exactly, and the pictures the programs write are read back independently.

  sprite_pictures.py texture OUT.png W H        a texture whose every texel
      has a colour of its own: (i, j) -> red 4 + 5 * (i % 50), green 4 + 5 *
      (j % 50), blue 128 + i // 50 + 3 * (j // 50), opaque; or with
      --alpha, alpha 255 where (i + j) % 3 != 0 and 0 elsewhere.
  sprite_pictures.py frames OUT.png COLUMNS ROWS FW FH
      a sheet of COLUMNS x ROWS frames of FW x FH: the texel colours as
      above, and the frame's number in blue (blue = 16 + 8 * frame).

  sprite_pictures.py compare A.png B.png MAXDIFF MAXSHARE
      the two pictures' sizes agree and no more than MAXSHARE (a fraction)
      of the pixels differ by more than MAXDIFF in a channel; prints "N of
      M pixels differ by more than MAXDIFF (largest difference D)", exit
      code 1 when too many do.

As a module: read_png(path) -> (width, height, rows of (r, g, b, a)),
write_png(path, width, height, pixel(x, y) -> (r, g, b, a)), texel_colour().
"""
import struct
import sys
import zlib


def write_png(path, width, height, pixel):
    raw = bytearray()
    for y in range(height):
        raw.append(0)  # filter: none
        for x in range(width):
            raw.extend(bytes(pixel(x, y)))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) +
                chunk(b"IEND", b""))


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read_png(path):
    """8-bit greyscale, RGB or RGBA, not interlaced: what D3DX writes."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s is not a PNG" % path)
    at, idat, header = 8, bytearray(), None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.extend(body)
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    channels = {0: 1, 2: 3, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace:
        raise ValueError("%s: PNG of depth %d, colour type %d, interlace %d not read" %
                         (path, depth, colour, interlace))
    raw = zlib.decompress(bytes(idat))
    stride = width * channels
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                line[i] = (line[i] + _paeth(a, b, c)) & 255
        previous = line
        row = []
        for x in range(width):
            p = line[x * channels:(x + 1) * channels]
            if channels == 1:
                row.append((p[0], p[0], p[0], 255))
            elif channels == 3:
                row.append((p[0], p[1], p[2], 255))
            else:
                row.append(tuple(p))
        rows.append(row)
    return width, height, rows


def texel_colour(i, j, alpha=False):
    a = 255 if not alpha or (i + j) % 3 else 0
    return (4 + 5 * (i % 50), 4 + 5 * (j % 50), 128 + i // 50 + 3 * (j // 50), a)


def frame_colour(i, j, frame):
    return (4 + 5 * (i % 50), 4 + 5 * (j % 50), 16 + 8 * frame, 255)


def main(argv):
    if len(argv) >= 5 and argv[1] == "texture":
        alpha = "--alpha" in argv
        write_png(argv[2], int(argv[3]), int(argv[4]), lambda x, y: texel_colour(x, y, alpha))
    elif len(argv) == 7 and argv[1] == "frames":
        columns, rows, fw, fh = map(int, argv[3:7])
        write_png(argv[2], columns * fw, rows * fh,
                  lambda x, y: frame_colour(x % fw, y % fh, (y // fh) * columns + x // fw))
    elif len(argv) == 6 and argv[1] == "compare":
        wa, ha, a = read_png(argv[2])
        wb, hb, b = read_png(argv[3])
        if (wa, ha) != (wb, hb):
            sys.exit("%s is %dx%d, %s %dx%d" % (argv[2], wa, ha, argv[3], wb, hb))
        limit, share = int(argv[4]), float(argv[5])
        largest, over = 0, 0
        for ra, rb in zip(a, b):
            for pa, pb in zip(ra, rb):
                d = max(abs(pa[k] - pb[k]) for k in range(3))
                largest = max(largest, d)
                over += d > limit
        print("%d of %d pixels differ by more than %d (largest difference %d)" % (over, wa * ha, limit, largest))
        sys.exit(1 if over > share * wa * ha else 0)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
