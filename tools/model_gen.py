#!/usr/bin/env python3
"""Writes the generated models that the viewer's end-to-end test and the model
load benchmark use, with nothing but the standard library.

  model_gen.py cube OUT.glb [LEFT RIGHT TOP]
                                       a unit cube whose front face (+Z) shows
                                       LEFT on its left half and RIGHT on its
                                       right, its top face TOP and the others
                                       white (RRGGBB; red, blue and green by
                                       default)
  model_gen.py grid OUT.glb OUT.x [N]  a wavy grid of about N triangles
                                       (1,000,000 by default) with a base-colour
                                       and a normal texture, the same geometry
                                       as a binary DirectX .x file, and the two
                                       images as grid_base.png, grid_normal.png

The .x writer follows the binary token format of DirectX files: a 16-byte
header "xof 0303bin 0032", then data objects as tokens (name, braces, integer
and float lists, strings), with the standard templates left out (the reader
registers them).
"""
import array
import json
import math
import os
import struct
import sys
import zlib


# ---- PNG ----------------------------------------------------------------------
def png(width, height, pixel):
    """An RGB PNG; pixel(x, y) gives (r, g, b)."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # no filter
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(rows), 6)) + chunk(b"IEND", b""))


# ---- glTF binary (.glb) -------------------------------------------------------
class Glb:
    """Collects buffer views and accessors in one binary chunk."""

    def __init__(self):
        self.blob = bytearray()
        self.views = []
        self.accessors = []

    def view(self, data, target=None):
        while len(self.blob) % 4:
            self.blob.append(0)
        view = {"buffer": 0, "byteOffset": len(self.blob), "byteLength": len(data)}
        if target:
            view["target"] = target
        self.blob.extend(data)
        self.views.append(view)
        return len(self.views) - 1

    def accessor(self, values, kind, component, count, minmax=None, target=None):
        accessor = {"bufferView": self.view(values, target), "componentType": component,
                    "count": count, "type": kind}
        if minmax:
            accessor["min"], accessor["max"] = minmax
        self.accessors.append(accessor)
        return len(self.accessors) - 1

    def write(self, path, gltf):
        gltf["asset"] = {"version": "2.0", "generator": "Dravnix model_gen.py"}
        gltf["buffers"] = [{"byteLength": len(self.blob)}]
        gltf["bufferViews"] = self.views
        gltf["accessors"] = self.accessors
        text = json.dumps(gltf, separators=(",", ":")).encode()
        text += b" " * (-len(text) % 4)
        blob = bytes(self.blob) + b"\0" * (-len(self.blob) % 4)
        total = 12 + 8 + len(text) + 8 + len(blob)
        with open(path, "wb") as out:
            out.write(struct.pack("<4sII", b"glTF", 2, total))
            out.write(struct.pack("<I4s", len(text), b"JSON") + text)
            out.write(struct.pack("<I4s", len(blob), b"BIN\0") + blob)


FLOAT, UINT16, UINT32 = 5126, 5123, 5125
ARRAY_BUFFER, ELEMENT_ARRAY_BUFFER = 34962, 34963


def floats(values):
    return array.array("f", values).tobytes()


def bounds(positions):
    return ([min(positions[i::3]) for i in range(3)], [max(positions[i::3]) for i in range(3)])


def write_model(path, positions, normals, uvs, indices, images, tangents=None):
    """One mesh with one primitive on one node; images[0] is the base colour,
    images[1] (if any) the normal texture."""
    glb = Glb()
    count = len(positions) // 3
    attributes = {
        "POSITION": glb.accessor(floats(positions), "VEC3", FLOAT, count, bounds(positions),
                                 ARRAY_BUFFER),
        "NORMAL": glb.accessor(floats(normals), "VEC3", FLOAT, count, None, ARRAY_BUFFER),
        "TEXCOORD_0": glb.accessor(floats(uvs), "VEC2", FLOAT, count, None, ARRAY_BUFFER),
    }
    if tangents:
        attributes["TANGENT"] = glb.accessor(floats(tangents), "VEC4", FLOAT, count, None,
                                             ARRAY_BUFFER)
    wide = count > 65535
    index_bytes = array.array("I" if wide else "H", indices).tobytes()
    index_accessor = glb.accessor(index_bytes, "SCALAR", UINT32 if wide else UINT16,
                                  len(indices), None, ELEMENT_ARRAY_BUFFER)
    image_records = [{"bufferView": glb.view(data), "mimeType": "image/png"} for data in images]
    material = {"pbrMetallicRoughness": {"baseColorTexture": {"index": 0},
                                         "metallicFactor": 0.0, "roughnessFactor": 1.0}}
    if len(images) > 1:
        material["normalTexture"] = {"index": 1}
    glb.write(path, {
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": [{"mesh": 0, "name": "model"}],
        "meshes": [{"primitives": [{"attributes": attributes, "indices": index_accessor,
                                    "material": 0}]}],
        "materials": [material],
        "samplers": [{"magFilter": 9728, "minFilter": 9728}],  # nearest: crisp colour halves
        "textures": [{"source": i, "sampler": 0} for i in range(len(images))],
        "images": image_records,
    })


# ---- the viewer's cube --------------------------------------------------------
def cube(path, left="ff0000", right="0000ff", top="00ff00"):
    """The front face (+Z, where glTF models face) shows LEFT on its left half
    and RIGHT on its right, the top face TOP, the other four white: a picture
    of it tells the front from the back, up from down and left from right."""
    # Each face: (normal, u axis, v axis, texture columns); four corners with
    # their own UVs. The texture is four columns of colour.
    front, upper, other = (0.01, 0.49), (0.51, 0.74), (0.76, 0.99)
    faces = [((0, 0, 1), (1, 0, 0), (0, 1, 0), front), ((0, 0, -1), (-1, 0, 0), (0, 1, 0), other),
             ((1, 0, 0), (0, 0, -1), (0, 1, 0), other), ((-1, 0, 0), (0, 0, 1), (0, 1, 0), other),
             ((0, 1, 0), (1, 0, 0), (0, 0, -1), upper), ((0, -1, 0), (1, 0, 0), (0, 0, 1), other)]
    positions, normals, uvs, indices = [], [], [], []
    for n, u, v, (u0, u1) in faces:
        base = len(positions) // 3
        for su, sv in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
            positions += [0.5 * (n[i] + su * u[i] + sv * v[i]) for i in range(3)]
            normals += n
            uvs += [u0 if su < 0 else u1, (1 - sv) / 2]  # glTF: v grows downwards in the image
        indices += [base, base + 1, base + 2, base, base + 2, base + 3]
    colours = [tuple(bytes.fromhex(c)) for c in (left, right, top, "ffffff")]
    image = png(16, 16, lambda x, y: colours[x // 4])
    write_model(path, positions, normals, uvs, indices, [image])


# ---- the benchmark's grid -----------------------------------------------------
def grid_geometry(triangles):
    side = max(2, int(math.sqrt(triangles / 2)) + 1)  # vertices per row
    step = 2.0 / (side - 1)
    positions, normals, uvs, tangents = (array.array("f") for _ in range(4))
    for row in range(side):
        z = -1.0 + row * step
        for column in range(side):
            x = -1.0 + column * step
            # A gentle wave so that the normals vary like a real surface's.
            y = 0.05 * math.sin(6.0 * x) * math.cos(6.0 * z)
            dx = 0.3 * math.cos(6.0 * x) * math.cos(6.0 * z)
            dz = -0.3 * math.sin(6.0 * x) * math.sin(6.0 * z)
            length = math.sqrt(dx * dx + 1.0 + dz * dz)
            positions.extend((x, y, z))
            normals.extend((-dx / length, 1.0 / length, -dz / length))
            uvs.extend((column / (side - 1), row / (side - 1)))
            t = math.sqrt(1.0 + dx * dx)
            tangents.extend((1.0 / t, dx / t, 0.0, 1.0))
    indices = array.array("I")
    for row in range(side - 1):
        first = row * side
        for column in range(side - 1):
            a = first + column
            b, c, d = a + 1, a + side, a + side + 1
            indices.extend((a, c, b, b, c, d))
    return positions, normals, uvs, tangents, indices


def x_name(text):
    data = text.encode()
    return struct.pack("<HI", 1, len(data)) + data


def x_string(text):
    data = text.encode()
    return struct.pack("<HI", 2, len(data)) + data + struct.pack("<H", 20)  # ends with ';'


def x_integers(values):
    values = array.array("I", values)
    return struct.pack("<HI", 6, len(values)) + values.tobytes()


def x_floats(values):
    values = array.array("f", values)
    return struct.pack("<HI", 7, len(values)) + values.tobytes()


OBRACE, CBRACE = struct.pack("<H", 10), struct.pack("<H", 11)


def x_object(template, name, *parts):
    return x_name(template) + (x_name(name) if name else b"") + OBRACE + b"".join(parts) + CBRACE


def x_faces(indices):
    """A face list: the count, then "3, a, b, c" per triangle."""
    faces = array.array("I", [3]) * (len(indices) // 3 * 4)
    for k in range(3):
        faces[k + 1::4] = indices[k::3]
    return x_integers(array.array("I", [len(indices) // 3]) + faces)


def write_x(path, positions, normals, uvs, indices, texture):
    count = len(positions) // 3
    faces = x_faces(indices)
    material = x_object("Material", "surface",
                        x_floats([1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0]),
                        x_object("TextureFilename", None, x_string(texture)))
    mesh = x_object(
        "Mesh", "grid",
        x_integers([count]), x_floats(positions), faces,
        x_object("MeshNormals", None, x_integers([count]), x_floats(normals), faces),
        x_object("MeshTextureCoords", None, x_integers([count]), x_floats(uvs)),
        x_object("MeshMaterialList", None,
                 x_integers(array.array("I", [1, len(indices) // 3]) +
                            array.array("I", [0]) * (len(indices) // 3)),
                 material))
    with open(path, "wb") as out:
        out.write(b"xof 0303bin 0032")
        out.write(mesh)


def grid(glb_path, x_path, triangles):
    positions, normals, uvs, tangents, indices = grid_geometry(triangles)
    base = png(256, 256, lambda x, y: (128 + (x * 127) // 255, 96 + (y * 96) // 255, 64))
    bumps = png(256, 256, lambda x, y: (128 + (x % 16) * 4, 128 + (y % 16) * 4, 255))
    write_model(glb_path, positions, normals, uvs, indices, [base, bumps], tangents)
    write_x(x_path, positions, normals, uvs, indices, "grid_base.png")
    # The two images again as files (the .x names the first; the benchmark
    # times making textures of both).
    for name, data in (("grid_base.png", base), ("grid_normal.png", bumps)):
        with open(os.path.join(os.path.dirname(x_path), name), "wb") as out:
            out.write(data)
    print("vertices %d\ntriangles %d" % (len(positions) // 3, len(indices) // 3))


def main(argv):
    if len(argv) in (3, 6) and argv[1] == "cube":
        cube(*argv[2:])
    elif len(argv) in (4, 5) and argv[1] == "grid":
        grid(argv[2], argv[3], int(argv[4]) if len(argv) == 5 else 1000000)
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
