#!/usr/bin/env python3
"""Counts what a glTF 2.0 model draws, read straight from its JSON and
accessors with no glTF library: the independent reading the model loader's
"Loading model" line is compared against.

    gltf_counts.py ROOT                 one line per .gltf/.glb under ROOT
    gltf_counts.py ROOT --check FILE    exit 1 when FILE differs from that

A line is "PATH MESHES VERTICES TRIANGLES MATERIALS TEXTURES BONES", PATH
relative to ROOT, or "PATH none" for a file with no triangles to draw, or
"PATH unreadable" for one whose JSON cannot be read. What counts:
  - the default scene ("scene", else scene 0; with no scenes every node that
    is nobody's child), its nodes depth first; a mesh of two nodes twice;
  - primitives in triangles (4), strips (5) or fans (6) only: a list of n
    indices (or positions, unindexed) gives n // 3 triangles, a strip or fan
    n - 2; a primitive with none is not drawn;
  - a mesh is drawn when one of its primitives is; vertices are the POSITION
    counts of the drawn primitives;
  - materials: the distinct materials of drawn primitives (no material is
    one material of its own); textures: the distinct images of their base
    colour, normal, metallic-roughness, occlusion and emissive textures;
  - bones: the distinct joint nodes of the skins of the nodes with a mesh.
"""
import json
import os
import struct
import sys


def load_json(path):
    with open(path, 'rb') as f:
        data = f.read()
    if data[:4] == b'glTF':
        length, kind = struct.unpack('<II', data[12:20])
        return json.loads(data[20:20 + length])
    return json.loads(data)


def count(doc):
    nodes = doc.get('nodes', [])
    scenes = doc.get('scenes', [])
    if scenes:
        roots = scenes[doc.get('scene', 0)].get('nodes', [])
    else:
        children = {c for n in nodes for c in n.get('children', [])}
        roots = [i for i in range(len(nodes)) if i not in children]
    accessors = doc.get('accessors', [])
    meshes = vertices = triangles = 0
    materials, images, bones = set(), set(), set()
    stack, seen = list(reversed(roots)), set()
    while stack:
        index = stack.pop()
        if index in seen:
            continue
        seen.add(index)
        node = nodes[index]
        if 'mesh' in node:
            if 'skin' in node:
                bones.update(doc['skins'][node['skin']]['joints'])
            drawn = False
            for primitive in doc['meshes'][node['mesh']]['primitives']:
                mode = primitive.get('mode', 4)
                if mode not in (4, 5, 6):
                    continue
                positions = accessors[primitive['attributes']['POSITION']]['count']
                n = accessors[primitive['indices']]['count'] if 'indices' in primitive else positions
                tris = n // 3 if mode == 4 else max(n - 2, 0)
                if tris == 0:
                    continue
                drawn = True
                vertices += positions
                triangles += tris
                materials.add(primitive.get('material', -1))
            meshes += drawn
        stack.extend(reversed(node.get('children', [])))
    for m in materials - {-1}:
        material = doc['materials'][m]
        pbr = material.get('pbrMetallicRoughness', {})
        for info in (pbr.get('baseColorTexture'), material.get('normalTexture'),
                     pbr.get('metallicRoughnessTexture'), material.get('occlusionTexture'),
                     material.get('emissiveTexture')):
            if info is not None and 'source' in doc['textures'][info['index']]:
                images.add(doc['textures'][info['index']]['source'])
    if meshes == 0:
        return 'none'
    return '%d %d %d %d %d %d' % (meshes, vertices, triangles, len(materials), len(images), len(bones))


def table(root):
    lines = []
    for folder, _, files in os.walk(root):
        for name in files:
            if not name.lower().endswith(('.gltf', '.glb')):
                continue
            path = os.path.join(folder, name)
            try:
                result = count(load_json(path))
            except (ValueError, KeyError, IndexError, TypeError, AttributeError):
                result = 'unreadable'
            lines.append('%s %s' % (os.path.relpath(path, root), result))
    return '\n'.join(sorted(lines)) + '\n'


def main():
    if len(sys.argv) == 2:
        sys.stdout.write(table(sys.argv[1]))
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
