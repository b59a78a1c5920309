#!/usr/bin/env python3
"""Compares the silhouette in a picture of a DirectX .x model with one drawn
here from the file alone, in the file's own left-handed coordinates, with
none of the engine's code and no D3DX. Standard library only; the PNG
reading, the filling by pixel centres and the comparison are those of
gltf_silhouette.py.

    x_silhouette.py FILE.x PICTURE.png [--camera EX,EY,EZ,TX,TY,TZ,FOVY | --framed]
                    [--background RRGGBB] [--min IOU] [--diff OUT.png]

FILE.x is a text .x file ("xof 0303txt 0032"); what is read of it, as the
format defines it:
  - data objects "Type [name] { members, child objects }"; comments from
    "//" or "#" to the end of the line; "template" definitions skipped;
    ';' and ',' only separate members, and are not needed to read them in
    order;
  - Mesh: nVertices, then that many Vectors (x, y, z), nFaces, then that many
    MeshFaces (nFaceVertexIndices, then the indices); a face of n corners is
    the fan (v0, v[i], v[i+1]);
  - Frame: its FrameTransformMatrix (a Matrix4x4, 16 numbers row by row, for
    row vectors: a point p lands at p * M) and its child Frames and Meshes; a
    mesh lands at p * M(its frame) * M(the frame's parent) * ... A Mesh
    outside any frame stays where it is. Meshes named by reference
    ("{ name }") are not followed.
The camera is given in those same coordinates, as the model viewer's
--camera takes it for a .x file, and drawn as Direct3D defines a
left-handed look-at and perspective camera:
  - view: forward f = normalize(T - E), side s = normalize(+Y x f), up
    u = f x s; a point P is at (s.(P-E), u.(P-E)) across and f.(P-E) ahead;
  - the projection, pixel centres and both facings as in gltf_silhouette.py
    (the outline of a closed surface does not depend on which faces are
    culled).
--framed stands for the viewer's own framing: the bounds' centre seen from
its -Z side (the front of a left-handed model), at the distance radius /
sin(30 deg) x 1.1, FOVY 60.

Prints "IoU 0.9937: picture 10234 px, drawn here 10301 px, both 10211 px" and
exits 0 when IoU >= IOU (0.98 unless given), 1 below it (after writing OUT.png
when asked: both grey, picture only red, drawn here only blue) or for a file
that cannot be read, 2 for wrong arguments.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gltf_silhouette  # noqa: E402

TOKEN = re.compile(r'\s+|//[^\n]*|#[^\n]*|(?P<guid><[^>]*>)|(?P<string>"[^"]*")'
                   r'|(?P<number>[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)'
                   r'|(?P<name>[A-Za-z_][A-Za-z0-9_\-]*)|(?P<brace>[{}])|(?P<separator>[;,.\[\]])')


class Unreadable(Exception):
    pass


class XObject:
    def __init__(self, kind, name):
        self.kind, self.name = kind, name
        self.values, self.children = [], []


def tokens(text):
    out, pos = [], 0
    while pos < len(text):
        match = TOKEN.match(text, pos)
        if not match:
            raise Unreadable('cannot read %r' % text[pos:pos + 20])
        pos = match.end()
        kind = match.lastgroup
        if kind == 'number':
            out.append(('number', float(match.group())))
        elif kind in ('name', 'brace', 'string'):
            out.append((kind, match.group()))
    return out


def parse_objects(items, pos, closing):
    """Data objects and member values from items[pos] up to a '}' (closing)
    or the end; returns (values, objects, position after)."""
    values, objects = [], []
    while pos < len(items):
        kind, text = items[pos]
        if kind == 'brace' and text == '}':
            if not closing:
                raise Unreadable("a '}' with no object open")
            return values, objects, pos + 1
        if kind == 'number' or kind == 'string':
            values.append(text)
            pos += 1
        elif kind == 'brace':  # "{ name }": a reference, not followed
            end = pos + 1
            while end < len(items) and items[end] != ('brace', '}'):
                end += 1
            pos = end + 1
        elif text == 'template':
            while pos < len(items) and items[pos] != ('brace', '}'):
                pos += 1
            pos += 1
        else:
            name = None
            if pos + 1 < len(items) and items[pos + 1][0] == 'name':
                name = items[pos + 1][1]
                pos += 1
            if pos + 1 >= len(items) or items[pos + 1] != ('brace', '{'):
                raise Unreadable('%s is not followed by {' % text)
            item = XObject(text, name)
            item.values, item.children, pos = parse_objects(items, pos + 2, True)
            objects.append(item)
    if closing:
        raise Unreadable('the file ends inside an object')
    return values, objects, pos


def read_x(path):
    with open(path, 'rb') as f:
        data = f.read()
    if data[:8] != b'xof 0303' or data[8:12] != b'txt ':
        raise Unreadable('not a text .x file (header %r)' % data[:16])
    _, objects, _ = parse_objects(tokens(data[16:].decode('latin-1')), 0, False)
    return objects


IDENTITY = (1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0)


def row_multiply(a, b):
    """a * b for row vectors (p * a * b: a first)."""
    return tuple(sum(a[4 * r + k] * b[4 * k + c] for k in range(4)) for r in range(4) for c in range(4))


def mesh_triangles(mesh, matrix):
    """The mesh's triangle corners, each placed by p * matrix."""
    v = mesh.values
    try:
        count = int(v[0])
        positions = [tuple(v[1 + 3 * i:4 + 3 * i]) for i in range(count)]
        pos = 1 + 3 * count
        faces = int(v[pos])
        pos += 1
        out = []
        for _ in range(faces):
            n = int(v[pos])
            face = [int(i) for i in v[pos + 1:pos + 1 + n]]
            pos += 1 + n
            if len(face) != n or any(i >= count for i in face):
                raise Unreadable('mesh %s: a face beyond its vertices' % mesh.name)
            for i in range(1, n - 1):
                out += [positions[face[0]], positions[face[i]], positions[face[i + 1]]]
    except (IndexError, TypeError, ValueError):
        raise Unreadable('mesh %s is cut short' % mesh.name)
    m = matrix
    return [(x * m[0] + y * m[4] + z * m[8] + m[12], x * m[1] + y * m[5] + z * m[9] + m[13],
             x * m[2] + y * m[6] + z * m[10] + m[14]) for x, y, z in out]


def corners(objects, parent=IDENTITY):
    """Every triangle corner of the meshes in objects and their frames."""
    out = []
    for item in objects:
        if item.kind == 'Mesh':
            out += mesh_triangles(item, parent)
        elif item.kind == 'Frame':
            matrix = IDENTITY
            for child in item.children:
                if child.kind == 'FrameTransformMatrix':
                    if len(child.values) != 16:
                        raise Unreadable('frame %s: its matrix is not 16 numbers' % item.name)
                    matrix = tuple(child.values)
            out += corners(item.children, row_multiply(matrix, parent))
    return out


def main(argv):
    try:
        options = gltf_silhouette.parse(argv[1:])
    except ValueError:
        options = None
    if not options or len(options['background']) != 3 or options['clip'] >= 0 or options['mirror']:
        sys.stderr.write(__doc__.split('\n\n')[1] + '\n')
        return 2
    path = options['file']
    try:
        points = corners(read_x(path))
        if not points:
            raise Unreadable('no mesh')
        width, height, rows = gltf_silhouette.read_png(options['picture'])
    except (Unreadable, OSError, ValueError) as e:
        sys.stderr.write('%s: %s\n' % (path, e))
        return 1
    if options['camera']:
        eye, target, fovy = options['camera']
    else:
        eye, target, fovy = gltf_silhouette.framed_camera(points)
        eye = (eye[0], eye[1], 2 * target[2] - eye[2])  # from -Z of the centre
    picture = gltf_silhouette.picture_mask(rows, width, options['background'])
    drawn = gltf_silhouette.drawn_mask(points, eye, target, fovy, width, height, left_handed=True)
    iou, in_picture, in_drawn, both = gltf_silhouette.compare(picture, drawn, width, height, None)
    print('IoU %.4f: picture %d px, drawn here %d px, both %d px' % (iou, in_picture, in_drawn, both))
    if iou >= options['min']:
        return 0
    if options['diff']:
        gltf_silhouette.compare(picture, drawn, width, height, options['diff'])
    return 1


if __name__ == '__main__':
    sys.exit(main(sys.argv))
