#!/usr/bin/env python3
"""Writes generated glTF 2.0 levels for the world tests, with nothing but the
standard library, from glTF's own rules (none of the engine's code).

  level_gen.py town OUT.gltf [SEED [BOXES]]
        a floor 64 x 64 at y = 0 (node 0, one quad) and BOXES boxes (80 by
        default) standing on it, each its own node placed by translation,
        rotation about +Y and scale, sharing one box mesh; two materials (grey
        floor, white boxes); scene 0 is all of it, scene 1 the floor and the
        first ten boxes; node "spinner" (a box above the floor, the last
        node) is turned by animation "spin", so it moves
  level_gen.py town-still OUT.gltf [SEED [BOXES]]
        the same town without the spinner and its animation: nothing moves
  level_gen.py city OUT.glb [GRID]
        the benchmark's city: GRID x GRID (100 by default) buildings on a
        ground of two triangles 12 GRID across, each its own node on a
        12-unit grid, 8 x 8 across and 5 to 60 high, sharing one mesh whose
        four walls are cut into 5 x 5 panels (202 triangles a building:
        2,020,002 in all by default); one material
  level_gen.py tiny OUT.glb [N]
        about N (1,000,000 by default) tiny triangles in one primitive: a
        grid of cells 0.001 across at y = 0, with normals
  level_gen.py tiny-flat OUT.glb [N]
        the same without normals: every triangle gets corners of its own
  level_gen.py degenerate OUT.gltf
        a floor quad, then triangles with a repeated corner, three collinear
        corners and all three corners the same, then one good triangle at
        y = 1 above the floor's middle
"""
import base64
import json
import math
import random
import struct
import sys


class Buffer:
    def __init__(self):
        self.data = bytearray()
        self.views = []
        self.accessors = []

    def add(self, fmt, values, count, kind, component, target=None, minmax=False):
        while len(self.data) % 4:
            self.data.append(0)
        start = len(self.data)
        self.data += struct.pack('<%d%s' % (len(values), fmt), *values)
        view = {'buffer': 0, 'byteOffset': start, 'byteLength': len(self.data) - start}
        if target:
            view['target'] = target
        self.views.append(view)
        accessor = {'bufferView': len(self.views) - 1, 'componentType': component, 'count': count, 'type': kind}
        if minmax:
            accessor['min'] = [min(values[i::3]) for i in range(3)]
            accessor['max'] = [max(values[i::3]) for i in range(3)]
        self.accessors.append(accessor)
        return len(self.accessors) - 1

    def positions(self, points):
        flat = [c for p in points for c in p]
        return self.add('f', flat, len(points), 'VEC3', 5126, 34962, minmax=True)

    def floats(self, values, kind):
        return self.add('f', values, len(values) // {'SCALAR': 1, 'VEC4': 4, 'VEC3': 3}[kind], kind, 5126)

    def indices(self, values):
        return self.add('I', values, len(values), 'SCALAR', 5125, 34963)


def box_mesh(buf, material):
    # A unit box from (-0.5, 0, -0.5) to (0.5, 1, 0.5), four corners a face
    # with the face's normal, counter-clockwise from outside.
    faces = [((1, 0, 0), (0, 0, -1)), ((-1, 0, 0), (0, 0, 1)), ((0, 1, 0), (1, 0, 0)),
             ((0, -1, 0), (-1, 0, 0)), ((0, 0, 1), (1, 0, 0)), ((0, 0, -1), (-1, 0, 0))]
    points, normals, indices = [], [], []
    for n, u in faces:
        v = (n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0])
        base = len(points)
        for su, sv in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
            points.append(tuple(0.5 * n[i] + 0.5 * su * u[i] + 0.5 * sv * v[i] + (0.5 if i == 1 else 0)
                                for i in range(3)))
            normals.append(n)
        indices += [base, base + 1, base + 2, base, base + 2, base + 3]
    return {'primitives': [{'attributes': {'POSITION': buf.positions(points),
                                           'NORMAL': buf.floats([c for p in normals for c in p], 'VEC3')},
                            'indices': buf.indices(indices), 'material': material}]}


def floor_mesh(buf, half, material, y=0.0):
    points = [(-half, y, -half), (-half, y, half), (half, y, half), (half, y, -half)]
    return {'primitives': [{'attributes': {'POSITION': buf.positions(points),
                                           'NORMAL': buf.floats([0, 1, 0] * 4, 'VEC3')},
                            'indices': buf.indices([0, 1, 2, 0, 2, 3]), 'material': material}]}


def write_gltf(path, buf, document):
    document['asset'] = {'version': '2.0', 'generator': 'level_gen.py'}
    document['accessors'] = buf.accessors
    document['bufferViews'] = buf.views
    if path.endswith('.glb'):
        document['buffers'] = [{'byteLength': len(buf.data)}]
        text = json.dumps(document, separators=(',', ':')).encode()
        text += b' ' * (-len(text) % 4)
        binary = bytes(buf.data) + b'\0' * (-len(buf.data) % 4)
        total = 12 + 8 + len(text) + 8 + len(binary)
        with open(path, 'wb') as out:
            out.write(struct.pack('<III', 0x46546C67, 2, total))
            out.write(struct.pack('<II', len(text), 0x4E4F534A) + text)
            out.write(struct.pack('<II', len(binary), 0x004E4942) + binary)
        return
    document['buffers'] = [{'byteLength': len(buf.data), 'uri': 'data:application/octet-stream;base64,' +
                            base64.b64encode(bytes(buf.data)).decode()}]
    with open(path, 'w') as out:
        json.dump(document, out, indent=1)


def town(path, seed=1, boxes=80, spinner=True):
    rng = random.Random(seed)
    buf = Buffer()
    materials = [{'pbrMetallicRoughness': {'baseColorFactor': [0.5, 0.5, 0.5, 1], 'metallicFactor': 0}},
                 {'pbrMetallicRoughness': {'baseColorFactor': [1, 1, 1, 1], 'metallicFactor': 0}}]
    meshes = [floor_mesh(buf, 32.0, 0), box_mesh(buf, 1)]
    nodes = [{'name': 'floor', 'mesh': 0}]
    for b in range(boxes):
        angle = rng.uniform(0, math.pi)
        nodes.append({'name': 'box%d' % b, 'mesh': 1,
                      'translation': [rng.uniform(-28, 28), 0, rng.uniform(-28, 28)],
                      'rotation': [0, math.sin(angle / 2), 0, math.cos(angle / 2)],
                      'scale': [rng.uniform(0.5, 3), rng.uniform(0.5, 6), rng.uniform(0.5, 3)]})
    document = {'scene': 0, 'scenes': [{'nodes': list(range(len(nodes)))}, {'nodes': list(range(min(11, len(nodes))))}],
                'nodes': nodes, 'meshes': meshes, 'materials': materials}
    if not spinner:
        write_gltf(path, buf, document)
        return
    spinner = len(nodes)
    nodes.append({'name': 'spinner', 'mesh': 1, 'translation': [0, 8, 0]})
    document['scenes'][0]['nodes'].append(spinner)
    times = buf.add('f', [0.0, 1.0, 2.0], 3, 'SCALAR', 5126, minmax=False)
    buf.accessors[times]['min'], buf.accessors[times]['max'] = [0.0], [2.0]
    turns = buf.floats([0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1], 'VEC4')
    animation = {'name': 'spin', 'samplers': [{'input': times, 'output': turns}],
                 'channels': [{'sampler': 0, 'target': {'node': spinner, 'path': 'rotation'}}]}
    document['animations'] = [animation]
    write_gltf(path, buf, document)


def building_mesh(buf):
    # The unit building from (-0.5, 0, -0.5) to (0.5, 1, 0.5): four walls of
    # 5 x 5 panels and a roof, counter-clockwise from outside.
    points, normals, indices = [], [], []
    walls = [((0, 0, 1), (-0.5, 0, 0.5), (1, 0, 0)), ((1, 0, 0), (0.5, 0, 0.5), (0, 0, -1)),
             ((0, 0, -1), (0.5, 0, -0.5), (-1, 0, 0)), ((-1, 0, 0), (-0.5, 0, -0.5), (0, 0, 1))]
    n = 5
    for normal, corner, across in walls:
        base = len(points)
        for j in range(n + 1):
            for i in range(n + 1):
                points.append((corner[0] + across[0] * i / n, j / n, corner[2] + across[2] * i / n))
                normals.append(normal)
        for j in range(n):
            for i in range(n):
                a = base + j * (n + 1) + i
                indices += [a, a + 1, a + n + 2, a, a + n + 2, a + n + 1]
    base = len(points)
    for x, z in ((-0.5, 0.5), (0.5, 0.5), (0.5, -0.5), (-0.5, -0.5)):
        points.append((x, 1.0, z))
        normals.append((0, 1, 0))
    indices += [base, base + 1, base + 2, base, base + 2, base + 3]
    return {'primitives': [{'attributes': {'POSITION': buf.positions(points),
                                           'NORMAL': buf.floats([c for p in normals for c in p], 'VEC3')},
                            'indices': buf.indices(indices), 'material': 0}]}


def city(path, grid=100):
    rng = random.Random(41)
    buf = Buffer()
    size = 12.0 * grid
    ground = {'primitives': [{'attributes': {
        'POSITION': buf.positions([(0, 0, 0), (0, 0, size), (size, 0, size), (size, 0, 0)]),
        'NORMAL': buf.floats([0, 1, 0] * 4, 'VEC3')}, 'indices': buf.indices([0, 1, 2, 0, 2, 3]), 'material': 0}]}
    meshes = [ground, building_mesh(buf)]
    nodes = [{'mesh': 0}]
    for gz in range(grid):
        for gx in range(grid):
            nodes.append({'mesh': 1, 'translation': [12.0 * gx + 6, 0, 12.0 * gz + 6],
                          'scale': [8, rng.uniform(5, 60), 8]})
    write_gltf(path, buf, {'scenes': [{'nodes': list(range(len(nodes)))}], 'nodes': nodes, 'meshes': meshes,
                           'materials': [{'pbrMetallicRoughness': {'baseColorFactor': [0.8, 0.8, 0.8, 1],
                                                                   'metallicFactor': 0}}]})


def tiny(path, n=1000000, normals=True):
    side = int(math.sqrt(n / 2)) + 1  # cells a side: two triangles a cell
    buf = Buffer()
    points = [(i * 0.001, 0.0, j * 0.001) for j in range(side + 1) for i in range(side + 1)]
    indices = []
    for j in range(side):
        for i in range(side):
            a = j * (side + 1) + i
            indices += [a, a + side + 1, a + side + 2, a, a + side + 2, a + 1]
    attributes = {'POSITION': buf.positions(points)}
    if normals:
        attributes['NORMAL'] = buf.floats([0.0, 1.0, 0.0] * len(points), 'VEC3')
    mesh = {'primitives': [{'attributes': attributes, 'indices': buf.indices(indices)}]}
    write_gltf(path, buf, {'scenes': [{'nodes': [0]}], 'nodes': [{'mesh': 0}], 'meshes': [mesh]})


def degenerate(path):
    buf = Buffer()
    points = [(0, 0, 0), (0, 0, 0), (1, 0, 0),     # a repeated corner
              (0, 0, 0), (1, 0, 0), (2, 0, 0),     # collinear
              (3, 0, 3), (3, 0, 3), (3, 0, 3),     # one point
              (-1, 1, -1), (-1, 1, 1), (1, 1, 0)]  # a good one at y = 1
    bad = {'primitives': [{'attributes': {'POSITION': buf.positions(points)}}]}
    write_gltf(path, buf, {'scenes': [{'nodes': [0, 1]}], 'nodes': [{'mesh': 0}, {'mesh': 1}],
                           'meshes': [floor_mesh_plain(buf), bad]})


def floor_mesh_plain(buf):
    points = [(-4, 0, -4), (-4, 0, 4), (4, 0, 4), (4, 0, -4)]
    return {'primitives': [{'attributes': {'POSITION': buf.positions(points)}, 'indices': buf.indices([0, 1, 2, 0, 2, 3])}]}


def main(argv):
    if len(argv) >= 3 and argv[1] in ('town', 'town-still'):
        town(argv[2], int(argv[3]) if len(argv) > 3 else 1, int(argv[4]) if len(argv) > 4 else 80,
             argv[1] == 'town')
    elif len(argv) >= 3 and argv[1] == 'city':
        city(argv[2], int(argv[3]) if len(argv) > 3 else 100)
    elif len(argv) >= 3 and argv[1] in ('tiny', 'tiny-flat'):
        tiny(argv[2], int(argv[3]) if len(argv) > 3 else 1000000, argv[1] == 'tiny')
    elif len(argv) == 3 and argv[1] == 'degenerate':
        degenerate(argv[2])
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
