#!/usr/bin/env python3
"""Lays the model viewer's picture of a model over an outside renderer's
picture of the same model (same camera, same size, the same magenta behind
it) and judges where the model is and what colour it has. Standard library
only; the PNG reading and writing are gltf_silhouette.py's.

    outside_compare.py ENGINE.png OUTSIDE.png [--min-iou IOU] [--mean LEVELS]
                       [--far-level LEVELS] [--far-percent P]
                       [--lit-level LEVEL --min-lit-iou IOU]
                       [--background RRGGBB] [--diff OUT.png]

The outline in each picture is every pixel that is not the background
(ff00ff unless given); IoU is the intersection of the two over their union.
On the pixels both cover (shared pixels), the colour difference of a pixel is
the mean of its three channels' absolute differences; "mean" is its mean over
the shared pixels, "far" the share of shared pixels whose largest channel
difference is above --far-level (24 unless given). With --lit-level, the lit
area of each picture is its shared pixels whose brightest channel is above
LEVEL, and the line adds their intersection over union ("lit IoU"), which
must be at least --min-lit-iou.

Prints one line:
  "IoU 0.9991 (engine 10234 px, outside 10240 px, both 10229 px); colour:
   mean 5.31 levels, 1.20 % of shared pixels more than 24 apart, up to 80"
and exits 0 when IoU >= --min-iou (0.99 unless given), the mean is at most
--mean and the far share at most --far-percent (each unchecked unless
given); 1 otherwise (after writing OUT.png when asked: shared pixels in grey,
brighter where the colours differ more, the engine's alone red, the
outside's alone blue) or when a picture cannot be read; 2 for wrong
arguments.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gltf_silhouette import read_png, write_png  # noqa: E402


def compare(engine, outside, width, background, far_level, lit_level=None):
    """Counts, colour statistics and the difference picture's rows."""
    only_engine = only_outside = both = far = largest = 0
    lit_engine = lit_outside = lit_both = 0
    total = 0
    rows = []
    for engine_row, outside_row in zip(engine, outside):
        out = bytearray()
        for x in range(0, 3 * width, 3):
            a, b = engine_row[x:x + 3], outside_row[x:x + 3]
            in_a, in_b = bytes(a) != background, bytes(b) != background
            if in_a and in_b:
                both += 1
                d = (abs(a[0] - b[0]), abs(a[1] - b[1]), abs(a[2] - b[2]))
                total += sum(d)
                worst = max(d)
                largest = max(largest, worst)
                far += worst > far_level
                if lit_level is not None:
                    la, lb = max(a) > lit_level, max(b) > lit_level
                    lit_engine += la
                    lit_outside += lb
                    lit_both += la and lb
                grey = min(255, 60 + 3 * worst)
                out += bytes((grey, grey, grey))
            elif in_a:
                only_engine += 1
                out += b'\xff\x00\x00'
            elif in_b:
                only_outside += 1
                out += b'\x00\x00\xff'
            else:
                out += b'\x00\x00\x00'
        rows.append(out)
    union = both + only_engine + only_outside
    return {
        'iou': both / union if union else 1.0,
        'engine': both + only_engine, 'outside': both + only_outside, 'both': both,
        'mean': total / (3.0 * both) if both else 0.0,
        'far': 100.0 * far / both if both else 0.0,
        'largest': largest, 'rows': rows,
        'lit_engine': lit_engine, 'lit_outside': lit_outside,
        'lit_iou': lit_both / (lit_engine + lit_outside - lit_both) if lit_engine + lit_outside > lit_both else 1.0,
    }


def parse(argv):
    if len(argv) < 2:
        return None
    options = {'engine': argv[0], 'outside': argv[1], 'min_iou': 0.99, 'mean': None,
               'far_level': 24, 'far_percent': None, 'background': 'ff00ff', 'diff': None,
               'lit_level': None, 'min_lit_iou': None}
    rest = argv[2:]
    while rest:
        name = rest.pop(0)
        if not rest or not name.startswith('--'):
            return None
        value = rest.pop(0)
        key = name[2:].replace('-', '_')
        if key in ('min_iou', 'mean', 'far_percent', 'min_lit_iou'):
            options[key] = float(value)
        elif key in ('far_level', 'lit_level'):
            options[key] = int(value)
        elif key in ('background', 'diff'):
            options[key] = value
        else:
            return None
    if len(options['background']) != 6 or (options['min_lit_iou'] is not None and options['lit_level'] is None):
        return None
    options['background'] = bytes.fromhex(options['background'])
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
        width, height, engine = read_png(options['engine'])
        outside_width, outside_height, outside = read_png(options['outside'])
    except (OSError, ValueError) as e:
        print('cannot read: %s' % e)
        return 1
    if (width, height) != (outside_width, outside_height):
        print('the outside picture is %dx%d, the engine\'s %dx%d' % (outside_width, outside_height, width, height))
        return 1
    r = compare(engine, outside, width, options['background'], options['far_level'], options['lit_level'])
    lit = ''
    if options['lit_level'] is not None:
        lit = '; lit (above %d): IoU %.4f (engine %d px, outside %d px)' % (
            options['lit_level'], r['lit_iou'], r['lit_engine'], r['lit_outside'])
    print('IoU %.4f (engine %d px, outside %d px, both %d px); colour: mean %.2f levels, '
          '%.2f %% of shared pixels more than %d apart, up to %d%s'
          % (r['iou'], r['engine'], r['outside'], r['both'], r['mean'], r['far'], options['far_level'], r['largest'],
             lit))
    ok = r['iou'] >= options['min_iou'] and r['both'] > 0
    ok = ok and (options['mean'] is None or r['mean'] <= options['mean'])
    ok = ok and (options['far_percent'] is None or r['far'] <= options['far_percent'])
    ok = ok and (options['min_lit_iou'] is None or r['lit_iou'] >= options['min_lit_iou'])
    if options['diff'] and not ok:
        write_png(options['diff'], width, height, r['rows'])
    return 0 if ok else 1


if __name__ == '__main__':
    sys.exit(main(sys.argv))
