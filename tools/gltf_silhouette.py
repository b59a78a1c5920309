#!/usr/bin/env python3
"""Compares the silhouette in a picture of a glTF 2.0 model with one drawn
here from the file alone: the triangles come from gltf_pose.py (a reading of
glTF 2.0 with none of the engine's code), projected by an ordinary look-at and
perspective camera and filled by pixel centres. Standard library only.

    gltf_silhouette.py FILE PICTURE.png [--camera EX,EY,EZ,TX,TY,TZ,FOVY | --framed]
                       [--clip N --time SECONDS] [--background RRGGBB]
                       [--min IOU] [--diff OUT.png] [--mirror-x]

PICTURE.png is the model viewer's --shot of FILE (8-bit RGB or RGBA, no
interlacing); its silhouette is every pixel whose RGB is not the background
(ff00ff, the viewer's, unless given). The other silhouette is drawn at the
picture's size with the same camera, in the file's coordinates (glTF's:
right-handed, +Y up):
  - view: forward f = normalize(T - E), side s = normalize(f x +Y), up u = s x f;
    a point P is at (s.(P-E), u.(P-E)) across and d = f.(P-E) ahead;
  - projection: x_ndc = across_x / (d tan(FOVY/2) aspect), y_ndc = across_y /
    (d tan(FOVY/2)), aspect = width / height; pixel column (x_ndc + 1) / 2 *
    width, row (1 - y_ndc) / 2 * height, row 0 at the top;
  - a pixel is covered when its centre (column + 0.5, row + 0.5) lies inside
    (or on the edge of) a projected triangle that glTF's materials draw
    (§3.9): not one of a MASK material whose alpha, the same at every pixel,
    is below its cutoff; of a material that is not doubleSided only the
    front, counter-clockwise seen from the camera when its node's transform
    keeps the winding (§3.7.2.1), clockwise when it turns it round; skinned
    triangles with either face (their node's transform does not place them).
    Triangles are cut at d = 1e-5 x |T - E| so that nothing behind the eye is
    drawn.
--framed stands for the viewer's own framing when it is given no camera: the
bounds of every drawn corner at rest, seen from +Z of their centre at the
distance radius / sin(30 deg) x 1.1 (radius: half their diagonal), FOVY 60.
--clip and --time pose the model at SECONDS of animation N (gltf_pose.py).
--mirror-x mirrors the model in X before drawing: a fault the comparison must
catch (the check of the check).

Prints "IoU 0.9937: picture 10234 px, drawn here 10301 px, both 10211 px" and
exits 0 when IoU >= IOU (0.98 unless given), 1 below it (after writing OUT.png
when asked: both grey, picture only red, drawn here only blue) or for a file
that cannot be read, 2 for wrong arguments.
"""
import math
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gltf_pose  # noqa: E402

# ---- PNG ----------------------------------------------------------------------------


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read_png(path):
    """(width, height, rows of RGB bytes) of an 8-bit RGB or RGBA PNG."""
    with open(path, 'rb') as f:
        data = f.read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise ValueError('%s is not a PNG' % path)
    pos, header, idat = 8, None, []
    while pos + 8 <= len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b'IHDR':
            header = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            idat.append(body)
        elif kind == b'IEND':
            break
    if not header:
        raise ValueError('%s has no IHDR' % path)
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError('%s: only 8-bit RGB or RGBA without interlacing is read here' % path)
    step = 3 if colour == 2 else 4
    raw = zlib.decompress(b''.join(idat))
    stride = width * step
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        if kind == 1:
            for i in range(step, stride):
                line[i] = (line[i] + line[i - step]) & 255
        elif kind == 2:
            line = bytearray((a + b) & 255 for a, b in zip(line, previous))
        elif kind == 3:
            for i in range(stride):
                left = line[i - step] if i >= step else 0
                line[i] = (line[i] + ((left + previous[i]) >> 1)) & 255
        elif kind == 4:
            for i in range(stride):
                left = line[i - step] if i >= step else 0
                upper_left = previous[i - step] if i >= step else 0
                line[i] = (line[i] + paeth(left, previous[i], upper_left)) & 255
        elif kind != 0:
            raise ValueError('%s: filter type %d' % (path, kind))
        rows.append(bytes(line) if step == 3 else bytes(b for i, b in enumerate(line) if i % 4 != 3))
        previous = line
    return width, height, rows


def write_png(path, width, height, rgb_rows):
    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
    raw = b''.join(b'\0' + bytes(row) for row in rgb_rows)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
                chunk(b'IDAT', zlib.compress(raw, 6)) + chunk(b'IEND', b''))


def picture_mask(rows, width, background):
    """1 where the pixel's RGB is not the background."""
    mask = bytearray()
    for row in rows:
        mask.extend(0 if row[3 * x:3 * x + 3] == background else 1 for x in range(width))
    return mask

# ---- camera and coverage --------------------------------------------------------------


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def normalize(a):
    length = math.sqrt(dot(a, a))
    return (a[0] / length, a[1] / length, a[2] / length)


def framed_camera(corners):
    low = [min(c[i] for c in corners) for i in range(3)]
    high = [max(c[i] for c in corners) for i in range(3)]
    centre = [(a + b) * 0.5 for a, b in zip(low, high)]
    radius = math.sqrt(sum(((b - a) * 0.5) ** 2 for a, b in zip(low, high)))
    if not radius > 1e-6:
        radius = 1.0
    distance = radius / math.sin(math.radians(30.0)) * 1.1
    return (centre[0], centre[1], centre[2] + distance), tuple(centre), 60.0


def clip_near(points, near):
    """The polygon of (across_x, across_y, d) points cut to d >= near."""
    out = []
    for i, p in enumerate(points):
        q = points[(i + 1) % len(points)]
        if p[2] >= near:
            out.append(p)
        if (p[2] >= near) != (q[2] >= near):
            t = (near - p[2]) / (q[2] - p[2])
            out.append(tuple(a + (b - a) * t for a, b in zip(p, q)))
    return out


def fill(mask, width, height, a, b, c):
    """Sets every pixel whose centre lies in the 2D triangle a, b, c."""
    area = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])
    if area == 0:
        return
    if area < 0:
        b, c = c, b
    # Inside: each edge (p, q) has the point on its left, e(x, y) >= 0 with
    # e = (q.x - p.x)(y - p.y) - (q.y - p.y)(x - p.x) = A x + B y + C.
    edges = []
    for p, q in ((a, b), (b, c), (c, a)):
        A, B = -(q[1] - p[1]), q[0] - p[0]
        edges.append((A, B, -A * p[0] - B * p[1]))
    top = max(0, int(math.ceil(min(a[1], b[1], c[1]) - 0.5)))
    bottom = min(height - 1, int(math.floor(max(a[1], b[1], c[1]) - 0.5)))
    for y in range(top, bottom + 1):
        cy = y + 0.5
        low, high = 0.0, float(width)
        for A, B, C in edges:
            rest = B * cy + C
            if A > 0:
                low = max(low, -rest / A)
            elif A < 0:
                high = min(high, -rest / A)
            elif rest < 0:
                high = -1.0
        first = max(0, int(math.ceil(low - 0.5)))
        last = min(width - 1, int(math.floor(high - 0.5)))
        if first <= last:
            mask[y * width + first:y * width + last + 1] = b'\1' * (last - first + 1)


def drawn_facing(asset, primitive, sign):
    """Which of a triangle's faces glTF 2.0 draws (§3.9 Materials): None when
    none of its pixels shows, alphaMode MASK with an alpha below alphaCutoff
    (0.5 unless given) that nothing per pixel can change (no base colour
    texture, no COLOR_0: the factor's alpha is every pixel's, §3.9.4); 0 for
    both faces (doubleSided, §3.9.5, or sign 0); else sign, the facing of its
    node's transform (gltf_pose.facing): +1 when only counter-clockwise
    triangles seen from the camera are drawn, -1 when only clockwise."""
    material = {}
    if 'material' in primitive:
        material = gltf_pose.element(asset.doc, 'materials', primitive['material'], 'a primitive')
    pbr = material.get('pbrMetallicRoughness', {})
    if (material.get('alphaMode') == 'MASK' and 'baseColorTexture' not in pbr and
            'COLOR_0' not in primitive.get('attributes', {}) and
            pbr.get('baseColorFactor', [1.0] * 4)[3] < material.get('alphaCutoff', 0.5)):
        return None
    return 0 if material.get('doubleSided', False) else sign


def drawn_mask(corners, eye, target, fovy, width, height, left_handed=False, facings=None):
    """left_handed: the corners and the camera are in left-handed coordinates
    (x_silhouette.py), where the side is +Y x forward and up forward x side.
    facings: per triangle, drawn_facing()'s answer; both faces of every
    triangle without it."""
    forward = normalize(sub(target, eye))
    if left_handed:
        side = normalize(cross((0.0, 1.0, 0.0), forward))
        up = cross(forward, side)
    else:
        side = normalize(cross(forward, (0.0, 1.0, 0.0)))
        up = cross(side, forward)
    near = 1e-5 * math.sqrt(dot(sub(target, eye), sub(target, eye)))
    scale_y = 1.0 / math.tan(math.radians(fovy) * 0.5)
    scale_x = scale_y * height / width
    mask = bytearray(width * height)
    view = []
    for p in corners:
        r = sub(p, eye)
        view.append((dot(side, r), dot(up, r), dot(forward, r)))
    for t in range(0, len(view) - 2, 3):
        face = facings[t // 3] if facings else 0
        if face is None:
            continue
        polygon = view[t:t + 3]
        if min(p[2] for p in polygon) < near:
            polygon = clip_near(polygon, near)
        screen = [((x * scale_x / d + 1.0) * 0.5 * width, (1.0 - y * scale_y / d) * 0.5 * height)
                  for x, y, d in polygon]
        # Rows grow downwards: counter-clockwise seen from the camera is a
        # negative area here.
        area = sum(p[0] * q[1] - q[0] * p[1] for p, q in zip(screen, screen[1:] + screen[:1]))
        if face * area > 0:
            continue  # seen from behind
        for i in range(1, len(screen) - 1):
            fill(mask, width, height, screen[0], screen[i], screen[i + 1])
    return mask

# ---- comparison -------------------------------------------------------------------


def compare(picture, drawn, width, height, diff_path):
    both = sum(1 for p, d in zip(picture, drawn) if p and d)
    either = sum(1 for p, d in zip(picture, drawn) if p or d)
    iou = both / either if either else 0.0
    if diff_path:
        colours = {(0, 0): b'\0\0\0', (1, 1): b'\x80\x80\x80', (1, 0): b'\xff\0\0', (0, 1): b'\0\0\xff'}
        rows = [b''.join(colours[(picture[y * width + x], drawn[y * width + x])] for x in range(width))
                for y in range(height)]
        write_png(diff_path, width, height, rows)
    return iou, sum(picture), sum(drawn), both


def parse(argv):
    options = {'camera': None, 'framed': False, 'clip': -1, 'time': 0.0, 'background': b'\xff\x00\xff',
               'min': 0.98, 'diff': None, 'mirror': False}
    if len(argv) < 2:
        return None
    options['file'], options['picture'] = argv[0], argv[1]
    rest = argv[2:]
    while rest:
        name = rest.pop(0)
        if name == '--framed':
            options['framed'] = True
            continue
        if name == '--mirror-x':
            options['mirror'] = True
            continue
        if not rest:
            return None
        value = rest.pop(0)
        if name == '--camera':
            numbers = [float(v) for v in value.split(',')]
            if len(numbers) != 7 or not all(math.isfinite(v) for v in numbers):
                return None
            options['camera'] = (tuple(numbers[0:3]), tuple(numbers[3:6]), numbers[6])
        elif name == '--clip':
            options['clip'] = int(value)
        elif name == '--time':
            options['time'] = float(value)
        elif name == '--background':
            options['background'] = bytes.fromhex(value)
        elif name == '--min':
            options['min'] = float(value)
        elif name == '--diff':
            options['diff'] = value
        else:
            return None
    if (options['camera'] is not None) == options['framed']:
        return None  # one camera, given or framed
    return options


def main(argv):
    try:
        options = parse(argv[1:])
    except ValueError:
        options = None
    if not options or len(options['background']) != 3:
        sys.stderr.write(__doc__.split('\n\n')[1] + '\n')
        return 2
    path = options['file']
    triangles = []
    try:
        corners = gltf_pose.posed_vertices(path, options['clip'], options['time'], triangles)
        asset = gltf_pose.Asset(path)
        facings = [drawn_facing(asset, primitive, sign) for primitive, sign in triangles]
        if options['camera']:
            eye, target, fovy = options['camera']
        else:
            rest = corners if options['clip'] < 0 else gltf_pose.posed_vertices(path, -1, 0.0)
            eye, target, fovy = framed_camera(rest)
        width, height, rows = read_png(options['picture'])
    except (gltf_pose.Unreadable, OSError, ValueError) as e:
        sys.stderr.write('%s: %s\n' % (path, e))
        return 1
    if options['mirror']:  # the whole model mirrored, its faces still facing out
        corners = [(-x, y, z) for x, y, z in corners]
        facings = [None if f is None else -f for f in facings]
    picture = picture_mask(rows, width, options['background'])
    drawn = drawn_mask(corners, eye, target, fovy, width, height, facings=facings)
    iou, in_picture, in_drawn, both = compare(picture, drawn, width, height, None)
    print('IoU %.4f: picture %d px, drawn here %d px, both %d px' % (iou, in_picture, in_drawn, both))
    if iou >= options['min']:
        return 0
    if options['diff']:
        compare(picture, drawn, width, height, options['diff'])
    return 1


if __name__ == '__main__':
    sys.exit(main(sys.argv))
