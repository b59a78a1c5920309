#!/usr/bin/env python3
"""Counts what a glTF 2.0 asset draws, read from the Khronos glTF 2.0 document
(version 2.0.1; sections cited as §) alone: no glTF library and none of the
engine's code. The model loader's "Loading model" line is compared against it
(tests/unit/test_ModelLoading.cpp through tests/unit/gltf_expected_counts.txt).

    gltf_counts.py ROOT                 one line per .gltf/.glb under ROOT
    gltf_counts.py ROOT --check FILE    exit 1 when FILE differs from that
    gltf_counts.py ROOT --why           the same lines, and on stderr why each
                                        "unreadable" one is

A line is "PATH MESHES VERTICES TRIANGLES MATERIALS TEXTURES BONES" (PATH
relative to ROOT), or "PATH none" for an asset that draws no triangle, or
"PATH unreadable" for one that cannot be read as glTF 2.0 or that breaks one
of glTF's MUST rules the counts rest on (listed below): glTF says nothing
about what such an asset draws.

What is drawn:
  - §3.5.1 Scenes: the scene named by "scene" is the one displayed at load
    time. When "scene" is undefined a client MAY choose; these counts take
    scene 0 (the engine's documented choice; glTF makes none). An asset with
    no scenes SHOULD be treated as a library of entities: it draws nothing
    ("none").
  - §3.5.2 Nodes and Hierarchy: the scene's root nodes and all their
    descendants. The hierarchy MUST be disjoint strict trees (no node with two
    parents, no loop), so each node is reached once.
  - §3.7.1, §3.7.4 Instantiation: each node with "mesh" instantiates that
    mesh; the same mesh in two nodes is drawn twice. MESHES counts the
    instances that draw at least one triangle, line or point.
  - §3.7.2.1 Meshes (topology): a primitive's "mode" (default 4): triangles
    (4) P_i = {v_3i, v_3i+1, v_3i+2}, so floor(n / 3) triangles; triangle
    strips (5) P_i = {v_i, v_i+(1+i%2), v_i+(2-i%2)} and fans (6)
    P_i = {v_i+1, v_i+2, v_0}, so n - 2 triangles (none below 3); points (0)
    draw n points, lines (1) floor(n / 2) lines, line loops (2) n lines and
    line strips (3) n - 1 lines (none below 2), and no triangle. n is the
    count of the "indices" accessor, or without one the count of the
    attribute accessors. A primitive without POSITION is not drawn ("client
    implementations SHOULD skip primitive's rendering").
  - VERTICES: per drawn primitive, the count its attribute accessors share
    (§3.7.2.1: all attribute accessors of a primitive MUST have equal
    counts), i.e. the vertex attribute elements it provides, summed over the
    drawn primitives of every instance. A primitive without NORMAL is drawn
    with flat normals (§3.7.2.1: "client implementations MUST calculate flat
    normals"), which a vertex shared by triangles of different planes cannot
    carry: each of its triangles then has three vertices of its own, 3 x
    TRIANGLES.
  - MATERIALS: the distinct materials of the drawn primitives; a primitive
    without "material" uses the default material (§3.9), which counts as one.
  - TEXTURES: the distinct images ("source", §3.8) of the core textures of
    those materials (base colour, metallic-roughness, normal, occlusion,
    emissive; §3.9). A texture whose image only an extension gives has none.
  - BONES: the distinct joint nodes of the skins of instances whose drawn
    primitives are skinned (§3.7.3; §3.7.4 "Skinned Mesh Primitives": a
    primitive without skinning attributes is instantiated as if the node had
    no skin).

Rules checked (a break gives "unreadable"):
  - §4 GLB: magic "glTF", container version 2, a JSON first chunk, chunks
    inside the file; a buffer in the BIN chunk no longer than the chunk.
  - §3.2 Asset: "version" is "2.<minor>"; a "minVersion" above 2.0 needs a
    client this reading is not.
  - §3.3 Indices and Names: every index followed is a non-negative integer
    naming an existing element ("Indices MUST always point to existing
    elements").
  - §3.5.1 and the scene object (§5): scene.nodes unique, every one a root.
  - §3.5.2: node.children unique and existing; every node at most one
    parent; no loop.
  - §3.7.3 and the skin object (§5): skin.joints unique, existing nodes.
  - §3.7.2.1: the attribute accessors of a primitive have equal counts; the
    indexed semantics (TEXCOORD_n, COLOR_n, JOINTS_n, WEIGHTS_n) have no gaps.
  - §3.6.1, §3.6.2, over the whole document: every buffer's data (data: URI,
    file beside the asset, or GLB chunk) holds its byteLength; every buffer
    view fits its buffer (byteOffset + byteLength); every accessor with a
    buffer view fits it (offset + (count - 1) * stride + element size).
  - textureInfo.texCoord (§5): "A mesh primitive MUST have the corresponding
    texture coordinate attributes for the material to be applicable to it".
Everything else (data values such as indices beyond the vertices or
infinite positions, images, animations) is not read here: the counts come
from the JSON and the buffers' lengths only. The Khronos glTF Validator
judges the rest (tests/oracle/).
"""
import base64
import json
import os
import re
import struct
import sys
import urllib.parse


class Unreadable(Exception):
    """The asset breaks a rule the counts rest on."""


POINTS, LINES, LINE_LOOP, LINE_STRIP, TRIANGLES, TRIANGLE_STRIP, TRIANGLE_FAN = 0, 1, 2, 3, 4, 5, 6
COMPONENT_SIZE = {5120: 1, 5121: 1, 5122: 2, 5123: 2, 5125: 4, 5126: 4}
COMPONENTS = {'SCALAR': 1, 'VEC2': 2, 'VEC3': 3, 'VEC4': 4, 'MAT2': 4, 'MAT3': 9, 'MAT4': 16}
INDEXED_SEMANTIC = re.compile(r'^(TEXCOORD|COLOR|JOINTS|WEIGHTS)_(0|[1-9][0-9]{0,8})$')


def is_index(value):
    return isinstance(value, int) and not isinstance(value, bool) and value >= 0


def element(doc, array, index, what):
    """doc[array][index], after §3.3's rule on indices."""
    items = doc.get(array, [])
    if not isinstance(items, list):
        raise Unreadable('"%s" is not an array' % array)
    if not is_index(index) or index >= len(items):
        raise Unreadable('%s names %s %r, which does not exist' % (what, array, index))
    if not isinstance(items[index], dict):
        raise Unreadable('%s[%d] is not an object' % (array, index))
    return items[index]


def unique_indices(values, array, doc, what):
    if not isinstance(values, list):
        raise Unreadable('%s is not an array' % what)
    for value in values:
        element(doc, array, value, what)
    if len(set(values)) != len(values):
        raise Unreadable('%s lists an element twice' % what)
    return values


# ---- reading -------------------------------------------------------------------


def read_asset(path):
    """The JSON, and the BIN chunk's length for a .glb (None for a .gltf)."""
    with open(path, 'rb') as f:
        data = f.read()
    if data[:4] == b'glTF':  # §4 GLB File Format
        if len(data) < 20:
            raise Unreadable('the GLB header is cut short')
        version, length, json_length, json_type = struct.unpack('<IIII', data[4:20])
        if version != 2:
            raise Unreadable('GLB container version %d' % version)
        if length > len(data) or json_type != 0x4E4F534A or 20 + json_length > length:
            raise Unreadable('the GLB header or JSON chunk does not fit the file')
        bin_length = None
        at = 20 + json_length
        if at + 8 <= length:
            chunk_length, chunk_type = struct.unpack('<II', data[at:at + 8])
            if chunk_type == 0x004E4942:
                if at + 8 + chunk_length > length:
                    raise Unreadable('the BIN chunk does not fit the file')
                bin_length = chunk_length
        text = data[20:20 + json_length]
    else:
        text, bin_length = data, None
    try:
        doc = json.loads(text)
    except (ValueError, UnicodeDecodeError) as error:
        raise Unreadable('the JSON cannot be parsed: %s' % error)
    except RecursionError:
        raise Unreadable('the JSON nests deeper than this reading follows')
    if not isinstance(doc, dict):
        raise Unreadable('the JSON is not an object')
    return doc, bin_length, data[:4] == b'glTF'


def check_asset(doc):
    asset = doc.get('asset')
    if not isinstance(asset, dict):
        raise Unreadable('"asset" is missing')
    version = asset.get('version')
    match = re.match(r'^(0|[1-9][0-9]{0,8})\.(0|[1-9][0-9]{0,8})$', version) if isinstance(version, str) else None
    if not match or match.group(1) != '2':
        raise Unreadable('asset.version %r is not glTF 2.x' % (version,))
    minimum = asset.get('minVersion')
    if minimum is not None:
        found = re.match(r'^(0|[1-9][0-9]{0,8})\.(0|[1-9][0-9]{0,8})$', minimum) if isinstance(minimum, str) else None
        if not found or (int(found.group(1)), int(found.group(2))) > (2, 0):
            raise Unreadable('asset.minVersion %r asks for more than glTF 2.0' % (minimum,))


def buffer_length_available(doc, index, folder, bin_length, binary):
    """Bytes the data of buffer `index` holds (§3.6.1; §4 for the GLB chunk)."""
    buffer = element(doc, 'buffers', index, 'a buffer view')
    uri = buffer.get('uri')
    if uri is None:
        if binary and index == 0 and bin_length is not None:
            return bin_length
        raise Unreadable('buffer %d has no data (no uri and no GLB BIN chunk)' % index)
    if not isinstance(uri, str):
        raise Unreadable('buffer %d uri is not a string' % index)
    if uri.startswith('data:'):
        head, _, payload = uri.partition(',')
        try:
            return len(base64.b64decode(payload, validate=True) if head.endswith(';base64')
                       else urllib.parse.unquote_to_bytes(payload))
        except ValueError:
            raise Unreadable('buffer %d data URI cannot be decoded' % index)
    path = os.path.join(folder, urllib.parse.unquote(uri))
    if not os.path.isfile(path):
        raise Unreadable('buffer %d file %r is not there' % (index, uri))
    return os.path.getsize(path)


def check_layout(doc, folder, bin_length, binary):
    """§3.6.1 / §3.6.2 over the whole document: every buffer's data holds its
    byteLength, every buffer view fits its buffer, every accessor with a
    buffer view fits that view."""
    buffers, views, accessors = (doc.get(name, []) for name in ('buffers', 'bufferViews', 'accessors'))
    if not all(isinstance(items, list) for items in (buffers, views, accessors)):
        raise Unreadable('"buffers", "bufferViews" or "accessors" is not an array')
    for index in range(len(buffers)):
        declared = element(doc, 'buffers', index, 'the buffer list').get('byteLength')
        if not is_index(declared) or declared < 1:
            raise Unreadable('buffer %d has no valid byteLength' % index)
        available = buffer_length_available(doc, index, folder, bin_length, binary)
        if available < declared:
            raise Unreadable('buffer %d holds %d bytes of its %d' % (index, available, declared))
    for index in range(len(views)):
        view = element(doc, 'bufferViews', index, 'the buffer view list')
        offset, length = view.get('byteOffset', 0), view.get('byteLength')
        if not is_index(offset) or not is_index(length) or length < 1:
            raise Unreadable('buffer view %d has no valid byteOffset and byteLength' % index)
        buffer = element(doc, 'buffers', view.get('buffer'), 'buffer view %d' % index)
        if offset + length > buffer['byteLength']:
            raise Unreadable('buffer view %d reaches past its buffer (%d > %d)' % (index, offset + length, buffer['byteLength']))
    for index in range(len(accessors)):
        accessor = element(doc, 'accessors', index, 'the accessor list')
        count = accessor.get('count')
        if not is_index(count) or count < 1:
            raise Unreadable('accessor %d has no valid count' % index)
        if 'bufferView' not in accessor:
            continue  # elements from an extension, or zeros
        view = element(doc, 'bufferViews', accessor['bufferView'], 'accessor %d' % index)
        components = COMPONENTS.get(accessor.get('type'))
        size = COMPONENT_SIZE.get(accessor.get('componentType'))
        if components is None or size is None:
            raise Unreadable('accessor %d has no valid type and componentType' % index)
        if accessor['type'].startswith('MAT'):  # columns padded to 4 bytes (§3.6.2)
            rows = {'MAT2': 2, 'MAT3': 3, 'MAT4': 4}[accessor['type']]
            element_size = rows * ((rows * size + 3) // 4 * 4)
        else:
            element_size = components * size
        stride = view.get('byteStride', element_size)
        start = accessor.get('byteOffset', 0)
        if not is_index(stride) or not is_index(start):
            raise Unreadable('accessor %d has no valid byteOffset or stride' % index)
        if start + (count - 1) * stride + element_size > view['byteLength']:
            raise Unreadable('accessor %d reaches past buffer view %d' % (index, accessor['bufferView']))


# ---- counting ------------------------------------------------------------------


def scene_roots(doc):
    """The root nodes of the scene displayed (§3.5.1), or None for a library."""
    scenes = doc.get('scenes')
    if 'scene' in doc:
        scene = element(doc, 'scenes', doc['scene'], '"scene"')
    elif scenes is None or scenes == []:
        return None
    else:
        scene = element(doc, 'scenes', 0, 'the default scene')
    return unique_indices(scene.get('nodes', []), 'nodes', doc, 'scene.nodes')


def check_hierarchy(doc):
    """§3.5.2: disjoint strict trees. Returns each node's parent."""
    nodes = doc.get('nodes', [])
    if not isinstance(nodes, list):
        raise Unreadable('"nodes" is not an array')
    parent = {}
    for index in range(len(nodes)):
        node = element(doc, 'nodes', index, 'the node list')
        for child in unique_indices(node.get('children', []), 'nodes', doc, 'node %d children' % index):
            if child in parent or child == index:
                raise Unreadable('node %d has more than one parent' % child)
            parent[child] = index
    for index in range(len(nodes)):  # a loop has no root above it
        seen, at = set(), index
        while at in parent:
            if at in seen:
                raise Unreadable('node %d is part of a loop' % index)
            seen.add(at)
            at = parent[at]
    return parent


def primitive_triangles(mode, n):
    if mode == TRIANGLES:
        return n // 3
    if mode in (TRIANGLE_STRIP, TRIANGLE_FAN):
        return max(n - 2, 0)
    return 0


def primitive_points_and_lines(mode, n):
    """The points or lines a primitive of mode 0-3 draws (0 for other modes)."""
    if mode == POINTS:
        return n
    if mode == LINES:
        return n // 2
    if mode == LINE_LOOP:
        return n if n >= 2 else 0
    if mode == LINE_STRIP:
        return max(n - 1, 0)
    return 0


def check_primitive(doc, primitive, where):
    """The primitive's vertex count, after §3.7.2.1's rules on its attributes."""
    attributes = primitive.get('attributes')
    if not isinstance(attributes, dict) or not attributes:
        raise Unreadable('%s has no attributes' % where)
    counts = set()
    sets = {}
    for semantic, index in attributes.items():
        counts.add(element(doc, 'accessors', index, '%s %s' % (where, semantic))['count'])
        match = INDEXED_SEMANTIC.match(semantic)
        if match:
            sets.setdefault(match.group(1), set()).add(int(match.group(2)))
    if len(counts) != 1:
        raise Unreadable('%s has attribute accessors of different counts' % where)
    for semantic, numbers in sets.items():
        if numbers != set(range(len(numbers))):
            raise Unreadable('%s has %s sets with a gap' % (where, semantic))
    return counts.pop()


def material_textures(doc, material_index, primitive, where):
    """The images of a material's core textures (§3.8, §3.9), after checking its
    texture coordinate sets against the primitive (textureInfo.texCoord)."""
    material = element(doc, 'materials', material_index, where)
    pbr = material.get('pbrMetallicRoughness', {})
    if not isinstance(pbr, dict):
        raise Unreadable('material %d pbrMetallicRoughness is not an object' % material_index)
    images = set()
    for info in (pbr.get('baseColorTexture'), pbr.get('metallicRoughnessTexture'), material.get('normalTexture'),
                 material.get('occlusionTexture'), material.get('emissiveTexture')):
        if info is None:
            continue
        if not isinstance(info, dict):
            raise Unreadable('material %d has a texture reference that is not an object' % material_index)
        texture = element(doc, 'textures', info.get('index'), 'material %d' % material_index)
        tex_coord = info.get('texCoord', 0)
        if not is_index(tex_coord) or 'TEXCOORD_%d' % tex_coord not in primitive['attributes']:
            raise Unreadable('material %d samples TEXCOORD_%s, which %s lacks' % (material_index, tex_coord, where))
        if 'source' in texture:
            element(doc, 'images', texture['source'], 'a texture')
            images.add(texture['source'])
    return images


def count(doc, folder, bin_length, binary):
    check_asset(doc)
    parent = check_hierarchy(doc)
    roots = scene_roots(doc)
    if roots is None:
        return 'none'
    check_layout(doc, folder, bin_length, binary)
    for root in roots:
        if root in parent:
            raise Unreadable('scene.nodes names node %d, which is not a root' % root)
    meshes = vertices = triangles = 0
    materials, images, bones = set(), set(), set()
    stack = list(reversed(roots))
    while stack:
        node_index = stack.pop()
        node = doc['nodes'][node_index]
        stack.extend(reversed(node.get('children', [])))
        if 'mesh' not in node:
            continue
        mesh_index = node['mesh']
        mesh = element(doc, 'meshes', mesh_index, 'node %d' % node_index)
        primitives = mesh.get('primitives')
        if not isinstance(primitives, list) or not primitives:
            raise Unreadable('mesh %d has no primitives' % mesh_index)
        drawn = skinned = False
        for p, primitive in enumerate(primitives):
            where = 'mesh %d primitive %d' % (mesh_index, p)
            if not isinstance(primitive, dict):
                raise Unreadable('%s is not an object' % where)
            n_vertices = check_primitive(doc, primitive, where)
            if 'indices' in primitive:
                n = element(doc, 'accessors', primitive['indices'], where + ' indices')['count']
            else:
                n = n_vertices
            mode = primitive.get('mode', TRIANGLES)
            positioned = 'POSITION' in primitive['attributes']
            tris = primitive_triangles(mode, n) if positioned else 0
            others = primitive_points_and_lines(mode, n) if positioned else 0
            if tris == 0 and others == 0:
                continue
            drawn = True
            # Without NORMAL only triangles take flat normals, each corner a vertex.
            vertices += n_vertices if 'NORMAL' in primitive['attributes'] or tris == 0 else 3 * tris
            triangles += tris
            material = primitive.get('material')
            materials.add(material)
            if material is not None:
                images |= material_textures(doc, material, primitive, where)
            skinned |= 'JOINTS_0' in primitive['attributes'] and 'WEIGHTS_0' in primitive['attributes']
        if drawn:
            meshes += 1
        if 'skin' in node:
            skin = element(doc, 'skins', node['skin'], 'node %d' % node_index)
            joints = unique_indices(skin.get('joints'), 'nodes', doc, 'skin %d joints' % node['skin'])
            if drawn and skinned:
                bones.update(joints)
    if meshes == 0:
        return 'none'
    return '%d %d %d %d %d %d' % (meshes, vertices, triangles, len(materials), len(images), len(bones))


def count_file(path):
    try:
        doc, bin_length, binary = read_asset(path)
        return count(doc, os.path.dirname(path), bin_length, binary), None
    except Unreadable as why:
        return 'unreadable', str(why)
    except (TypeError, AttributeError, KeyError) as error:  # a property of the wrong JSON type
        return 'unreadable', 'a property of the wrong type (%s)' % error


def table(root, why=False):
    lines = []
    for folder, _, files in os.walk(root):
        for name in files:
            if not name.lower().endswith(('.gltf', '.glb')):
                continue
            path = os.path.join(folder, name)
            result, reason = count_file(path)
            if why and reason:
                sys.stderr.write('%s: %s\n' % (os.path.relpath(path, root), reason))
            lines.append('%s %s' % (os.path.relpath(path, root), result))
    return '\n'.join(sorted(lines)) + '\n'


def main():
    if len(sys.argv) == 2:
        sys.stdout.write(table(sys.argv[1]))
        return 0
    if len(sys.argv) == 3 and sys.argv[2] == '--why':
        sys.stdout.write(table(sys.argv[1], why=True))
        return 0
    if len(sys.argv) == 4 and sys.argv[2] == '--check':
        with open(sys.argv[3]) as f:
            committed = f.read()
        fresh = table(sys.argv[1])
        if committed != fresh:
            sys.stderr.write('%s is not what %s counts now:\n%s' % (sys.argv[3], sys.argv[1], fresh))
            return 1
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == '__main__':
    sys.exit(main())
