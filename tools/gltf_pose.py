#!/usr/bin/env python3
"""Poses a glTF 2.0 asset at one moment of one of its animations and writes
where every drawn vertex lands: a reading made from the Khronos glTF 2.0
document alone (sections cited as §; Appendix C for interpolation), with no
glTF library and none of the engine's code, for the engine's animation tests
to compare against. Standard library only.

    gltf_pose.py FILE CLIP SECONDS OUT   the posed vertices, one "x y z" line
                                         each ('%.9g'), to OUT ('-': stdout)
    gltf_pose.py --info FILE             one line per animation:
                                         "INDEX: NAME (N channels, T s)", T the
                                         last key time over all its samplers'
                                         inputs ('%.3f'); NAME empty when the
                                         animation has none

CLIP -1 is the rest pose: every node as the file gives it, no animation.
CLIP n >= 0 evaluates animation n at SECONDS. FILE is a .gltf (buffers in
files beside it or in data: URIs) or a .glb. Exit status 0; 1 with one line
on stderr for a file that cannot be read or breaks a glTF MUST rule this
reading rests on; 2 for wrong arguments.

The vertices written, in this order (the engine writes the same):
  - §3.5.1 Scenes: the scene named by "scene", else scene 0; a file with no
    scenes: every root node (a node that is no node's child), by index.
  - §3.5.2 Nodes and Hierarchy: from each of those nodes, depth first, a node
    before its children, children in the order of "children". A node reached
    twice (a loop, two parents, a scene node that is a child) is refused.
  - §3.7.4 Instantiation: each node with "mesh" draws each primitive of that
    mesh, in order; the same mesh in two nodes is drawn twice.
  - §3.7.2 Meshes (Topology and Connectivity): primitives of mode 4
    (triangles, the default), 5 (strip) or 6 (fan) are drawn; points and lines
    (0-3) are not, nor a primitive without POSITION ("Using Primitive Data").
    The n vertices of a primitive are the elements of "indices" (looked up in
    the attributes) or, without it, the attribute elements in order. Triangle
    i is, with v the primitive's vertices:
        list   (v[3i], v[3i+1], v[3i+2])          i < floor(n / 3)
        strip  (v[i], v[i+1+i%2], v[i+2-i%2])      i < n - 2
        fan    (v[i+1], v[i+2], v[0])              i < n - 2
    and each triangle writes its three corners' posed positions in that order,
    so a vertex shared by several triangles is written once per corner.

Where a vertex lands:
  - §3.7.2 Meshes (Morph Targets, Applying Morph Data): morphed position =
    POSITION + sum over targets m of W_m * (target m's POSITION; zeros when the
    target has none). W: the animated "weights" of the node, else node.weights,
    else mesh.weights, else zeros (§3.7.4 Instantiation, Morph Targets).
  - §3.7.4 Instantiation, Skinned Mesh Primitives: when the node has "skin" and
    the primitive has JOINTS_0 and WEIGHTS_0 (and JOINTS_1/WEIGHTS_1 ... as
    far as the pairs go), position = (sum_i W_i * M_Ji * B_Ji) * morphed, with
    M the joint node's global transform and B its inverse bind matrix
    (identity without "inverseBindMatrices", §3.7.3 Skins). The instantiating
    node's own transform is not used. A vertex with more than four non-zero
    weights keeps the four largest (equal weights: the lower slot first, slot
    = 4 * set + component) and those four are scaled to sum 1 (the engine's
    rule; glTF sets no limit). Four or fewer are used as stored. A vertex whose
    weights are all zero lands at the origin (the sum is the zero matrix).
  - Otherwise position = the node's global transform * morphed position.
  - §3.5.3 Transformations: local = "matrix" (column-major), else T * R * S
    from translation, rotation (XYZW), scale by the matrix given there; global
    = parent's global * local, for column vectors. Every node of the file has
    one, so joints outside the drawn scene are posed too. A rotation is used
    as q / |q|: the format requires unit quaternions, and this only absorbs
    the rounding of normalized-integer keys and of cubic interpolation.

Reading the data:
  - §4 GLB File Format: header, JSON chunk, optional BIN chunk (buffer 0 when
    it has no uri); §2 Introduction, URIs: data: URLs (base64 or
    percent-encoded) and relative paths (percent-decoded), beside the file.
  - §3.6 Binary Data Storage (Buffers, Buffer Views, Accessors): element i at
    byteOffset + i * (byteStride, else the element size); matrix columns
    padded to 4 bytes; every read inside its view and buffer. An accessor
    without bufferView reads zeros; "sparse" then replaces the listed
    elements. Normalized integers (Accessor Data Types): snorm8
    max(c, -127) / 127, unorm8 c / 255, snorm16 max(c, -32767) / 32767,
    unorm16 c / 65535; other integers as they are.

Animation (§3.11 Animations, Appendix C Animation Sampler Interpolation
Modes):
  - Each channel with a target node sets that node's translation, rotation,
    scale or weights to its sampler's value at SECONDS; properties no channel
    targets keep the file's values. A channel without a node is ignored. A
    node with "matrix" targeted by a TRS path, or a target used twice in one
    animation, is refused (both MUST NOT).
  - Each sampler clamps SECONDS to its own input range: at or before its
    first key the first key's value, at or after its last the last's.
  - Between keys t_k <= t < t_k+1, with t_d = t_k+1 - t_k and
    u = (t - t_k) / t_d (at a key time exactly, that key's value):
      STEP         v_k
      LINEAR       (1 - u) v_k + u v_k+1; rotations by spherical linear
                   interpolation: a = acos|v_k . v_k+1|, s the sign of the dot
                   product, v = sin(a (1-u)) / sin(a) v_k
                              + s sin(a u) / sin(a) v_k+1
                   (the linear form when sin(a) is about 0)
      CUBICSPLINE  keys store (in-tangent a_k, value v_k, out-tangent b_k);
                   v = (2u^3 - 3u^2 + 1) v_k + t_d (u^3 - 2u^2 + u) b_k
                     + (-2u^3 + 3u^2) v_k+1 + t_d (u^3 - u^2) a_k+1;
                   rotations then normalised.
    A "weights" sampler's key holds one value per morph target (and for
    CUBICSPLINE all in-tangents, then all values, then all out-tangents).
"""
import array
import base64
import bisect
import json
import math
import os
import struct
import sys
import urllib.parse


class Unreadable(Exception):
    """The file cannot be read, or breaks a rule this reading rests on."""


IDENTITY = (1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0)
TRIANGLES, TRIANGLE_STRIP, TRIANGLE_FAN = 4, 5, 6
# componentType -> (array/struct code, size in bytes)
COMPONENT = {5120: ('b', 1), 5121: ('B', 1), 5122: ('h', 2), 5123: ('H', 2),
             5125: ('I', 4), 5126: ('f', 4)}
COMPONENT_SIZE = {code: size for code, size in COMPONENT.values()}
assert all(array.array(code).itemsize == size for code, size in COMPONENT_SIZE.items())
NORMALIZED = {5120: lambda c: max(c, -127) / 127.0, 5121: lambda c: c / 255.0,
              5122: lambda c: max(c, -32767) / 32767.0, 5123: lambda c: c / 65535.0}
# type -> (rows, columns)
SHAPE = {'SCALAR': (1, 1), 'VEC2': (2, 1), 'VEC3': (3, 1), 'VEC4': (4, 1),
         'MAT2': (2, 2), 'MAT3': (3, 3), 'MAT4': (4, 4)}
PATH_TYPE = {'translation': 'VEC3', 'rotation': 'VEC4', 'scale': 'VEC3', 'weights': 'SCALAR'}


def is_index(value):
    return isinstance(value, int) and not isinstance(value, bool) and value >= 0


# ---- matrices: 16 floats, row-major (m[4 * row + column]), column vectors ------


def multiply(a, b):
    return tuple(a[r] * b[c] + a[r + 1] * b[c + 4] + a[r + 2] * b[c + 8] + a[r + 3] * b[c + 12]
                 for r in (0, 4, 8, 12) for c in range(4))


def from_columns(values):
    """A matrix stored column-major, as glTF stores them (§3.6, §3.5.3)."""
    return tuple(float(values[4 * c + r]) for r in range(4) for c in range(4))


def unit(q, what):
    length = math.sqrt(sum(c * c for c in q))
    if not length > 0.0:
        raise Unreadable('%s is the zero quaternion' % what)
    return tuple(c / length for c in q)


def trs(t, r, s):
    """T * R * S, written out as in §3.5.3 Transformations."""
    x, y, z, w = r
    sx, sy, sz = s
    return (sx * (1 - 2 * (y * y + z * z)), sy * 2 * (x * y - z * w), sz * 2 * (x * z + y * w), t[0],
            sx * 2 * (x * y + z * w), sy * (1 - 2 * (x * x + z * z)), sz * 2 * (y * z - x * w), t[1],
            sx * 2 * (x * z - y * w), sy * 2 * (y * z + x * w), sz * (1 - 2 * (x * x + y * y)), t[2],
            0.0, 0.0, 0.0, 1.0)


def transform(m, points):
    a, b, c, d, e, f, g, h, i, j, k, l = m[:12]
    return [(a * x + b * y + c * z + d, e * x + f * y + g * z + h, i * x + j * y + k * z + l)
            for x, y, z in points]


# ---- reading the file ------------------------------------------------------------


def read_file(path):
    """The JSON document and its buffers' bytes (§4, §3.6 Buffers, URIs)."""
    with open(path, 'rb') as f:
        data = f.read()
    bin_chunk = None
    if data[:4] == b'glTF':
        if len(data) < 20:
            raise Unreadable('the GLB header is cut short')
        version, length = struct.unpack_from('<II', data, 4)
        if version != 2:
            raise Unreadable('GLB container version %d' % version)
        if length > len(data):
            raise Unreadable('the GLB is shorter than its header says')
        chunks, offset = [], 12
        while offset + 8 <= length:
            size, kind = struct.unpack_from('<II', data, offset)
            if offset + 8 + size > length:
                raise Unreadable('a GLB chunk runs past the end of the file')
            chunks.append((kind, data[offset + 8:offset + 8 + size]))
            offset += 8 + size + (-size % 4)
        if not chunks or chunks[0][0] != 0x4E4F534A:
            raise Unreadable('the GLB does not start with a JSON chunk')
        text = chunks[0][1]
        if len(chunks) > 1 and chunks[1][0] == 0x004E4942:
            bin_chunk = chunks[1][1]
    else:
        text = data
    try:
        doc = json.loads(text.decode('utf-8-sig'))
    except (UnicodeDecodeError, ValueError) as e:
        raise Unreadable('not glTF JSON (%s)' % e)
    if not isinstance(doc, dict):
        raise Unreadable('the JSON is not an object')
    version = doc.get('asset', {}).get('version') if isinstance(doc.get('asset'), dict) else None
    if not isinstance(version, str) or not version.startswith('2.'):
        raise Unreadable('asset.version is %r, not 2.x' % (version,))
    buffers = []
    for i, buffer in enumerate(array_of(doc, 'buffers')):
        uri = buffer.get('uri')
        if uri is None:
            if i != 0 or bin_chunk is None:
                raise Unreadable('buffer %d has no uri and no GLB BIN chunk' % i)
            blob = bin_chunk
        elif not isinstance(uri, str):
            raise Unreadable('buffer %d: uri is not a string' % i)
        elif uri.startswith('data:'):
            header, _, payload = uri.partition(',')
            try:
                blob = (base64.b64decode(payload, validate=False) if header.endswith(';base64')
                        else urllib.parse.unquote_to_bytes(payload))
            except ValueError as e:
                raise Unreadable('buffer %d: bad data URI (%s)' % (i, e))
        else:
            name = os.path.join(os.path.dirname(path), urllib.parse.unquote(uri))
            try:
                with open(name, 'rb') as f:
                    blob = f.read()
            except OSError as e:
                raise Unreadable('buffer %d: %s' % (i, e.strerror or e))
        length = buffer.get('byteLength')
        if not is_index(length) or len(blob) < length:
            raise Unreadable('buffer %d holds %d bytes, fewer than its byteLength %r'
                             % (i, len(blob), length))
        buffers.append(blob[:length])
    return doc, buffers


def array_of(doc, name):
    items = doc.get(name, [])
    if not isinstance(items, list) or not all(isinstance(item, dict) for item in items):
        raise Unreadable('"%s" is not an array of objects' % name)
    return items


def element(doc, name, index, what):
    items = array_of(doc, name)
    if not is_index(index) or index >= len(items):
        raise Unreadable('%s names %s %r, which does not exist' % (what, name, index))
    return items[index]


class Asset:
    """The document, its buffers, and accessors read once each."""

    def __init__(self, path):
        self.doc, self.buffers = read_file(path)
        self.nodes = array_of(self.doc, 'nodes')
        self.flat_cache = {}

    def view_bytes(self, index, what):
        view = element(self.doc, 'bufferViews', index, what)
        buffer = self.buffers[self.index(view.get('buffer'), 'buffers', 'buffer view %d' % index)]
        start, length = view.get('byteOffset', 0), view.get('byteLength')
        if not is_index(start) or not is_index(length) or start + length > len(buffer):
            raise Unreadable('buffer view %d does not fit its buffer' % index)
        return buffer, start, length, view.get('byteStride')

    def index(self, value, name, what):
        element(self.doc, name, value, what)
        return value

    @staticmethod
    def unpack(blob, start, stride, count, code, rows, cols, column_size, size):
        """count elements of rows x cols components from blob[start:], stride apart."""
        csize = COMPONENT_SIZE[code]
        if stride == size and rows * csize == column_size:
            values = array.array(code)
            values.frombytes(blob[start:start + count * size])
            if sys.byteorder == 'big':
                values.byteswap()
            return values.tolist()
        pad = 'x' * (column_size - rows * csize)
        layout = struct.Struct('<' + (code * rows + pad) * cols)
        flat = []
        for i in range(count):
            flat.extend(layout.unpack_from(blob, start + i * stride))
        return flat

    def flat(self, index, what):
        """Accessor `index` as (flat list of components, components per element)."""
        if index in self.flat_cache:
            return self.flat_cache[index]
        accessor = element(self.doc, 'accessors', index, what)
        kind, ctype, count = accessor.get('type'), accessor.get('componentType'), accessor.get('count')
        if kind not in SHAPE or ctype not in COMPONENT or not is_index(count):
            raise Unreadable('accessor %d: type %r, componentType %r, count %r'
                             % (index, kind, ctype, count))
        code, csize = COMPONENT[ctype]
        rows, cols = SHAPE[kind]
        width = rows * cols
        column_size = (rows * csize + 3) // 4 * 4 if cols > 1 else rows * csize
        size = column_size * cols
        if 'bufferView' in accessor:
            blob, start, length, stride = self.view_bytes(accessor['bufferView'], 'accessor %d' % index)
            stride = stride or size
            offset = accessor.get('byteOffset', 0)
            if not is_index(offset) or (count and offset + (count - 1) * stride + size > length):
                raise Unreadable('accessor %d does not fit its buffer view' % index)
            flat = self.unpack(blob, start + offset, stride, count, code, rows, cols, column_size, size)
        else:
            flat = [0.0 if code == 'f' else 0] * (count * width)
        sparse = accessor.get('sparse')
        if sparse is not None:
            self.apply_sparse(index, sparse, flat, count, code, rows, cols, column_size, size)
        if accessor.get('normalized') is True:
            if ctype not in NORMALIZED:
                raise Unreadable('accessor %d: normalized with componentType %d' % (index, ctype))
            flat = list(map(NORMALIZED[ctype], flat))
        self.flat_cache[index] = (flat, width)
        return flat, width

    def apply_sparse(self, index, sparse, flat, count, code, rows, cols, column_size, size):
        """§3.6 Accessors, Sparse Accessors: replacements after the element source."""
        try:
            scount, indices, values = sparse['count'], sparse['indices'], sparse['values']
            icode, isize = COMPONENT[indices['componentType']]
        except (KeyError, TypeError):
            raise Unreadable('accessor %d: incomplete sparse object' % index)
        if icode not in 'BHI' or not is_index(scount) or scount > count:
            raise Unreadable('accessor %d: bad sparse count or index type' % index)
        width = rows * cols
        blob, start, length, _ = self.view_bytes(indices.get('bufferView'), 'sparse indices')
        ioffset = indices.get('byteOffset', 0)
        if not is_index(ioffset) or ioffset + scount * isize > length:
            raise Unreadable('accessor %d: sparse indices do not fit their view' % index)
        where = self.unpack(blob, start + ioffset, isize, scount, icode, 1, 1, isize, isize)
        blob, start, length, _ = self.view_bytes(values.get('bufferView'), 'sparse values')
        voffset = values.get('byteOffset', 0)
        if not is_index(voffset) or voffset + scount * size > length:
            raise Unreadable('accessor %d: sparse values do not fit their view' % index)
        replacement = self.unpack(blob, start + voffset, size, scount, code, rows, cols,
                                  column_size, size)
        previous = -1
        for j, i in enumerate(where):
            if i <= previous or i >= count:
                raise Unreadable('accessor %d: sparse indices not increasing below count' % index)
            previous = i
            flat[i * width:(i + 1) * width] = replacement[j * width:(j + 1) * width]

    def elements(self, index, what, kinds=None):
        if kinds is not None:
            kind = element(self.doc, 'accessors', index, what).get('type')
            if kind not in kinds:
                raise Unreadable('%s: accessor %d is %s, not %s' % (what, index, kind, '/'.join(kinds)))
        flat, width = self.flat(index, what)
        return list(zip(*[iter(flat)] * width))

    def node(self, index, what):
        return element(self.doc, 'nodes', index, what)


# ---- animation (§3.11, Appendix C) -------------------------------------------


def slerp(q0, q1, u):
    d = sum(a * b for a, b in zip(q0, q1))
    s = -1.0 if d < 0 else 1.0
    a = math.acos(min(1.0, abs(d)))
    if math.sin(a) < 1e-9:
        return tuple((1 - u) * x + s * u * y for x, y in zip(q0, q1))
    w0, w1 = math.sin(a * (1 - u)) / math.sin(a), s * math.sin(a * u) / math.sin(a)
    return tuple(w0 * x + w1 * y for x, y in zip(q0, q1))


def sample(times, values, width, interpolation, t, rotation):
    """The value of one sampler at time t (values flat, `width` numbers a key)."""
    cubic = interpolation == 'CUBICSPLINE'

    def key(k, part=1):  # part: 0 in-tangent, 1 value, 2 out-tangent (cubic)
        first = (3 * k + part) * width if cubic else k * width
        return values[first:first + width]

    last = len(times) - 1
    if t <= times[0]:
        return key(0)
    if t >= times[last]:
        return key(last)
    k = bisect.bisect_right(times, t) - 1
    if times[k] == t or interpolation == 'STEP':
        return key(k)
    td = times[k + 1] - times[k]
    u = (t - times[k]) / td
    if interpolation == 'LINEAR':
        if rotation:
            return slerp(key(k), key(k + 1), u)
        return [(1 - u) * a + u * b for a, b in zip(key(k), key(k + 1))]
    u2, u3 = u * u, u * u * u
    h_v0, h_b0 = 2 * u3 - 3 * u2 + 1, td * (u3 - 2 * u2 + u)
    h_v1, h_a1 = -2 * u3 + 3 * u2, td * (u3 - u2)
    return [h_v0 * v0 + h_b0 * b0 + h_v1 * v1 + h_a1 * a1
            for v0, b0, v1, a1 in zip(key(k), key(k, 2), key(k + 1), key(k + 1, 0))]


def animate(asset, clip, seconds):
    """{node: {path: value}} for animation `clip` at `seconds` (§3.11)."""
    animation = element(asset.doc, 'animations', clip, 'CLIP')
    samplers = animation.get('samplers', [])
    pose = {}
    for c, channel in enumerate(animation.get('channels', [])):
        what = 'animation %d channel %d' % (clip, c)
        target = channel.get('target', {})
        node_index, path = target.get('node'), target.get('path')
        if node_index is None:
            continue
        node = asset.node(node_index, what)
        if path not in PATH_TYPE:
            raise Unreadable('%s: path %r' % (what, path))
        if path != 'weights' and 'matrix' in node:
            raise Unreadable('%s animates the %s of node %d, which has a matrix'
                             % (what, path, node_index))
        if path in pose.setdefault(node_index, {}):
            raise Unreadable('%s: node %d %s is animated twice' % (what, node_index, path))
        sampler_index = channel.get('sampler')
        if not is_index(sampler_index) or sampler_index >= len(samplers):
            raise Unreadable('%s names sampler %r, which does not exist' % (what, sampler_index))
        sampler = samplers[sampler_index]
        interpolation = sampler.get('interpolation', 'LINEAR')
        if interpolation not in ('STEP', 'LINEAR', 'CUBICSPLINE'):
            raise Unreadable('%s: interpolation %r' % (what, interpolation))
        times = key_times(asset, sampler.get('input'), what)
        output = sampler.get('output')
        if element(asset.doc, 'accessors', output, what).get('type') != PATH_TYPE[path]:
            raise Unreadable('%s: output accessor %r is not %s' % (what, output, PATH_TYPE[path]))
        values, width = asset.flat(output, what)
        per_key = 3 if interpolation == 'CUBICSPLINE' else 1
        if path == 'weights':
            width = len(values) // (per_key * len(times)) if times else 0
        if not times or len(values) != per_key * len(times) * width or width == 0:
            raise Unreadable('%s: %d output values for %d keys' % (what, len(values), len(times)))
        pose[node_index][path] = sample(times, values, width, interpolation, seconds,
                                        path == 'rotation')
    return pose


def key_times(asset, index, what):
    times = [t for (t,) in asset.elements(index, what, ('SCALAR',))]
    if any(b <= a for a, b in zip(times, times[1:])):
        raise Unreadable('%s: input times are not strictly increasing' % what)
    return times


# ---- the scene -------------------------------------------------------------------


def parents(asset):
    parent = {}
    for p, node in enumerate(asset.nodes):
        for child in node.get('children', []):
            asset.node(child, 'node %d' % p)
            if child in parent:
                raise Unreadable('node %d has two parents (%d and %d)' % (child, parent[child], p))
            parent[child] = p
    return parent


def drawn_nodes(asset, parent):
    """Node indices in drawing order (§3.5.1, §3.5.2)."""
    doc = asset.doc
    scenes = array_of(doc, 'scenes')
    if 'scene' in doc:
        roots = element(doc, 'scenes', doc['scene'], 'scene').get('nodes', [])
    elif scenes:
        roots = scenes[0].get('nodes', [])
    else:
        roots = [i for i in range(len(asset.nodes)) if i not in parent]
    order, seen = [], set()
    stack = list(reversed(roots))
    while stack:
        index = stack.pop()
        node = asset.node(index, 'the scene')
        if index in seen:
            raise Unreadable('node %d is reached twice from the scene' % index)
        seen.add(index)
        order.append(index)
        stack.extend(reversed(node.get('children', [])))
    for root in roots:
        if root in parent:
            raise Unreadable('scene node %d is a child of node %d' % (root, parent[root]))
    return order


class Pose:
    """Local and global transforms and morph weights of every node."""

    def __init__(self, asset, animated):
        self.asset, self.animated = asset, animated
        self.parent = parents(asset)
        self.global_cache = {}

    def local(self, index):
        node = self.asset.node(index, 'a node')
        values = self.animated.get(index, {})
        if 'matrix' in node:
            matrix = node['matrix']
            if any(key in node for key in ('translation', 'rotation', 'scale')):
                raise Unreadable('node %d has both a matrix and TRS' % index)
            if not isinstance(matrix, list) or len(matrix) != 16:
                raise Unreadable('node %d: matrix is not 16 numbers' % index)
            return from_columns(matrix)
        t = values.get('translation', node.get('translation', (0.0, 0.0, 0.0)))
        r = values.get('rotation', node.get('rotation', (0.0, 0.0, 0.0, 1.0)))
        s = values.get('scale', node.get('scale', (1.0, 1.0, 1.0)))
        if len(t) != 3 or len(r) != 4 or len(s) != 3:
            raise Unreadable('node %d: translation, rotation or scale of the wrong length' % index)
        return trs(t, unit(r, 'the rotation of node %d' % index), s)

    def world(self, index):
        """The global transform (§3.5.3): parent's global * local."""
        chain, at = [], index
        while at not in self.global_cache:
            if at in chain:
                raise Unreadable('node %d is its own ancestor' % at)
            chain.append(at)
            if at not in self.parent:
                break
            at = self.parent[at]
        for node in reversed(chain):
            local = self.local(node)
            parent = self.parent.get(node)
            self.global_cache[node] = local if parent is None else multiply(self.global_cache[parent], local)
        return self.global_cache[index]

    def weights(self, index, mesh, targets):
        if not targets:
            return []
        node = self.asset.node(index, 'a node')
        animated = self.animated.get(index, {}).get('weights')
        weights = animated if animated is not None else node.get('weights', mesh.get('weights'))
        if weights is None:
            return [0.0] * targets
        if len(weights) != targets:
            raise Unreadable('node %d: %d morph weights for %d morph targets'
                             % (index, len(weights), targets))
        return list(weights)


# ---- drawing ---------------------------------------------------------------------


def corners(mode, n):
    """The primitive's vertex numbers, three per triangle (§3.7.2 topology)."""
    if mode == TRIANGLES:
        return range(n - n % 3)
    out = []
    for i in range(n - 2):
        if mode == TRIANGLE_STRIP:
            out += (i, i + 1 + i % 2, i + 2 - i % 2)
        else:
            out += (i + 1, i + 2, 0)
    return out


def morphed(asset, primitive, weights, base, what):
    """§3.7.2 Morph Targets: POSITION + sum W_m * delta_m."""
    positions = base
    for m, target in enumerate(primitive.get('targets', [])):
        w = weights[m]
        if w == 0 or 'POSITION' not in target:
            continue
        deltas = asset.elements(target['POSITION'], what + ' target %d' % m, ('VEC3',))
        if len(deltas) != len(base):
            raise Unreadable('%s: target %d has %d positions for %d' % (what, m, len(deltas), len(base)))
        positions = [(p[0] + w * d[0], p[1] + w * d[1], p[2] + w * d[2])
                     for p, d in zip(positions, deltas)]
    return positions


def influences(asset, attributes, count, what):
    """Per vertex: [(joint, weight)], after the four-largest rule."""
    sets, n = [], 0
    while 'JOINTS_%d' % n in attributes and 'WEIGHTS_%d' % n in attributes:
        joints = asset.elements(attributes['JOINTS_%d' % n], what, ('VEC4',))
        weights = asset.elements(attributes['WEIGHTS_%d' % n], what, ('VEC4',))
        if len(joints) != count or len(weights) != count:
            raise Unreadable('%s: JOINTS_%d/WEIGHTS_%d counts differ from POSITION' % (what, n, n))
        sets.append((joints, weights))
        n += 1
    result = []
    for v in range(count):
        used = [(w, slot, j) for slot, (j, w) in enumerate(
            pair for joints, weights in sets for pair in zip(joints[v], weights[v])) if w != 0]
        if len(used) > 4:
            used = sorted(used, key=lambda item: (-item[0], item[1]))[:4]
            total = sum(w for w, _, _ in used)
            used = [(w / total, slot, j) for w, slot, j in used]
        result.append([(int(j), w) for w, _, j in used])
    return result


def skinned(asset, pose, skin_index, attributes, positions, what):
    """§3.7.4 Skinned Mesh Primitives: (sum W_i * M_Ji * B_Ji) * position."""
    skin = element(asset.doc, 'skins', skin_index, what)
    joints = skin.get('joints', [])
    if 'inverseBindMatrices' in skin:
        ibms = [from_columns(m) for m in asset.elements(skin['inverseBindMatrices'],
                                                         'skin %d' % skin_index, ('MAT4',))]
        if len(ibms) < len(joints):
            raise Unreadable('skin %d: fewer inverse bind matrices than joints' % skin_index)
    else:
        ibms = [IDENTITY] * len(joints)
    matrices = [multiply(pose.world(asset.index(j, 'nodes', 'skin %d' % skin_index)), ibms[i])
                for i, j in enumerate(joints)]
    out = []
    for (x, y, z), used in zip(positions, influences(asset, attributes, len(positions), what)):
        m = [0.0] * 12
        for j, w in used:
            if j >= len(matrices):
                raise Unreadable('%s: joint %d of skin %d does not exist' % (what, j, skin_index))
            jm = matrices[j]
            for e in range(12):
                m[e] += w * jm[e]
        out.append((m[0] * x + m[1] * y + m[2] * z + m[3],
                    m[4] * x + m[5] * y + m[6] * z + m[7],
                    m[8] * x + m[9] * y + m[10] * z + m[11]))
    return out


def facing(m):
    """§3.7.2.1 (winding order): +1 when the global transform m keeps the
    winding (its determinant is positive: counter-clockwise triangles face
    front), -1 when it turns it round."""
    det = (m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
           m[2] * (m[4] * m[9] - m[5] * m[8]))
    return 1 if det >= 0 else -1


def posed_vertices(path, clip, seconds, triangles=None, nodes=None):
    """Every drawn triangle corner's posed position, in drawing order.
    triangles, when given, gets one (primitive, facing) per triangle: the
    primitive's JSON object and facing() of its node's global transform, or
    0 for a skinned primitive (its joints place it; its node does not).
    nodes, when given, gets the drawing node's index per triangle."""
    asset = Asset(path)
    animated = animate(asset, clip, seconds) if clip >= 0 else {}
    pose = Pose(asset, animated)
    out = []
    for index in drawn_nodes(asset, pose.parent):
        node = asset.nodes[index]
        if 'mesh' not in node:
            continue
        mesh = element(asset.doc, 'meshes', node['mesh'], 'node %d' % index)
        primitives = mesh.get('primitives', [])
        targets = next((len(p['targets']) for p in primitives if p.get('targets')), 0)
        weights = pose.weights(index, mesh, targets)
        for p, primitive in enumerate(primitives):
            what = 'mesh %d primitive %d' % (node['mesh'], p)
            attributes = primitive.get('attributes', {})
            if primitive.get('mode', TRIANGLES) not in (TRIANGLES, TRIANGLE_STRIP, TRIANGLE_FAN):
                continue
            if 'POSITION' not in attributes:
                continue
            positions = asset.elements(attributes['POSITION'], what, ('VEC3',))
            if len(primitive.get('targets', [])) not in (0, targets):
                raise Unreadable('%s: its morph target count differs from the mesh' % what)
            positions = morphed(asset, primitive, weights, positions, what)
            if ('JOINTS_0' in attributes) != ('WEIGHTS_0' in attributes):
                raise Unreadable('%s: JOINTS_0 and WEIGHTS_0 come in pairs' % what)
            if 'skin' in node and 'JOINTS_0' in attributes:
                positions = skinned(asset, pose, node['skin'], attributes, positions, what)
                sign = 0
            else:
                positions = transform(pose.world(index), positions)
                sign = facing(pose.world(index))
            if 'indices' in primitive:
                order = [i for (i,) in asset.elements(primitive['indices'], what, ('SCALAR',))]
                if any(i >= len(positions) for i in order):
                    raise Unreadable('%s: an index beyond its %d vertices' % (what, len(positions)))
            else:
                order = range(len(positions))
            drawn = corners(primitive.get('mode', TRIANGLES), len(order))
            out.extend(positions[order[c]] for c in drawn)
            if triangles is not None:
                triangles.extend([(primitive, sign)] * (len(drawn) // 3))
            if nodes is not None:
                nodes.extend([index] * (len(drawn) // 3))
    return out


def info(path):
    asset = Asset(path)
    lines = []
    for a, animation in enumerate(array_of(asset.doc, 'animations')):
        last = 0.0
        for s, sampler in enumerate(animation.get('samplers', [])):
            times = key_times(asset, sampler.get('input'), 'animation %d sampler %d' % (a, s))
            if times:
                last = max(last, times[-1])
        lines.append('%u: %s (%u channels, %.3f s)' % (a, animation.get('name', ''),
                                                       len(animation.get('channels', [])), last))
    return lines


def format_vertices(vertices):
    # + 0.0 writes -0.0 as 0
    return ''.join('%.9g %.9g %.9g\n' % (x + 0.0, y + 0.0, z + 0.0) for x, y, z in vertices)


def main(argv):
    if len(argv) == 3 and argv[1] == '--info':
        path = argv[2]
    elif len(argv) == 5:
        path = argv[1]
        try:
            clip, seconds = int(argv[2]), float(argv[3])
        except ValueError:
            clip = None
        if clip is None or clip < -1 or not math.isfinite(seconds):
            sys.stderr.write('CLIP is -1 or an animation index, SECONDS a finite number\n')
            return 2
    else:
        sys.stderr.write(__doc__.split('\n\n')[1] + '\n')
        return 2
    try:
        if len(argv) == 3:
            text = ''.join(line + '\n' for line in info(path))
        else:
            text = format_vertices(posed_vertices(path, clip, seconds))
    except Unreadable as e:
        sys.stderr.write('%s: %s\n' % (path, e))
        return 1
    except OSError as e:
        sys.stderr.write('%s: %s\n' % (path, e.strerror or e))
        return 1
    except (KeyError, TypeError, ValueError, IndexError, AttributeError, ZeroDivisionError,
            struct.error) as e:
        # A document whose JSON has the wrong shape somewhere not checked above.
        sys.stderr.write('%s: malformed glTF (%s: %s)\n' % (path, type(e).__name__, e))
        return 1
    if len(argv) == 3 or argv[4] == '-':
        sys.stdout.write(text)
    else:
        with open(argv[4], 'w') as out:
            out.write(text)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
