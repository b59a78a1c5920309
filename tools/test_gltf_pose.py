#!/usr/bin/env python3
"""Checks tools/gltf_pose.py against positions worked out by hand on tiny
glTF documents written here, and on the animated files of model_gen.py.

    python3 tools/test_gltf_pose.py

Prints each failure, then "N passed, M failed" (", K skipped" when an
optional outside file is missing); exits 1 when any case failed.
"""
import base64
import json
import math
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import gltf_pose  # noqa: E402
import model_gen  # noqa: E402

FLOAT, UBYTE, USHORT, SHORT, BYTE = 5126, 5121, 5123, 5122, 5120
CODE = {5120: 'b', 5121: 'B', 5122: 'h', 5123: 'H', 5125: 'I', 5126: 'f'}
WIDTH = {'SCALAR': 1, 'VEC3': 3, 'VEC4': 4, 'MAT4': 16}
C45 = math.sqrt(0.5)
SIMPLE_SKIN = '/usr/share/assimp/models/glTF2/simple_skin/simple_skin.gltf'

results = {'passed': 0, 'failed': 0, 'skipped': 0}
WORK = tempfile.mkdtemp(prefix='gltf_pose_test_')


def check(label, got, expected, tolerance=1e-6):
    """got and expected: lists of (x, y, z) (or equal plain values)."""
    ok = got == expected
    if not ok and isinstance(got, list) and isinstance(expected, list) and len(got) == len(expected):
        ok = all(len(g) == len(e) and all(abs(a - b) <= tolerance * (1 + abs(b)) for a, b in zip(g, e))
                 for g, e in zip(got, expected))
    results['passed' if ok else 'failed'] += 1
    if not ok:
        print('FAIL %s\n  got      %r\n  expected %r' % (label, got, expected))


# ---- a small document writer -------------------------------------------------------


class Doc:
    def __init__(self):
        self.blob = bytearray()
        self.gltf = {'asset': {'version': '2.0'}, 'bufferViews': [], 'accessors': []}

    def add(self, array, item):
        self.gltf.setdefault(array, []).append(item)
        return len(self.gltf[array]) - 1

    def view(self, data):
        self.blob.extend(b'\0' * (-len(self.blob) % 4))
        self.blob.extend(data)
        return self.add('bufferViews', {'buffer': 0, 'byteOffset': len(self.blob) - len(data),
                                        'byteLength': len(data)})

    def accessor(self, values, kind='VEC3', ctype=FLOAT, normalized=False, sparse=None, count=None):
        """values None: no buffer view. sparse: (indices, values) replacing elements."""
        accessor = {'componentType': ctype, 'type': kind,
                    'count': count if values is None else len(values) // WIDTH[kind]}
        if values is not None:
            accessor['bufferView'] = self.view(struct.pack('<%d%s' % (len(values), CODE[ctype]), *values))
        if normalized:
            accessor['normalized'] = True
        if sparse:
            where, replacements = sparse
            accessor['sparse'] = {
                'count': len(where),
                'indices': {'bufferView': self.view(struct.pack('<%dH' % len(where), *where)),
                            'componentType': USHORT},
                'values': {'bufferView': self.view(struct.pack('<%d%s' % (len(replacements), CODE[ctype]),
                                                               *replacements))}}
        return self.add('accessors', accessor)

    def mesh(self, positions, **primitive):
        primitive['attributes'] = dict(primitive.get('attributes', {}),
                                       POSITION=self.accessor(positions))
        return self.add('meshes', {'primitives': [primitive]})

    def animation(self, *channels, name=None):
        """channels: (node, path, interpolation, times, values, ctype, normalized)."""
        animation = {'channels': [], 'samplers': []}
        if name is not None:
            animation['name'] = name
        for node, path, interpolation, times, values, ctype, normalized in channels:
            kind = gltf_pose.PATH_TYPE[path]
            animation['channels'].append({'sampler': len(animation['samplers']),
                                          'target': {'node': node, 'path': path}})
            animation['samplers'].append({'input': self.accessor(times, 'SCALAR'),
                                          'interpolation': interpolation,
                                          'output': self.accessor(values, kind, ctype, normalized)})
        return self.add('animations', animation)

    def save(self, name, form='data'):
        """form: 'data' (a data: URI), 'bin' (a file beside it) or 'glb'."""
        gltf = dict(self.gltf)
        blob = bytes(self.blob) + b'\0' * (-len(self.blob) % 4)
        path = os.path.join(WORK, name)
        if form == 'glb':
            gltf['buffers'] = [{'byteLength': len(blob)}]
            text = gltf_json(gltf)
            text += b' ' * (-len(text) % 4)
            with open(path, 'wb') as f:
                f.write(struct.pack('<4sII', b'glTF', 2, 28 + len(text) + len(blob)))
                f.write(struct.pack('<I4s', len(text), b'JSON') + text)
                f.write(struct.pack('<I4s', len(blob), b'BIN\0') + blob)
            return path
        if form == 'bin':
            with open(os.path.join(WORK, name + ' data.bin'), 'wb') as f:
                f.write(blob)
            uri = (name + ' data.bin').replace(' ', '%20')
        else:
            uri = 'data:application/octet-stream;base64,' + base64.b64encode(blob).decode()
        gltf['buffers'] = [{'byteLength': len(blob), 'uri': uri}]
        with open(path, 'wb') as f:
            f.write(gltf_json(gltf))
        return path


def gltf_json(gltf):
    return json.dumps(gltf).encode()


def posed(doc, clip=-1, seconds=0.0, form='data'):
    return gltf_pose.posed_vertices(doc.save('case.gltf' if form != 'glb' else 'case.glb', form),
                                    clip, seconds)


UNIT_TRIANGLE = [1, 0, 0, 0, 1, 0, 0, 0, 1]  # e1, e2, e3: their images are M's columns


def one_node(node=None):
    """A document drawing UNIT_TRIANGLE on node 0."""
    doc = Doc()
    doc.mesh(UNIT_TRIANGLE)
    doc.add('nodes', dict(node or {}, mesh=0))
    doc.gltf['scenes'] = [{'nodes': [0]}]
    return doc


def moved(translation):
    return [(1 + translation[0], translation[1], translation[2]),
            (translation[0], 1 + translation[1], translation[2]),
            (translation[0], translation[1], 1 + translation[2])]


# ---- cases -------------------------------------------------------------------------


def test_interpolation():
    """One channel on node 0 evaluated at one time; expected images of e1, e2, e3."""
    y45 = [(C45, 0, -C45), (0, 1, 0), (C45, 0, C45)]  # 45 degrees about +Y
    y90 = [0, C45, 0, C45]
    s15, c15 = math.sin(math.radians(15)), math.cos(math.radians(15))
    y30 = [(math.sqrt(0.75), 0, -0.5), (0, 1, 0), (0.5, 0, math.sqrt(0.75))]
    # CUBICSPLINE translation, keys at 1 and 3 (t_d = 2), at t = 1.5 (u = 0.25):
    # h00 = 0.84375, t_d h10 = 0.28125, h01 = 0.15625, t_d h11 = -0.09375;
    # v0 = 0, b0 = (1, 0, 0), v1 = (2, 2, 2), a1 = (0, 3, 0), a0 and b1 unused.
    # x = 0.28125 + 0.3125, y = 0.3125 - 0.28125, z = 0.3125.
    cubic = [9, 9, 9, 0, 0, 0, 1, 0, 0, 0, 3, 0, 2, 2, 2, 7, 7, 7]
    step = [0, 0, 0, 5, 0, 0, 9, 0, 0]
    cases = [
        # label, path, interpolation, times, values, ctype, normalized, seconds, expected
        ('LINEAR translation halfway', 'translation', 'LINEAR', [0, 2], [0, 0, 0, 2, 4, -6],
         FLOAT, False, 1.0, moved((1, 2, -3))),
        ('LINEAR rotation: slerp at 0.5 from identity to 90 degrees about Y', 'rotation', 'LINEAR',
         [0, 1], [0, 0, 0, 1] + y90, FLOAT, False, 0.5, y45),
        ('LINEAR rotation: shortest path to a key stored negated', 'rotation', 'LINEAR',
         [0, 1], [0, 0, 0, 1] + [-c for c in y90], FLOAT, False, 0.5, y45),
        ('STEP just before a key keeps the previous value', 'translation', 'STEP', [0, 1, 2], step,
         FLOAT, False, 0.999, moved((0, 0, 0))),
        ('STEP at a key takes it', 'translation', 'STEP', [0, 1, 2], step, FLOAT, False, 1.0,
         moved((5, 0, 0))),
        ('STEP after a key keeps it until the next', 'translation', 'STEP', [0, 1, 2], step,
         FLOAT, False, 1.9, moved((5, 0, 0))),
        ('CUBICSPLINE translation with tangents scaled by the key interval', 'translation',
         'CUBICSPLINE', [1, 3], cubic, FLOAT, False, 1.5, moved((0.59375, 0.03125, 0.3125))),
        ('CUBICSPLINE rotation normalised after the Hermite', 'rotation', 'CUBICSPLINE', [0, 1],
         [0] * 4 + [0, 0, 0, 1] + [0] * 4 + [0] * 4 + y90 + [0] * 4, FLOAT, False, 0.5, y45),
        ('LINEAR scale', 'scale', 'LINEAR', [0, 4], [1, 1, 1, 3, 5, 9], FLOAT, False, 1.0,
         [(1.5, 0, 0), (0, 2, 0), (0, 0, 3)]),
        ('clamped before the first key', 'translation', 'LINEAR', [1, 2], [1, 0, 0, 3, 0, 0],
         FLOAT, False, 0.0, moved((1, 0, 0))),
        ('clamped after the last key', 'translation', 'LINEAR', [1, 2], [1, 0, 0, 3, 0, 0],
         FLOAT, False, 5.0, moved((3, 0, 0))),
        ('rotation keys as snorm16, stored negated (signed decoding)', 'rotation', 'STEP', [0],
         [0, -round(s15 * 32767), 0, -round(c15 * 32767)], SHORT, True, 0.0, y30),
    ]
    for label, path, interpolation, times, values, ctype, normalized, seconds, expected in cases:
        doc = one_node({'translation': [7, 7, 7]} if path != 'translation' else None)
        doc.animation((0, path, interpolation, times, values, ctype, normalized))
        if path != 'translation':
            expected = [(x + 7, y + 7, z + 7) for x, y, z in expected]
        check(label, posed(doc, 0, seconds), expected, 1e-4 if ctype != FLOAT else 1e-6)


def test_samplers_clamp_each_to_their_own_keys():
    doc = one_node()
    doc.animation((0, 'translation', 'LINEAR', [0, 1], [0, 0, 0, 4, 0, 0], FLOAT, False),
                  (0, 'scale', 'LINEAR', [2, 4], [2, 2, 2, 6, 6, 6], FLOAT, False))
    # At 1.5 the translation is past its last key, the scale before its first.
    check('each sampler clamps to its own input range', posed(doc, 0, 1.5),
          [(6, 0, 0), (4, 2, 0), (4, 0, 2)])
    check('the rest pose ignores the animation', posed(doc, -1, 1.5), moved((0, 0, 0)))


def test_node_transforms():
    z90 = [0, 0, C45, C45]
    # matrix: translation (1, 2, 3) in elements 12-14 (column-major).
    matrix = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1]
    cases = [
        # T * R * S: e1 scaled to (2,0,0), turned to (0,2,0), moved to (1,2,0).
        ('T * R * S order', {'translation': [1, 0, 0], 'rotation': z90, 'scale': [2, 2, 2]},
         [(1, 2, 0), (-1, 0, 0), (1, 0, 2)]),
        ('matrix read column-major', {'matrix': matrix}, moved((1, 2, 3))),
    ]
    for label, node, expected in cases:
        check(label, posed(one_node(node)), expected)
    # parent * child: parent T(10, 0, 0) S(2), child T(1, 0, 0).
    doc = one_node({'translation': [1, 0, 0]})
    doc.add('nodes', {'translation': [10, 0, 0], 'scale': [2, 2, 2], 'children': [0]})
    doc.gltf['scenes'] = [{'nodes': [1]}]
    check('global = parent global * local', posed(doc),
          [(14, 0, 0), (12, 2, 0), (12, 0, 2)])


def test_morph_targets():
    lift = [0, 0, 1] * 3
    cases = [
        # label, mesh weights, node weights, targets (dense values, sparse), expected z offset
        ('mesh default weight 0.25', [0.25], None, [(lift, None)], 0.25),
        ('node weights override the mesh weights', [0.25], [0.75], [(lift, None)], 0.75),
        ('no weights: zeros', None, None, [(lift, None)], 0.0),
        ('two targets summed', [0.25, 0.5], None, [(lift, None), ([0, 0, 2] * 3, None)], 1.25),
        ('a target without buffer view, sparse on vertex 1 only', [0.5], None,
         [(None, ([1], [0, 0, 4]))], (0.0, 2.0, 0.0)),
        ('a sparse target over a buffer view', [0.5], None,
         [(lift, ([2], [0, 0, 3]))], (0.5, 0.5, 1.5)),
    ]
    for label, mesh_weights, node_weights, targets, z in cases:
        doc = Doc()
        target_list = [{'POSITION': doc.accessor(values, sparse=sparse, count=3)}
                       for values, sparse in targets]
        doc.mesh(UNIT_TRIANGLE, targets=target_list)
        if mesh_weights is not None:
            doc.gltf['meshes'][0]['weights'] = mesh_weights
        doc.add('nodes', {'mesh': 0} if node_weights is None else {'mesh': 0, 'weights': node_weights})
        zs = z if isinstance(z, tuple) else (z, z, z)
        check(label, posed(doc), [(1, 0, zs[0]), (0, 1, zs[1]), (0, 0, 1 + zs[2])])
    # Animated weights (LINEAR, unorm8 keys) override the node's.
    doc = Doc()
    doc.mesh(UNIT_TRIANGLE, targets=[{'POSITION': doc.accessor(lift)}])
    doc.add('nodes', {'mesh': 0, 'weights': [0.9]})
    doc.animation((0, 'weights', 'LINEAR', [0, 1], [0, 128], UBYTE, True))
    w = 0.5 * 128 / 255
    check('animated unorm8 weights at 0.5', posed(doc, 0, 0.5),
          [(1, 0, w), (0, 1, w), (0, 0, 1 + w)])


def skin_doc(weights, joints, weight_type=FLOAT, normalized=False, second_set=None,
             joint_nodes=(), ibms=None, positions=(0, 0, 0)):
    """One vertex (three times, as a triangle) skinned to `joint_nodes` (dicts,
    all children of node 0, the skinned node, which is moved far away)."""
    doc = Doc()
    attributes = {'JOINTS_0': doc.accessor(joints * 3, 'VEC4', UBYTE),
                  'WEIGHTS_0': doc.accessor(weights * 3, 'VEC4', weight_type, normalized)}
    if second_set:
        attributes['JOINTS_1'] = doc.accessor(second_set[0] * 3, 'VEC4', UBYTE)
        attributes['WEIGHTS_1'] = doc.accessor(second_set[1] * 3, 'VEC4')
    doc.mesh(list(positions) * 3, attributes=attributes)
    joint_indices = [doc.add('nodes', node) for node in [{'mesh': 0, 'skin': 0,
                                                          'translation': [100, 0, 0]}] + list(joint_nodes)][1:]
    skin = {'joints': joint_indices}
    if ibms:
        skin['inverseBindMatrices'] = doc.accessor([v for m in ibms for v in m], 'MAT4')
    doc.add('skins', skin)
    doc.gltf['scenes'] = [{'nodes': [0] + joint_indices[:1]}]
    return doc


def test_skins():
    z90 = [0, 0, C45, C45]
    # Two bones: joint 0 at the origin, joint 1 at (0, 1, 0) under it; the
    # inverse bind matrix of joint 1 moves (0, 1, 0) back to the origin.
    # Vertex (0.5, 1, 0) half on each. The animation turns joint 1 by 90
    # degrees about Z: joint 1 takes it to Rz90 (0.5, 0, 0) + (0, 1, 0) =
    # (0, 1.5, 0), joint 0 leaves it at (0.5, 1, 0): mean (0.25, 1.25, 0).
    # The skinned node's own translation (100, 0, 0) is not applied.
    ibm1 = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1]
    identity = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]
    doc = skin_doc([0.5, 0.5, 0, 0], [0, 1, 0, 0], positions=(0.5, 1, 0), ibms=[identity, ibm1],
                   joint_nodes=[{'children': [2]}, {'translation': [0, 1, 0]}])
    doc.animation((2, 'rotation', 'STEP', [0], z90, FLOAT, False))
    check('two-bone skin, joint 1 turned 90 degrees about Z', posed(doc, 0, 0.0),
          [(0.25, 1.25, 0)] * 3)
    check('two-bone skin at rest is the bind pose', posed(doc), [(0.5, 1, 0)] * 3)

    # Joint k at (x_k, 0, 0), no inverse bind matrices: a vertex at the
    # origin lands at sum w_k x_k, which shows the weights used.
    xs = [1, 10, 100, 1000, 10000, 100000]
    cases = [
        ('unorm8 weights decoded', [128, 127, 0, 0], UBYTE, None, 128 / 255 + 10 * 127 / 255),
        ('unorm16 weights decoded', [65535 - 1000, 1000, 0, 0], USHORT, None,
         (65535 - 1000) / 65535 + 10 * 1000 / 65535),
        # Six influences: the largest four are 0.25 (slot 0), 0.1875 (slots 3
        # and 4) and, of the three 0.125s, slot 1; scaled by 1 / 0.75.
        ('more than four influences: four largest, ties to the lower slot, sum 1',
         [0.25, 0.125, 0.125, 0.1875], FLOAT, ([4, 5, 0, 0], [0.1875, 0.125, 0, 0]),
         (0.25 * 1 + 0.125 * 10 + 0.1875 * 1000 + 0.1875 * 10000) / 0.75),
        ('four influences over two sets are used as stored',
         [0.25, 0, 0, 0.25], FLOAT, ([4, 5, 0, 0], [0.25, 0.25, 0, 0]),
         0.25 * 1 + 0.25 * 1000 + 0.25 * 10000 + 0.25 * 100000),
    ]
    for label, weights, weight_type, second_set, x in cases:
        # joints 1-5 are children of joint 0 (at x = 1)
        joints = [{'translation': [1, 0, 0], 'children': list(range(2, 7))}]
        joints += [{'translation': [x - 1, 0, 0]} for x in xs[1:]]
        doc = skin_doc(weights, [0, 1, 2, 3], weight_type, weight_type != FLOAT, second_set,
                       joint_nodes=joints)
        doc.gltf['scenes'] = [{'nodes': [0, 1]}]
        check(label, posed(doc), [(x, 0, 0)] * 3)


def test_topology():
    line = [0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0]  # vertex i at x = i
    cases = [
        ('triangle list drops a partial triangle', 4, None, [0, 1, 2]),
        ('indexed list follows the indices', 4, [2, 0, 1, 4, 3, 3], [2, 0, 1, 4, 3, 3]),
        ('strip: (i, i+1+i%2, i+2-i%2)', 5, None, [0, 1, 2, 1, 3, 2, 2, 3, 4]),
        ('fan: (i+1, i+2, 0)', 6, None, [1, 2, 0, 2, 3, 0, 3, 4, 0]),
        ('points are not drawn', 0, None, []),
        ('line strips are not drawn', 3, None, []),
    ]
    for label, mode, indices, xs in cases:
        doc = Doc()
        primitive = {'mode': mode}
        if indices:
            primitive['indices'] = doc.accessor(indices, 'SCALAR', USHORT)
        doc.mesh(line, **primitive)
        doc.add('nodes', {'mesh': 0})
        check(label, posed(doc), [(x, 0, 0) for x in xs])


def test_scenes():
    """Node k draws one triangle whose first corner shows its global x."""
    cases = [
        # label, scenes, scene, first corners' x in drawing order
        ('no scenes: every root, depth first', None, None, [0, 20, 10]),
        ('no "scene": scene 0', [[1], [0]], None, [10]),
        ('"scene" chooses', [[1], [0]], 1, [0, 20]),
    ]
    for label, scenes, scene, xs in cases:
        doc = Doc()
        doc.mesh([0, 0, 0, 1, 0, 0, 0, 1, 0])
        doc.add('nodes', {'mesh': 0, 'children': [2]})
        doc.add('nodes', {'mesh': 0, 'translation': [10, 0, 0]})
        doc.add('nodes', {'mesh': 0, 'translation': [20, 0, 0]})
        if scenes is not None:
            doc.gltf['scenes'] = [{'nodes': nodes} for nodes in scenes]
        if scene is not None:
            doc.gltf['scene'] = scene
        check(label, [v[0] for v in posed(doc)[::3]], xs)


def run(*args):
    return subprocess.run([sys.executable, os.path.join(HERE, 'gltf_pose.py')] + list(args),
                          capture_output=True, text=True)


def test_files_and_command_line():
    doc = one_node({'translation': [0.5, 0, 0]})
    doc.animation((0, 'translation', 'LINEAR', [0, 3.5], [0, 0, 0, 2, 0, 0], FLOAT, False),
                  (0, 'scale', 'STEP', [0.25], [1, 1, 1], FLOAT, False), name='walk')
    doc.animation((0, 'translation', 'STEP', [0.25], [0, 0, 0], FLOAT, False))
    expected = posed(doc, 0, 1.75)
    check('the data: URI reading poses as expected', expected, moved((1, 0, 0)))
    for form in ('bin', 'glb'):
        check('a %s file reads like the data: URI' % form, posed(doc, 0, 1.75, form), expected)
    path, out = doc.save('cli.gltf'), os.path.join(WORK, 'out.txt')
    result = run(path, '0', '1.75', out)
    with open(out) as f:
        text = f.read()
    check('the command writes "x y z" lines', (result.returncode, text),
          (0, '2 0 0\n1 1 0\n1 0 1\n'))
    result = run('--info', path)
    check('--info', (result.returncode, result.stdout),
          (0, '0: walk (2 channels, 3.500 s)\n1:  (1 channels, 0.250 s)\n'))

    bad_index = one_node()
    bad_index.gltf['nodes'][0]['mesh'] = 5
    matrix_animated = one_node({'matrix': [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]})
    matrix_animated.animation((0, 'translation', 'STEP', [0], [1, 0, 0], FLOAT, False))
    garbage = os.path.join(WORK, 'garbage.gltf')
    with open(garbage, 'wb') as f:
        f.write(b'\x00not json')
    truncated = os.path.join(WORK, 'truncated.glb')
    with open(one_node().save('whole.glb', 'glb'), 'rb') as f:
        whole = f.read()
    with open(truncated, 'wb') as f:
        f.write(whole[:len(whole) - 8])
    missing_bin = one_node().save('missing.gltf', 'bin')
    os.remove(os.path.join(WORK, 'missing.gltf data.bin'))
    cases = [
        ('not JSON', garbage, '0'),
        ('a GLB cut short', truncated, '-1'),
        ('a missing .bin', missing_bin, '-1'),
        ('a mesh index out of range', bad_index.save('bad_index.gltf'), '-1'),
        ('a TRS channel on a node with a matrix', matrix_animated.save('matrix.gltf'), '0'),
        ('an animation that does not exist', one_node().save('no_anim.gltf'), '0'),
    ]
    for label, path, clip in cases:
        out = os.path.join(WORK, 'refused.txt')
        result = run(path, clip, '0', out)
        check('refused, one line on stderr: ' + label,
              (result.returncode, result.stderr.count('\n'), os.path.exists(out)), (1, 1, False))


def test_generated_models():
    """model_gen's animated files, vertices worked out by hand (see model_gen.py)."""
    s, c = math.sin(math.radians(20)), math.cos(math.radians(20))
    cases = [
        # model, clip, seconds, output line, expected
        # rest: ring 0 vertex (0, 0.3, -0.2) on joint 0 only: rig * bind * IBM = rig.
        ('anim-skin', -1, 0.0, 0, (0.0, 1.3, -0.1), 1e-6),
        # t 1.25: vertex 16 (2, 0.3, -0.2) on joint 1 only; upper at Rz(38.75),
        # lower at Rz(112.5) (keys as snorm16, hence the looser tolerance).
        ('anim-skin', 0, 1.25, 77, (0.6480770, 3.0845598, -0.1), 1e-4),
        # STEP translation (1, 0, 0), rotation 112.5 degrees about Y on the
        # short way, CUBICSPLINE scale (1.9976852, 1.1238426, 0.5740741), under
        # base T(0, -1, 0) Rx(-30); corner (0, 0, 0.25).
        ('anim-node', 0, 1.25, 0, (1.1325930, -1.0274611, -0.0475639), 1e-6),
        # past every last key: T(1, 2, 0), R = the stored (0, -1, 0, 0), S 1.5.
        ('anim-node', 0, 3.0, 0, (1.0, 0.5445508, -1.3247595), 1e-6),
        # weights (0.875, 0.625) at 1.25; vertex 0: 0.625 * 0.5 from the sparse target.
        ('anim-morph', 0, 1.25, 0, (0.0, 0.0, 0.3125), 1e-6),
        # the second node: its own weights (1, 0); vertex 0 moved by (2, 0, 0).
        ('anim-morph', 0, 1.25, 24, (2.0, 0.0, 0.0), 1e-6),
        # spinner at its end, Rz(180) and (1, 1, 0); corner (-0.5, -0.25, 0.5);
        # frame T(0, 0, -3) Rx(20) S(2).
        ('anim-instance', 0, 2.0, 0, (3.0, 2.5 * c - s, 2.5 * s + c - 3), 1e-6),
        # satellite: spinner * T(2, 0, 0) S(0.5) at rest: frame (0.75, -0.125, 0.25 + 0).
        ('anim-instance', -1, 0.0, 36, (2 * 1.75, 2 * (-0.125 * c - 0.25 * s),
                                         2 * (-0.125 * s + 0.25 * c) - 3), 1e-6),
    ]
    for model, clip, seconds, line, expected, tolerance in cases:
        path = os.path.join(WORK, model + '.glb')
        if not os.path.exists(path):
            model_gen.main(['model_gen.py', model, path])
        got = gltf_pose.posed_vertices(path, clip, seconds)
        check('%s clip %d at %g s, vertex line %d' % (model, clip, seconds, line), [got[line]],
              [expected], tolerance)


def test_outside_file():
    if not os.path.exists(SIMPLE_SKIN):
        results['skipped'] += 1
        return
    xs = [v[0] for v in gltf_pose.posed_vertices(SIMPLE_SKIN, -1, 0.0)]
    check('simple_skin.gltf at rest spans x -0.5 to 0.5', [(min(xs), max(xs))], [(-0.5, 0.5)])


def main():
    for name, test in sorted(globals().items()):
        if name.startswith('test_') and callable(test):
            try:
                test()
            except Exception as e:  # a crash fails its group, the others still run
                results['failed'] += 1
                print('FAIL %s raised %s: %s' % (name, type(e).__name__, e))
    line = '%d passed, %d failed' % (results['passed'], results['failed'])
    if results['skipped']:
        line += ', %d skipped' % results['skipped']
    print(line)
    return 1 if results['failed'] else 0


if __name__ == '__main__':
    sys.exit(main())
