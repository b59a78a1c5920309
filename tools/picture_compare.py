#!/usr/bin/env python3
"""Compares a picture with its reference, pixel by pixel. Standard library
only; the PNG reading and writing are gltf_silhouette.py's.

    picture_compare.py REFERENCE.png PICTURE.png [--level N] [--percent P]
                       [--diff OUT.png]

Each is an 8-bit RGB or RGBA PNG without interlacing (alpha is ignored) or a
binary PPM (P6, maxval 255, as ImageMagick's "-depth 8" writes it). A
pixel differs when any of its three channels differs by more than N levels
(0 .. 255; 8 unless given); the pictures match when they have the same size
and at most P % of their pixels differ (0.5 unless given).

Prints "12 of 19200 px differ (0.06 %), by up to 40 levels" and exits 0 when
they match, 1 when they do not (after writing OUT.png when asked: the
reference in dim grey, the differing pixels red) or a picture cannot be read,
2 for wrong arguments.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gltf_silhouette import read_png, write_png  # noqa: E402


def read_ppm(path):
    """(width, height, rows of RGB bytes) of a binary PPM with maxval 255."""
    with open(path, 'rb') as f:
        data = f.read()
    fields, pos = [], 2
    while len(fields) < 3:  # width, height, maxval, each after white space or a comment
        while data[pos:pos + 1].isspace() or data[pos:pos + 1] == b'#':
            pos = data.index(b'\n', pos) + 1 if data[pos:pos + 1] == b'#' else pos + 1
        end = pos
        while data[end:end + 1].isdigit():
            end += 1
        fields.append(int(data[pos:end]))
        pos = end
    width, height, maxval = fields
    stride = 3 * width
    pixels = data[pos + 1:pos + 1 + stride * height]
    if maxval != 255 or len(pixels) != stride * height:
        raise ValueError('%s: only 8-bit binary PPMs are read here' % path)
    return width, height, [pixels[y * stride:(y + 1) * stride] for y in range(height)]


def read_picture(path):
    with open(path, 'rb') as f:
        magic = f.read(2)
    return read_ppm(path) if magic == b'P6' else read_png(path)


def differing(reference, picture, level):
    """Per pixel, 1 where a channel differs by more than level; and the
    largest difference of any channel."""
    marks, largest = bytearray(), 0
    for ref_row, row in zip(reference, picture):
        if ref_row == row:
            marks.extend(bytes(len(row) // 3))
            continue
        for x in range(0, len(row), 3):
            worst = max(abs(ref_row[x] - row[x]), abs(ref_row[x + 1] - row[x + 1]),
                        abs(ref_row[x + 2] - row[x + 2]))
            largest = max(largest, worst)
            marks.append(worst > level)
    return marks, largest


def diff_rows(reference, marks, width):
    """The reference as dim grey (so the picture stays recognisable), the
    differing pixels pure red."""
    rows = []
    for y, ref_row in enumerate(reference):
        out = bytearray()
        for x in range(width):
            if marks[y * width + x]:
                out += b'\xff\x00\x00'
            else:
                grey = 40 + (ref_row[3 * x] + ref_row[3 * x + 1] + ref_row[3 * x + 2]) // 6
                out += bytes((grey, grey, grey))
        rows.append(out)
    return rows


def parse(argv):
    if len(argv) < 2:
        return None
    options = {'reference': argv[0], 'picture': argv[1], 'level': 8, 'percent': 0.5, 'diff': None}
    rest = argv[2:]
    while rest:
        name = rest.pop(0)
        if not rest:
            return None
        value = rest.pop(0)
        if name == '--level':
            options['level'] = int(value)
        elif name == '--percent':
            options['percent'] = float(value)
        elif name == '--diff':
            options['diff'] = value
        else:
            return None
    if not 0 <= options['level'] <= 255 or not 0 <= options['percent'] <= 100:
        return None
    return options


def main(argv):
    try:
        options = parse(argv[1:])
    except ValueError:
        options = None
    if not options:
        sys.stderr.write(__doc__.split('\n\n')[1] + '\n')
        return 2
    try:
        width, height, reference = read_picture(options['reference'])
        picture_width, picture_height, picture = read_picture(options['picture'])
    except (OSError, ValueError) as e:
        print('cannot read: %s' % e)
        return 1
    if (width, height) != (picture_width, picture_height):
        print('the picture is %dx%d, the reference %dx%d' % (picture_width, picture_height, width, height))
        return 1
    marks, largest = differing(reference, picture, options['level'])
    count = sum(marks)
    share = 100.0 * count / (width * height)
    print('%d of %d px differ (%.2f %%), by up to %d levels' % (count, width * height, share, largest))
    if share <= options['percent']:
        return 0
    if options['diff']:
        write_png(options['diff'], width, height, diff_rows(reference, marks, width))
    return 1


if __name__ == '__main__':
    sys.exit(main(sys.argv))
