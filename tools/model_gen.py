#!/usr/bin/env python3
"""Writes the generated models that the viewer's end-to-end test and the model
load benchmark use, with nothing but the standard library.

  model_gen.py cube OUT.glb [LEFT RIGHT TOP]
                                       a unit cube whose front face (+Z) shows
                                       LEFT on its left half and RIGHT on its
                                       right, its top face TOP and the others
                                       white (RRGGBB; red, blue and green by
                                       default)
  model_gen.py scene-cube OUT.glb      samples/Scene's model: that cube (its
                                       default colours) with clip "bob", which
                                       moves it up and down by 0.15 over 2 s
                                       (LINEAR) and ends where it starts
  model_gen.py grid OUT.glb OUT.x [N]  a wavy grid of about N triangles
                                       (1,000,000 by default) with a base-colour
                                       and a normal texture, the same geometry
                                       as a binary DirectX .x file, and the two
                                       images as grid_base.png, grid_normal.png
  model_gen.py anim-skin OUT.glb       a two-bone arm skinned to its joints: the
                                       rig above them non-uniformly scaled, the
                                       inverse bind matrices not identity, the
                                       skinned node's own transform (which glTF
                                       ignores) not identity, weights as
                                       normalized unsigned bytes; clip "bend"
                                       rotates both joints (LINEAR; the lower
                                       joint's keys as normalized shorts)
  model_gen.py anim-node OUT.glb       a box under a translated parent; clip
                                       "trs" animates its translation (STEP),
                                       rotation (LINEAR, with a key stored
                                       negated) and scale (CUBICSPLINE), each
                                       sampler over its own key times
  model_gen.py anim-morph OUT.glb      a 3 x 3 grid with two morph targets (one
                                       sparse, without buffer view) and default
                                       weights, drawn by an animated node (clip
                                       "wave", LINEAR weights) and by a node
                                       with weights of its own
  model_gen.py anim-instance OUT.glb   one box mesh drawn by an animated node
                                       (clip "spin", LINEAR) and by its child,
                                       under a parent given by a matrix
  model_gen.py anim-clips OUT.glb      a flat box seen face on, with two clips
                                       (LINEAR): "swing" turns it about a
                                       corner in the picture's plane (2 s),
                                       "slide" moves it sideways (1 s)
  model_gen.py anim-character OUT.glb  the animation benchmark's character: one
                                       skinned mesh of five tubes (a spine, two
                                       legs, two arms; 5,000 vertices, 9,750
                                       triangles, normals, a base colour) over
                                       a tree of 40 joints with 2 to 4
                                       influences per vertex; clip "move", 2 s,
                                       rotates every joint (LINEAR) and ends
                                       where it starts, so it loops smoothly

  model_gen.py signpost OUT.x [mirrored]
                                       a text DirectX .x file that no mirror maps
                                       onto itself: a white post along +Y, a red
                                       arm from its top along +X and a blue foot
                                       from its base along +Z (left-handed, as
                                       .x files are), in a frame turned 30
                                       degrees about +Y and moved off the origin;
                                       "mirrored": the same mesh mirrored in X
                                       (the arm along -X), its faces turned so
                                       that they still face out

  model_gen.py materials OUT.glb       one quad per material feature in a row
                                       seen from +Z: opaque white, MASK blue
                                       below its cutoff, MASK yellow above it,
                                       BLEND red half over the white, a
                                       double-sided cyan and a single-sided
                                       magenta quad turned away, a black
                                       quad with a green emissive factor, and
                                       a BLEND red quad listed before the BLEND
                                       blue one it covers

  model_gen.py lit-floor OUT.glb       a white rough floor of 18,432 triangles
                                       lit by the file's own lights alone
                                       (KHR_lights_punctual on nodes): two
                                       point lights with a range, one white,
                                       one red, and a tilted spot light
  model_gen.py surfaces OUT.glb        one quad per metallic-roughness feature
                                       in a row facing up (+Y): plain, a normal
                                       texture tilting 60 degrees towards +X
                                       (scale 1, then 0), a smooth metal, the
                                       metal made a rough dielectric by its
                                       texture, an occlusion texture read
                                       with mirrored TEXCOORD_1, an emissive
                                       texture green | blue

  model_gen.py scene-set FOLDER        the scene benchmark's 20 small models
                                       (scene_NN_NAME.glb), each about one unit
                                       across with its own mix of materials:
                                       OPAQUE, MASK and BLEND, textured (nearest,
                                       linear, mipmapped; repeated, clamped,
                                       mirrored) or not, double-sided, emissive;
                                       three skinned, one morphed and one moved
                                       by its nodes, each with a looping 2 s
                                       clip; prints "FILE TRIANGLES ANIMATION
                                       MATERIALS" per model

Every file is the same bytes on every run.

The grid's .x writer follows the binary token format of DirectX files: a
16-byte header "xof 0303bin 0032", then data objects as tokens (name, braces,
integer and float lists, strings), with the standard templates left out (the
reader registers them). The signpost is written in the text format: header
"xof 0303txt 0032", members separated by ';' and array elements by ','.
"""
import array
import json
import math
import os
import struct
import sys
import zlib


# ---- PNG ----------------------------------------------------------------------
def png(width, height, pixel, alpha=False):
    """An RGB PNG; pixel(x, y) gives (r, g, b), or (r, g, b, a) with alpha."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # no filter
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)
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

    def accessor(self, values, kind, component, count, minmax=None, target=None,
                 normalized=False):
        """values None: no buffer view (the accessor reads zeros)."""
        accessor = {"componentType": component, "count": count, "type": kind}
        if values is not None:
            accessor = dict(bufferView=self.view(values, target), **accessor)
        if normalized:
            accessor["normalized"] = True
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


BYTE, UBYTE, SHORT, FLOAT, UINT16, UINT32 = 5120, 5121, 5122, 5126, 5123, 5125
ARRAY_BUFFER, ELEMENT_ARRAY_BUFFER = 34962, 34963


def floats(values):
    return array.array("f", values).tobytes()


def bounds(positions):
    return ([min(positions[i::3]) for i in range(3)], [max(positions[i::3]) for i in range(3)])


def write_model(path, positions, normals, uvs, indices, images, tangents=None, animate=None, factor=None):
    """One mesh with one primitive on one node; images[0] is the base colour,
    images[1] (if any) the normal texture; factor, if given, the base colour
    factor (RGBA). animate(glb), if given, adds its
    key accessors after everything else and returns the "animations" list
    (the node is 0); without it the file holds no animations."""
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
    if factor:
        material["pbrMetallicRoughness"]["baseColorFactor"] = factor
    gltf = {
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": [{"mesh": 0, "name": "model"}],
        "meshes": [{"primitives": [{"attributes": attributes, "indices": index_accessor,
                                    "material": 0}]}],
        "materials": [material],
        "samplers": [{"magFilter": 9728, "minFilter": 9728}],  # nearest: crisp colour halves
        "textures": [{"source": i, "sampler": 0} for i in range(len(images))],
        "images": image_records,
    }
    if animate:
        gltf["animations"] = animate(glb)
    glb.write(path, gltf)


# ---- the viewer's cube --------------------------------------------------------
def cube(path, left="ff0000", right="0000ff", top="00ff00", animate=None):
    """The front face (+Z, where glTF models face) shows LEFT on its left half
    and RIGHT on its right, the top face TOP, the other four white: a picture
    of it tells the front from the back, up from down and left from right.
    animate: as for write_model."""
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
    write_model(path, positions, normals, uvs, indices, [image], animate=animate)


def colour_check(path):
    """The viewer's cube with a texture of red (255, 0, 0) on the left of its
    front and grey (128, 128, 128) on the right, under a base colour factor
    of 0.5: drawn as glTF means, the red gives 0.5 and the grey 0.5 x 0.216
    (128 decoded from sRGB), each encoded to sRGB again (188 and 92); drawn
    in stored values, 128 and 64."""
    front = (0.01, 0.49)
    n, u, v = (0, 0, 1), (1, 0, 0), (0, 1, 0)
    positions, normals, uvs = [], [], []
    for su, sv in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
        positions += [0.5 * (n[i] + su * u[i] + sv * v[i]) for i in range(3)]
        normals += n
        uvs += [front[0] if su < 0 else front[1], (1 - sv) / 2]
    image = png(16, 16, lambda x, y: (255, 0, 0) if x < 4 else (128, 128, 128))
    write_model(path, positions, normals, uvs, [0, 1, 2, 0, 2, 3], [image], factor=[0.5, 0.5, 0.5, 1.0])


def scene_cube(path):
    """The cube of samples/Scene: the viewer's cube with clip "bob", which
    moves it up and down by 0.15 (a sine sampled every 0.25 s, LINEAR) over
    2 s, ending where it starts so that it loops without a jump."""
    def bob(glb):
        times = [0.25 * i for i in range(9)]
        # i % 8: the last key is the first one exactly; + 0.0 makes -0.0 plain 0.
        heights = [round(0.15 * math.sin(math.pi * (i % 8) / 4), 6) + 0.0 for i in range(9)]
        keys = sum(([0.0, y, 0.0] for y in heights), [])
        return [{"name": "bob",
                 "samplers": [{"input": key_times(glb, times), "interpolation": "LINEAR",
                               "output": key_values(glb, keys, "VEC3")}],
                 "channels": [{"sampler": 0, "target": {"node": 0, "path": "translation"}}]}]
    cube(path, animate=bob)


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


# ---- an .x model that shows a mirror -------------------------------------------
def signpost(path, mirrored=False):
    """Three boxes, each face its own four corners with its normal, listed
    clockwise seen from outside (the front of a face in the left-handed
    coordinates of .x files), one material per box, under a frame whose
    matrix (row vectors: a point is p * M) turns them 30 degrees about +Y and
    moves them by (0.5, -1, 0.25). Numbers are written with a decimal point:
    a reader may take "2" for an integer where the format wants a float."""
    boxes = [((-0.15, 0.0, -0.15), (0.15, 2.0, 0.15)),  # the post, white
             ((0.15, 1.6, -0.1), (1.2, 1.9, 0.1)),      # the arm along +X, red
             ((-0.1, 0.0, 0.15), (0.1, 0.2, 0.8))]      # the foot along +Z, blue
    # Corner i of a box: +X when i & 4, +Y when i & 2, +Z when i & 1.
    faces = [((0, 2, 6, 4), (0, 0, -1)), ((1, 5, 7, 3), (0, 0, 1)), ((0, 4, 5, 1), (0, -1, 0)),
             ((2, 3, 7, 6), (0, 1, 0)), ((0, 1, 3, 2), (-1, 0, 0)), ((4, 6, 7, 5), (1, 0, 0))]
    vertices, normals, triangles, materials = [], [], [], []
    for b, (low, high) in enumerate(boxes):
        corner = [(high[0] if i & 4 else low[0], high[1] if i & 2 else low[1],
                   high[2] if i & 1 else low[2]) for i in range(8)]
        for quad, normal in faces:
            base = len(vertices)
            vertices += [corner[i] for i in quad]
            normals += [normal] * 4
            triangles += [(base, base + 1, base + 2), (base, base + 2, base + 3)]
            materials += [b, b]
    if mirrored:
        vertices = [(-x, y, z) for x, y, z in vertices]
        normals = [(-x, y, z) for x, y, z in normals]
        triangles = [(a, c, b) for a, b, c in triangles]
    angle = math.radians(30.0)
    c, s = math.cos(angle), math.sin(angle)
    frame = [c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0.5, -1.0, 0.25, 1]

    def vectors(items):
        return ",\n".join("  %f;%f;%f;" % v for v in items) + ";\n"

    def face_list(items):
        return ",\n".join("  3;%d,%d,%d;" % t for t in items) + ";\n"

    colours = [(1, 1, 1), (1, 0, 0), (0, 0, 1)]
    with open(path, "w") as out:
        out.write("xof 0303txt 0032\n\nFrame Signpost {\n FrameTransformMatrix {\n  ")
        out.write(",".join("%f" % v for v in frame) + ";;\n }\n\n Mesh signpost {\n")
        out.write("  %d;\n%s  %d;\n%s" % (len(vertices), vectors(vertices), len(triangles),
                                          face_list(triangles)))
        out.write("  MeshNormals {\n  %d;\n%s  %d;\n%s  }\n" % (len(normals), vectors(normals),
                                                              len(triangles), face_list(triangles)))
        out.write("  MeshMaterialList {\n  %d;\n  %d;\n  %s;\n" % (
            len(colours), len(materials), ",".join(str(m) for m in materials)))
        for r, g, b in colours:
            out.write("  Material {\n   %f;%f;%f;1.0;;\n   0.0;\n   0.0;0.0;0.0;;\n   0.0;0.0;0.0;;\n  }\n" % (r, g, b))
        out.write("  }\n }\n}\n")


# ---- animated test files (for tools/gltf_pose.py and the engine's animation) ----
def quaternion(axis, degrees):
    """XYZW, a rotation by `degrees` about `axis`."""
    half = math.radians(degrees) / 2
    length = math.sqrt(sum(a * a for a in axis))
    return [a / length * math.sin(half) for a in axis] + [math.cos(half)]


def trs_rows(t, q, s):
    """T * R * S as 16 numbers, row by row (glTF's formula for node transforms)."""
    x, y, z, w = q
    return [s[0] * (1 - 2 * (y * y + z * z)), s[1] * 2 * (x * y - z * w), s[2] * 2 * (x * z + y * w), t[0],
            s[0] * 2 * (x * y + z * w), s[1] * (1 - 2 * (x * x + z * z)), s[2] * 2 * (y * z - x * w), t[1],
            s[0] * 2 * (x * z - y * w), s[1] * 2 * (y * z + x * w), s[2] * (1 - 2 * (x * x + y * y)), t[2],
            0.0, 0.0, 0.0, 1.0]


def affine_inverse(m):
    """The inverse of a row-major affine 4 x 4 matrix."""
    a, b, c, tx, d, e, f, ty, g, h, i, tz = m[:12]
    det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g)
    r = [(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det,
         (f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det,
         (d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det]
    t = [-(r[3 * k] * tx + r[3 * k + 1] * ty + r[3 * k + 2] * tz) for k in range(3)]
    return r[0:3] + [t[0]] + r[3:6] + [t[1]] + r[6:9] + [t[2]] + [0.0, 0.0, 0.0, 1.0]


def columns(m):
    """A row-major matrix in glTF's column-major order."""
    return [m[4 * r + c] for c in range(4) for r in range(4)]


def box(low, high):
    """Eight corners and twelve counter-clockwise outward triangles."""
    positions = []
    for k in range(8):
        positions += [(low, high)[k >> axis & 1][axis] for axis in range(3)]
    indices = []
    for axis in range(3):
        u, v = 1 << (axis + 1) % 3, 1 << (axis + 2) % 3
        for side in (0, 1 << axis):
            quad = [side, side + u, side + u + v, side + v]  # counter-clockwise about +axis
            if not side:
                quad.reverse()
            indices += [quad[0], quad[1], quad[2], quad[0], quad[2], quad[3]]
    return positions, indices


def position_accessor(glb, positions):
    return glb.accessor(floats(positions), "VEC3", FLOAT, len(positions) // 3, bounds(positions),
                        ARRAY_BUFFER)


def index_accessor(glb, indices):
    return glb.accessor(array.array("H", indices).tobytes(), "SCALAR", UINT16, len(indices), None,
                        ELEMENT_ARRAY_BUFFER)


def key_times(glb, times):
    return glb.accessor(floats(times), "SCALAR", FLOAT, len(times), ([min(times)], [max(times)]))


def key_values(glb, values, kind):
    width = {"SCALAR": 1, "VEC3": 3, "VEC4": 4}[kind]
    return glb.accessor(floats(values), kind, FLOAT, len(values) // width)


def anim_skin(path):
    glb = Glb()
    rings = [0.0, 0.5, 1.0, 1.5, 2.0]  # a square tube along +X, 0.4 thick, at y = 0.5
    lower_share = [0, 64, 127, 215, 255]  # joint 1's weight in 255ths; joint 0 has the rest
    positions, joints, weights, indices = [], [], [], []
    for x, share in zip(rings, lower_share):
        for y, z in ((-0.2, -0.2), (0.2, -0.2), (0.2, 0.2), (-0.2, 0.2)):
            positions += [x, 0.5 + y, z]
            joints += [0, 1 if share else 0, 0, 0]  # an unused slot names joint 0
            weights += [255 - share, share, 0, 0]
    for ring in range(len(rings) - 1):
        for k in range(4):
            a, b = 4 * ring + k, 4 * ring + (k + 1) % 4
            indices += [a, b, b + 4, a, b + 4, a + 4]
    # Where the joints were when the tube was bound: the bind poses' inverses
    # are the inverse bind matrices (a translation, and a translation with a
    # rotation).
    binds = [trs_rows((0, 0.5, 0), quaternion((0, 0, 1), 0), (1, 1, 1)),
             trs_rows((1, 0.5, 0), quaternion((0, 0, 1), 30), (1, 1, 1))]
    inverse_binds = floats([v for bind in binds for v in columns(affine_inverse(bind))])
    attributes = {
        "POSITION": position_accessor(glb, positions),
        "JOINTS_0": glb.accessor(bytes(joints), "VEC4", UBYTE, len(joints) // 4, None, ARRAY_BUFFER),
        "WEIGHTS_0": glb.accessor(bytes(weights), "VEC4", UBYTE, len(weights) // 4, None,
                                  ARRAY_BUFFER, normalized=True),
    }
    mesh_indices = index_accessor(glb, indices)
    ibm = glb.accessor(inverse_binds, "MAT4", FLOAT, len(binds))
    upper_keys = [quaternion((0, 0, 1), a) for a in (0, 45, 20)]
    lower_keys = [quaternion((0, 0, 1), a) for a in (30, 90, 135)]
    lower_shorts = array.array("h", [round(c * 32767) for q in lower_keys for c in q]).tobytes()
    samplers = [
        {"input": key_times(glb, [0.0, 1.0, 2.0]), "interpolation": "LINEAR",
         "output": key_values(glb, sum(upper_keys, []), "VEC4")},
        {"input": key_times(glb, [0.0, 0.5, 2.0]), "interpolation": "LINEAR",
         "output": glb.accessor(lower_shorts, "VEC4", SHORT, 3, normalized=True)},
    ]
    glb.write(path, {
        "scene": 0,
        "scenes": [{"nodes": [0, 3]}],
        "nodes": [
            {"name": "rig", "translation": [0.0, 1.0, 0.0], "scale": [1.5, 1.0, 0.5], "children": [1]},
            {"name": "upper", "translation": [0.0, 0.5, 0.0], "children": [2]},
            {"name": "lower", "translation": [1.0, 0.0, 0.0], "rotation": quaternion((0, 0, 1), 30)},
            {"name": "arm", "mesh": 0, "skin": 0, "translation": [5.0, 0.0, -2.0],
             "rotation": quaternion((1, 0, 0), 90), "scale": [3.0, 3.0, 3.0]},
        ],
        "meshes": [{"primitives": [{"attributes": attributes, "indices": mesh_indices}]}],
        "skins": [{"joints": [1, 2], "inverseBindMatrices": ibm, "skeleton": 1}],
        "animations": [{"name": "bend", "samplers": samplers, "channels": [
            {"sampler": 0, "target": {"node": 1, "path": "rotation"}},
            {"sampler": 1, "target": {"node": 2, "path": "rotation"}}]}],
    })


def anim_node(path):
    glb = Glb()
    positions, indices = box((0.0, 0.0, 0.0), (1.0, 0.5, 0.25))
    mesh = {"primitives": [{"attributes": {"POSITION": position_accessor(glb, positions)},
                            "indices": index_accessor(glb, indices)}]}
    translations = [0, 0, 0, 1, 0, 0, 1, 2, 0]
    # The last key is the 180-degree turn stored negated: the shorter way from
    # the 90-degree key is on to 180, not back through 0.
    rotations = quaternion((0, 1, 0), 0) + quaternion((0, 1, 0), 90) + [0.0, -1.0, 0.0, 0.0]
    scales = [0, 0, 0, 1, 1, 1, 2, 0, -1,  # (in-tangent, value, out-tangent) per key
              1, 1, 1, 2, 1, 0.5, 0, 0.5, 0,
              -1, 0, 0, 1.5, 1.5, 1.5, 0, 0, 0]
    samplers = [
        {"input": key_times(glb, [0.25, 0.75, 1.5]), "interpolation": "STEP",
         "output": key_values(glb, translations, "VEC3")},
        {"input": key_times(glb, [0.0, 1.0, 2.0]), "interpolation": "LINEAR",
         "output": key_values(glb, rotations, "VEC4")},
        {"input": key_times(glb, [0.5, 1.0, 2.5]), "interpolation": "CUBICSPLINE",
         "output": key_values(glb, scales, "VEC3")},
    ]
    glb.write(path, {
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": [
            {"name": "base", "translation": [0.0, -1.0, 0.0], "rotation": quaternion((1, 0, 0), -30),
             "children": [1]},
            {"name": "mover", "mesh": 0, "translation": [0.5, 0.0, 0.0],
             "rotation": quaternion((0, 0, 1), 10), "scale": [1.0, 2.0, 1.0]},
        ],
        "meshes": [mesh],
        "animations": [{"name": "trs", "samplers": samplers, "channels": [
            {"sampler": 0, "target": {"node": 1, "path": "translation"}},
            {"sampler": 1, "target": {"node": 1, "path": "rotation"}},
            {"sampler": 2, "target": {"node": 1, "path": "scale"}}]}],
    })


def anim_morph(path):
    glb = Glb()
    positions, indices = [], []
    for row in range(3):
        for column in range(3):
            positions += [0.5 * column, 0.5 * row, 0.0]
    for row in range(2):
        for column in range(2):
            a = 3 * row + column
            indices += [a, a + 1, a + 4, a, a + 4, a + 3]
    lift = [v for i in range(9) for v in (0.05 * i, 0.0, 0.1 * i + (1.0 if i == 4 else 0.0))]
    # The second target: zeros but for vertices 0 and 8, given sparsely.
    moved, replacements = [0, 8], [0.0, 0.0, 0.5, 0.25, -0.25, -0.5]
    corners = [0.0] * 27
    for k, i in enumerate(moved):
        corners[3 * i:3 * i + 3] = replacements[3 * k:3 * k + 3]
    sparse = glb.accessor(None, "VEC3", FLOAT, 9, bounds(corners))
    glb.accessors[sparse]["sparse"] = {
        "count": len(moved),
        "indices": {"bufferView": glb.view(bytes(moved)), "componentType": UBYTE},
        "values": {"bufferView": glb.view(floats(replacements))}}
    primitive = {"attributes": {"POSITION": position_accessor(glb, positions)},
                 "indices": index_accessor(glb, indices),
                 "targets": [{"POSITION": glb.accessor(floats(lift), "VEC3", FLOAT, 9, bounds(lift),
                                                       ARRAY_BUFFER)},
                             {"POSITION": sparse}]}
    samplers = [{"input": key_times(glb, [0.0, 1.0, 2.0]), "interpolation": "LINEAR",
                 "output": key_values(glb, [0.0, 0.0, 1.0, 0.5, 0.5, 1.0], "SCALAR")}]
    glb.write(path, {
        "scene": 0,
        "scenes": [{"nodes": [0, 1]}],
        "nodes": [{"name": "morph", "mesh": 0},
                  {"name": "still", "mesh": 0, "weights": [1.0, 0.0], "translation": [2.0, 0.0, 0.0]}],
        "meshes": [{"primitives": [primitive], "weights": [0.25, 0.5]}],
        "animations": [{"name": "wave", "samplers": samplers, "channels": [
            {"sampler": 0, "target": {"node": 0, "path": "weights"}}]}],
    })


def anim_instance(path):
    glb = Glb()
    positions, indices = box((-0.5, -0.25, 0.0), (0.5, 0.25, 0.5))
    mesh = {"primitives": [{"attributes": {"POSITION": position_accessor(glb, positions)},
                            "indices": index_accessor(glb, indices)}]}
    frame = trs_rows((0.0, 0.0, -3.0), quaternion((1, 0, 0), 20), (2.0, 2.0, 2.0))
    samplers = [
        {"input": key_times(glb, [0.0, 1.0, 2.0]), "interpolation": "LINEAR",
         "output": key_values(glb, sum((quaternion((0, 0, 1), a) for a in (0, 90, 180)), []), "VEC4")},
        {"input": key_times(glb, [0.0, 2.0]), "interpolation": "LINEAR",
         "output": key_values(glb, [0, 0, 0, 1, 1, 0], "VEC3")},
    ]
    glb.write(path, {
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": [
            {"name": "frame", "matrix": columns(frame), "children": [1]},
            {"name": "spinner", "mesh": 0, "children": [2]},
            {"name": "satellite", "mesh": 0, "translation": [2.0, 0.0, 0.0], "scale": [0.5, 0.5, 0.5]},
        ],
        "meshes": [mesh],
        "animations": [{"name": "spin", "samplers": samplers, "channels": [
            {"sampler": 0, "target": {"node": 1, "path": "rotation"}},
            {"sampler": 1, "target": {"node": 1, "path": "translation"}}]}],
    })


def anim_clips(path):
    glb = Glb()
    positions, indices = box((0.0, 0.0, 0.0), (1.0, 0.5, 0.25))
    mesh = {"primitives": [{"attributes": {"POSITION": position_accessor(glb, positions)},
                            "indices": index_accessor(glb, indices)}]}
    # Both clips end where they start, so that looping shows no jump.
    swing = sum((quaternion((0, 0, 1), a) for a in (0, 60, 0)), [])
    slide = [0.0, 0.0, 0.0, 0.5, 0.0, 0.0, 0.0, 0.0, 0.0]
    glb.write(path, {
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": [{"name": "box", "mesh": 0}],
        "meshes": [mesh],
        "animations": [
            {"name": "swing", "samplers": [
                {"input": key_times(glb, [0.0, 1.0, 2.0]), "interpolation": "LINEAR",
                 "output": key_values(glb, swing, "VEC4")}],
             "channels": [{"sampler": 0, "target": {"node": 0, "path": "rotation"}}]},
            {"name": "slide", "samplers": [
                {"input": key_times(glb, [0.0, 0.5, 1.0]), "interpolation": "LINEAR",
                 "output": key_values(glb, slide, "VEC3")}],
             "channels": [{"sampler": 0, "target": {"node": 0, "path": "translation"}}]},
        ],
    })


def materials(path):
    """One quad per material feature, each its own colour, in a row seen from +Z."""
    glb = Glb()

    def quad(x, y, z, size, facing_back=False):
        h = size / 2
        corners = [(x - h, y - h, z), (x + h, y - h, z), (x + h, y + h, z), (x - h, y + h, z)]
        positions = [c for corner in corners for c in corner]
        nz = -1.0 if facing_back else 1.0
        normals = [0.0, 0.0, nz] * 4
        indices = [0, 2, 1, 0, 3, 2] if facing_back else [0, 1, 2, 0, 2, 3]
        return {"attributes": {"POSITION": position_accessor(glb, positions),
                               "NORMAL": glb.accessor(floats(normals), "VEC3", FLOAT, 4, None, ARRAY_BUFFER)},
                "indices": index_accessor(glb, indices)}

    def pbr(rgba, **more):
        material = {"pbrMetallicRoughness": {"baseColorFactor": rgba, "metallicFactor": 0.0}}
        material.update(more)
        return material

    mats = [
        pbr([1.0, 1.0, 1.0, 1.0]),                                     # 0 opaque white, behind the blend
        pbr([0.0, 0.0, 1.0, 0.3], alphaMode="MASK", alphaCutoff=0.5),  # 1 blue, cut away
        pbr([1.0, 1.0, 0.0, 0.7], alphaMode="MASK", alphaCutoff=0.5),  # 2 yellow, kept
        pbr([1.0, 0.0, 0.0, 0.5], alphaMode="BLEND"),                  # 3 red, half over the white
        pbr([0.0, 1.0, 1.0, 1.0], doubleSided=True),                   # 4 cyan, its back seen
        pbr([1.0, 0.0, 1.0, 1.0]),                                     # 5 magenta, its back culled
        pbr([0.0, 0.0, 0.0, 1.0], emissiveFactor=[0.0, 1.0, 0.0]),     # 6 black, glowing green
        pbr([1.0, 0.0, 0.0, 0.5], alphaMode="BLEND"),                  # 7 red, near, listed first
        pbr([0.0, 0.0, 1.0, 0.5], alphaMode="BLEND"),                  # 8 blue, far, behind the red
    ]
    # The blended red quad lies in front of the white one. Of the two blended
    # quads below, the nearer red is listed first: drawn in the file's order
    # the far blue would be blended over it, far to near the red over the blue.
    prims = [
        dict(quad(-1.5, 0.0, 0.0, 0.8), material=0),
        dict(quad(-1.5, 0.0, 0.2, 0.5), material=3),
        dict(quad(-0.5, 0.0, 0.0, 0.6), material=1),
        dict(quad(0.25, 0.0, 0.0, 0.6), material=2),
        dict(quad(1.0, 0.0, 0.0, 0.6, facing_back=True), material=4),
        dict(quad(1.75, 0.0, 0.0, 0.6, facing_back=True), material=5),
        dict(quad(0.25, -0.9, 0.0, 0.6), material=6),
        dict(quad(-0.5, -0.9, 0.4, 0.6), material=7),
        dict(quad(-0.5, -0.9, 0.2, 0.4), material=8),
    ]
    glb.write(path, {
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": [{"name": "row", "mesh": 0}],
        "meshes": [{"primitives": prims}],
        "materials": mats,
    })


def surfaces(path):
    """One quad per metallic-roughness feature in a row along X, facing up (+Y), all grey
    (0.5) unless said: a plain rough dielectric; the same with a normal
    texture that tilts every normal 60 degrees towards +X, scale 1; the same
    texture at scale 0; a smooth metal (roughness 0.2); the same metal with a
    metallic-roughness texture that makes it a rough dielectric (blue 0,
    green 255); an occlusion texture black on its left half, read with
    TEXCOORD_1, which mirrors the quad's u (so the right half is dark); a black
    quad with emissive factor 1 and an emissive texture green on its left
    half, blue on its right."""
    glb = Glb()

    def quad(x, second_uv=False):
        corners = [(x - 0.4, 0.0, 0.4), (x + 0.4, 0.0, 0.4), (x + 0.4, 0.0, -0.4), (x - 0.4, 0.0, -0.4)]
        positions = [c for corner in corners for c in corner]
        uvs = [0.0, 1.0, 1.0, 1.0, 1.0, 0.0, 0.0, 0.0]
        attributes = {
            "POSITION": position_accessor(glb, positions),
            "NORMAL": glb.accessor(floats([0.0, 1.0, 0.0] * 4), "VEC3", FLOAT, 4, None, ARRAY_BUFFER),
            "TEXCOORD_0": glb.accessor(floats(uvs), "VEC2", FLOAT, 4, None, ARRAY_BUFFER),
        }
        if second_uv:
            mirrored = [1.0 - v if i % 2 == 0 else v for i, v in enumerate(uvs)]
            attributes["TEXCOORD_1"] = glb.accessor(floats(mirrored), "VEC2", FLOAT, 4, None, ARRAY_BUFFER)
        return {"attributes": attributes, "indices": index_accessor(glb, [0, 1, 2, 0, 2, 3])}

    tilt = (round(127.5 + 127.5 * math.sin(math.radians(60))), 128, round(127.5 + 127.5 * math.cos(math.radians(60))))
    images = [
        png(4, 4, lambda x, y: tilt),                                          # 0 normals tilted towards +u
        png(4, 4, lambda x, y: (0, 255, 0)),                                   # 1 rough dielectric
        png(4, 4, lambda x, y: (0, 0, 0) if x < 2 else (255, 255, 255)),       # 2 occlusion, left half
        png(4, 4, lambda x, y: (0, 255, 0) if x < 2 else (0, 0, 255)),         # 3 emitted green | blue
    ]

    def grey(**more):
        material = {"pbrMetallicRoughness": {"baseColorFactor": [0.5, 0.5, 0.5, 1.0], "metallicFactor": 0.0}}
        material.update(more)
        return material

    smooth_metal = {"baseColorFactor": [0.5, 0.5, 0.5, 1.0], "metallicFactor": 1.0, "roughnessFactor": 0.2}
    mats = [
        grey(),
        grey(normalTexture={"index": 0}),
        grey(normalTexture={"index": 0, "scale": 0.0}),
        {"pbrMetallicRoughness": dict(smooth_metal)},
        {"pbrMetallicRoughness": dict(smooth_metal, roughnessFactor=1.0, metallicRoughnessTexture={"index": 1})},
        grey(occlusionTexture={"index": 2, "texCoord": 1}),
        {"pbrMetallicRoughness": {"baseColorFactor": [0.0, 0.0, 0.0, 1.0], "metallicFactor": 0.0},
         "emissiveFactor": [1.0, 1.0, 1.0], "emissiveTexture": {"index": 3}},
    ]
    prims = [dict(quad(x, second_uv=(m == 5)), material=m) for m, x in enumerate([-3.0, -2.0, -1.0, 0.0, 1.0, 2.0, 3.0])]
    glb.write(path, {
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": [{"name": "row", "mesh": 0}],
        "meshes": [{"primitives": prims}],
        "materials": mats,
        "samplers": [{"magFilter": 9728, "minFilter": 9728}],  # nearest: crisp halves
        "textures": [{"source": i, "sampler": 0} for i in range(len(images))],
        "images": [{"bufferView": glb.view(data), "mimeType": "image/png"} for data in images],
    })


# ---- the animation benchmark's character --------------------------------------
def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def unit(a):
    length = math.sqrt(sum(c * c for c in a))
    return [c / length for c in a]


# Each chain: (name, start, direction, length, radius at start and end, the
# joint its first joint hangs from, swing axis, swing amplitude in degrees).
# Joints are numbered chain after chain; a chain's joints sit at the starts of
# its CHAIN_JOINTS equal segments.
CHAIN_JOINTS = 8
CHAINS = [
    ("spine", (0.0, 0.9, 0.0), (0, 1, 0), 0.95, 0.16, 0.10, None, (1, 0, 0), 5.0),
    ("leg_l", (0.12, 0.95, 0.0), (0, -1, 0), 0.92, 0.08, 0.05, 0, (1, 0, 0), 14.0),
    ("leg_r", (-0.12, 0.95, 0.0), (0, -1, 0), 0.92, 0.08, 0.05, 0, (1, 0, 0), 14.0),
    ("arm_l", (0.18, 1.55, 0.0), (1, 0, 0), 0.75, 0.06, 0.035, 5, (0, 0, 1), 12.0),
    ("arm_r", (-0.18, 1.55, 0.0), (-1, 0, 0), 0.75, 0.06, 0.035, 5, (0, 0, 1), 12.0),
]
CHARACTER_RINGS, CHARACTER_SIDES = 40, 25  # per tube: 5 x 40 x 25 = 5,000 vertices
CHARACTER_SECONDS, CHARACTER_KEYS = 2.0, 9


def tube(chain, first_joint, positions, normals, joints, weights, indices):
    """One chain's tube: rings along it, each vertex weighted to the joints
    whose segment middles lie within 1.6 segments of it (2 to 4 of them)."""
    _, start, direction, length, r0, r1, _, _, _ = chain
    direction = unit(direction)
    helper = (0, 0, 1) if abs(direction[2]) < 0.9 else (1, 0, 0)
    u = unit(cross(helper, direction))
    v = cross(direction, u)  # u x v = direction: (a, b, c) below faces outwards
    segment = length / CHAIN_JOINTS
    base = len(positions) // 3
    for ring in range(CHARACTER_RINGS):
        along = length * ring / (CHARACTER_RINGS - 1)
        radius = r0 + (r1 - r0) * along / length
        near = [(j, 1.0 - abs(along - (j + 0.5) * segment) / (1.6 * segment))
                for j in range(CHAIN_JOINTS)]
        near = sorted([(w, j) for j, w in near if w > 0], reverse=True)[:4]
        total = sum(w for w, _ in near)
        ring_joints = [first_joint + j for _, j in near] + [0] * (4 - len(near))  # unused: joint 0
        ring_weights = [w / total for w, _ in near] + [0.0] * (4 - len(near))
        for side in range(CHARACTER_SIDES):
            angle = 2 * math.pi * side / CHARACTER_SIDES
            normal = [math.cos(angle) * u[k] + math.sin(angle) * v[k] for k in range(3)]
            normals += normal
            positions += [start[k] + direction[k] * along + radius * normal[k] for k in range(3)]
            joints += ring_joints
            weights += ring_weights
    for ring in range(CHARACTER_RINGS - 1):
        for side in range(CHARACTER_SIDES):
            a = base + ring * CHARACTER_SIDES + side
            b = base + ring * CHARACTER_SIDES + (side + 1) % CHARACTER_SIDES
            indices += [a, b, a + CHARACTER_SIDES, b, b + CHARACTER_SIDES, a + CHARACTER_SIDES]


def anim_character(path):
    glb = Glb()
    positions, normals, joints, weights, indices = [], [], [], [], []
    places, parents = [], []  # per joint: where it rests in the model, its parent joint
    for c, chain in enumerate(CHAINS):
        first = c * CHAIN_JOINTS
        _, start, direction, length, _, _, parent, _, _ = chain
        direction = unit(direction)
        for k in range(CHAIN_JOINTS):
            places.append([start[i] + direction[i] * length * k / CHAIN_JOINTS for i in range(3)])
            parents.append(parent if k == 0 else first + k - 1)
        tube(chain, first, positions, normals, joints, weights, indices)
    count = len(positions) // 3
    children = [[j for j in range(len(parents)) if parents[j] == p] for p in range(len(parents))]
    nodes = []
    for j, place in enumerate(places):
        above = places[parents[j]] if parents[j] is not None else [0.0, 0.0, 0.0]
        node = {"name": "%s_%d" % (CHAINS[j // CHAIN_JOINTS][0], j % CHAIN_JOINTS),
                "translation": [place[i] - above[i] for i in range(3)]}
        if children[j]:
            node["children"] = children[j]
        nodes.append(node)
    nodes.append({"name": "body", "mesh": 0, "skin": 0})
    # The joints rest unrotated, so each inverse bind matrix undoes its place.
    inverse_binds = floats([value for place in places for value in
                            columns(affine_inverse(trs_rows(place, (0, 0, 0, 1), (1, 1, 1))))])
    attributes = {
        "POSITION": position_accessor(glb, positions),
        "NORMAL": glb.accessor(floats(normals), "VEC3", FLOAT, count, None, ARRAY_BUFFER),
        "JOINTS_0": glb.accessor(bytes(joints), "VEC4", UBYTE, count, None, ARRAY_BUFFER),
        "WEIGHTS_0": glb.accessor(floats(weights), "VEC4", FLOAT, count, None, ARRAY_BUFFER),
    }
    mesh_indices = index_accessor(glb, indices)
    ibm = glb.accessor(inverse_binds, "MAT4", FLOAT, len(places))
    # Every joint swings about its chain's axis, each a little later than the
    # one before it; a whole sine period, so the last key is the first.
    times = [CHARACTER_SECONDS * k / (CHARACTER_KEYS - 1) for k in range(CHARACTER_KEYS)]
    time_accessor = key_times(glb, times)
    samplers, channels = [], []
    for j in range(len(places)):
        chain = CHAINS[j // CHAIN_JOINTS]
        axis, amplitude = chain[7], chain[8]
        phase = 0.5 * (j % CHAIN_JOINTS) + (math.pi if chain[0].endswith("_r") else 0.0)
        keys = []
        for t in times:
            keys += quaternion(axis, amplitude * math.sin(2 * math.pi * t / CHARACTER_SECONDS + phase))
        keys[-4:] = keys[:4]  # exactly equal, not equal up to rounding
        samplers.append({"input": time_accessor, "interpolation": "LINEAR",
                         "output": key_values(glb, keys, "VEC4")})
        channels.append({"sampler": j, "target": {"node": j, "path": "rotation"}})
    glb.write(path, {
        "scene": 0,
        "scenes": [{"nodes": [0, len(places)]}],
        "nodes": nodes,
        "meshes": [{"primitives": [{"attributes": attributes, "indices": mesh_indices,
                                    "material": 0}]}],
        "materials": [{"pbrMetallicRoughness": {"baseColorFactor": [0.85, 0.55, 0.35, 1.0],
                                                "metallicFactor": 0.0, "roughnessFactor": 1.0}}],
        "skins": [{"joints": list(range(len(places))), "inverseBindMatrices": ibm, "skeleton": 0}],
        "animations": [{"name": "move", "samplers": samplers, "channels": channels}],
    })
    print("vertices %d\ntriangles %d\njoints %d" % (count, len(indices) // 3, len(places)))


# ---- the scene benchmark's set ------------------------------------------------
# Shapes are (positions, normals, uvs, indices) lists; every triangle is turned
# to face the way its corners' normals point (orient), and slivers of no area
# (a sphere's poles, a cone's tip) are dropped.
def orient(shape):
    positions, normals, uvs, indices = shape
    kept = []
    for t in range(0, len(indices), 3):
        a, b, c = indices[t:t + 3]
        pa, pb, pc = (positions[3 * i:3 * i + 3] for i in (a, b, c))
        face = cross([pb[k] - pa[k] for k in range(3)], [pc[k] - pa[k] for k in range(3)])
        if sum(f * f for f in face) < 1e-14:
            continue
        normal = [normals[3 * a + k] + normals[3 * b + k] + normals[3 * c + k] for k in range(3)]
        kept += [a, b, c] if sum(face[k] * normal[k] for k in range(3)) >= 0 else [a, c, b]
    return positions, normals, uvs, kept


def shape_box(low, high):
    """Six faces of four corners each, texture 0..1 on every face."""
    positions, normals, uvs, indices = [], [], [], []
    for axis in range(3):
        u_axis, v_axis = (axis + 1) % 3, (axis + 2) % 3
        for side in (low, high):
            base = len(positions) // 3
            for cu, cv in ((0, 0), (1, 0), (1, 1), (0, 1)):
                p = [0.0, 0.0, 0.0]
                p[axis] = side[axis]
                p[u_axis] = low[u_axis] + cu * (high[u_axis] - low[u_axis])
                p[v_axis] = low[v_axis] + cv * (high[v_axis] - low[v_axis])
                positions += p
                normals += [float(k == axis) * (1.0 if side is high else -1.0) for k in range(3)]
                uvs += [cu, 1 - cv]
            indices += [base, base + 1, base + 2, base, base + 2, base + 3]
    return orient((positions, normals, uvs, indices))


def shape_grid(rows, columns, place):
    """A (rows + 1) x (columns + 1) grid of vertices; place(u, v) gives the
    position and normal at u, v in 0..1."""
    positions, normals, uvs, indices = [], [], [], []
    for i in range(rows + 1):
        for j in range(columns + 1):
            p, n = place(j / columns, i / rows)
            positions += p
            normals += unit(n)
            uvs += [j / columns, i / rows]
    for i in range(rows):
        for j in range(columns):
            a = i * (columns + 1) + j
            indices += [a, a + 1, a + columns + 2, a, a + columns + 2, a + columns + 1]
    return orient((positions, normals, uvs, indices))


def shape_tube(r0, r1, y0, y1, sides, rings=1):
    """The side of a cylinder (or cone, r1 = 0) about +Y, from y0 to y1."""
    slope = (r0 - r1) / (y1 - y0)

    def place(u, v):
        a = 2 * math.pi * u
        r = r0 + (r1 - r0) * v
        return [r * math.cos(a), y0 + (y1 - y0) * v, r * math.sin(a)], [math.cos(a), slope, math.sin(a)]
    return shape_grid(rings, sides, place)


def shape_disc(radius, y, sides, up):
    """A cap: a fan about (0, y, 0), facing +Y (up) or -Y."""
    positions, normals, uvs = [0.0, y, 0.0], [0.0, 1.0 if up else -1.0, 0.0], [0.5, 0.5]
    indices = []
    for j in range(sides):
        a = 2 * math.pi * j / sides
        positions += [radius * math.cos(a), y, radius * math.sin(a)]
        normals += [0.0, 1.0 if up else -1.0, 0.0]
        uvs += [0.5 + 0.5 * math.cos(a), 0.5 + 0.5 * math.sin(a)]
        indices += [0, 1 + j, 1 + (j + 1) % sides]
    return orient((positions, normals, uvs, indices))


def shape_sphere(centre, radius, rings, sides):
    def place(u, v):
        a, b = 2 * math.pi * u, math.pi * v
        n = [math.sin(b) * math.cos(a), -math.cos(b), math.sin(b) * math.sin(a)]
        return [centre[k] + radius * n[k] for k in range(3)], n
    return shape_grid(rings, sides, place)


def shape_torus(major, minor, rings, sides, y=0.0):
    """About +Y, its middle circle of radius major at height y."""
    def place(u, v):
        a, b = 2 * math.pi * u, 2 * math.pi * v
        n = [math.cos(b) * math.cos(a), math.sin(b), math.cos(b) * math.sin(a)]
        return [major * math.cos(a) + minor * n[0], y + minor * n[1], major * math.sin(a) + minor * n[2]], n
    return shape_grid(sides, rings, place)


def shape_sheet(width, height, rows, columns, lift=0.0, turn=0.0):
    """A sheet facing +Z (before turning by `turn` degrees about +Y), from
    x = -width/2 to width/2 and y = lift to lift + height."""
    c, s = math.cos(math.radians(turn)), math.sin(math.radians(turn))

    def place(u, v):
        x = (u - 0.5) * width
        return [c * x, lift + v * height, -s * x], [s, 0.0, c]
    return shape_grid(rows, columns, place)


def moved(shape, offset=(0.0, 0.0, 0.0), scale=(1.0, 1.0, 1.0)):
    positions, normals, uvs, indices = shape
    placed = [positions[i] * scale[i % 3] + offset[i % 3] for i in range(len(positions))]
    return placed, normals, uvs, indices


def merged(*shapes):
    positions, normals, uvs, indices = [], [], [], []
    for p, n, t, i in shapes:
        base = len(positions) // 3
        positions += p
        normals += n
        uvs += t
        indices += [base + k for k in i]
    return positions, normals, uvs, indices


NEAREST, LINEAR, LINEAR_MIPMAP_LINEAR, NEAREST_MIPMAP_NEAREST = 9728, 9729, 9987, 9984
REPEAT, CLAMP, MIRROR = 10497, 33071, 33648


def checker(size, cells, one, two):
    return png(size, size, lambda x, y: one if (x * cells // size + y * cells // size) % 2 else two)


def stripes(size, one, two):
    return png(size, size, lambda x, y: one if (x // 4) % 2 else two)


def holes(size, colour):
    """Opaque colour with round holes (alpha 0) on a 4 x 4 pattern: for MASK."""
    def pixel(x, y):
        cx, cy = (x % (size // 4)) - size // 8, (y % (size // 4)) - size // 8
        return colour + ((0,) if cx * cx + cy * cy < (size // 12) ** 2 else (255,))
    return png(size, size, pixel, alpha=True)


def fade(size, colour):
    """Alpha falling from 255 at the top to 32 at the bottom: for BLEND."""
    return png(size, size, lambda x, y: colour + (255 - (223 * y) // (size - 1),), alpha=True)


class SceneModel:
    """One model of the scene set: meshes of primitives, their materials and
    textures, written as one .glb; `kinds` lists what each primitive's
    material is, for the set's summary."""

    def __init__(self):
        self.glb = Glb()
        self.materials, self.textures, self.images, self.samplers = [], [], [], []
        self.meshes, self.kinds = [], []
        self.triangles = 0

    def texture(self, image, mag=LINEAR, minify=LINEAR_MIPMAP_LINEAR, wrap=REPEAT):
        self.images.append({"bufferView": self.glb.view(image), "mimeType": "image/png"})
        self.samplers.append({"magFilter": mag, "minFilter": minify, "wrapS": wrap, "wrapT": wrap})
        self.textures.append({"source": len(self.images) - 1, "sampler": len(self.samplers) - 1})
        return len(self.textures) - 1

    def material(self, rgba=(1.0, 1.0, 1.0, 1.0), texture=None, alpha="OPAQUE", cutoff=None,
                 double=False, emissive=None):
        pbr = {"baseColorFactor": list(rgba), "metallicFactor": 0.0, "roughnessFactor": 1.0}
        if texture is not None:
            pbr["baseColorTexture"] = {"index": texture}
        material = {"pbrMetallicRoughness": pbr}
        if alpha != "OPAQUE":
            material["alphaMode"] = alpha
        if cutoff is not None:
            material["alphaCutoff"] = cutoff
        if double:
            material["doubleSided"] = True
        if emissive:
            material["emissiveFactor"] = list(emissive)
        self.materials.append(material)
        kind = alpha.lower() + (" textured" if texture is not None else "")
        return len(self.materials) - 1, kind

    def primitive(self, shape, material, more=None, targets=None, normals=True):
        positions, shape_normals, uvs, indices = shape
        count = len(positions) // 3
        attributes = {"POSITION": position_accessor(self.glb, positions)}
        if material[1].endswith("textured"):
            attributes["TEXCOORD_0"] = self.glb.accessor(floats(uvs), "VEC2", FLOAT, count, None, ARRAY_BUFFER)
        if normals:
            attributes["NORMAL"] = self.glb.accessor(floats(shape_normals), "VEC3", FLOAT, count, None,
                                                     ARRAY_BUFFER)
        attributes.update(more or {})
        primitive = {"attributes": attributes, "indices": index_accessor(self.glb, indices),
                     "material": material[0]}
        if targets:
            primitive["targets"] = targets
        self.kinds.append(material[1])
        self.triangles += len(indices) // 3
        return primitive

    def mesh(self, *primitives):
        self.meshes.append({"primitives": list(primitives)})
        return len(self.meshes) - 1

    def write(self, path, nodes, roots, **more):
        gltf = {"scene": 0, "scenes": [{"nodes": roots}], "nodes": nodes, "meshes": self.meshes,
                "materials": self.materials}
        if self.textures:
            gltf.update(textures=self.textures, images=self.images, samplers=self.samplers)
        gltf.update(more)
        self.glb.write(path, gltf)


def chain_weights(model, shape, joints, height):
    """JOINTS_0 and WEIGHTS_0 of an upright shape (y from 0 to height) for a
    chain of `joints` joints up +Y (chain_rig), each vertex weighted to the
    joints by how near the middle of their segments it is (2 to 4 of them)."""
    segment = height / joints
    positions = shape[0]
    joint_list, weight_list = [], []
    for i in range(len(positions) // 3):
        y = positions[3 * i + 1]
        near = [(1.0 - abs(y - (j + 0.5) * segment) / (1.6 * segment), j) for j in range(joints)]
        near = sorted([(w, j) for w, j in near if w > 0], reverse=True)[:4] or [(1.0, 0)]
        total = sum(w for w, _ in near)
        joint_list += [j for _, j in near] + [0] * (4 - len(near))
        weight_list += [w / total for w, _ in near] + [0.0] * (4 - len(near))
    glb = model.glb
    count = len(positions) // 3
    return {"JOINTS_0": glb.accessor(bytes(joint_list), "VEC4", UBYTE, count, None, ARRAY_BUFFER),
            "WEIGHTS_0": glb.accessor(floats(weight_list), "VEC4", FLOAT, count, None, ARRAY_BUFFER)}


def chain_rig(model, joints, height, axis, amplitude, phase_step=0.6):
    """The chain's joint nodes (to be numbered from 0), its skin and the
    looping 2 s clip that swings every joint about `axis`."""
    glb = model.glb
    segment = height / joints
    nodes = [{"name": "joint_%d" % j, "translation": [0.0, segment if j else 0.0, 0.0]} for j in range(joints)]
    for j in range(joints - 1):
        nodes[j]["children"] = [j + 1]
    inverse_binds = floats([v for j in range(joints) for v in
                            columns(affine_inverse(trs_rows((0.0, j * segment, 0.0), (0, 0, 0, 1), (1, 1, 1))))])
    skin = {"joints": list(range(joints)), "inverseBindMatrices": glb.accessor(inverse_binds, "MAT4", FLOAT, joints),
            "skeleton": 0}
    times = [2.0 * k / 8 for k in range(9)]
    time_accessor = key_times(glb, times)
    samplers, channels = [], []
    for j in range(joints):
        keys = []
        for t in times:
            keys += quaternion(axis, amplitude * math.sin(math.pi * t + phase_step * j))
        keys[-4:] = keys[:4]  # the loop closes exactly
        samplers.append({"input": time_accessor, "interpolation": "LINEAR", "output": key_values(glb, keys, "VEC4")})
        channels.append({"sampler": j, "target": {"node": j, "path": "rotation"}})
    return nodes, skin, {"name": "sway", "samplers": samplers, "channels": channels}


def scene_static(model, path, *primitives):
    model.write(path, [{"name": "model", "mesh": model.mesh(*primitives)}], [0])


def scene_skinned(model, path, parts, joints, height, axis, amplitude):
    """parts: (shape, material) pairs, one skinned mesh of them all."""
    primitives = [model.primitive(shape, material, more=chain_weights(model, shape, joints, height))
                  for shape, material in parts]
    nodes, skin, clip = chain_rig(model, joints, height, axis, amplitude)
    nodes.append({"name": "body", "mesh": model.mesh(*primitives), "skin": 0})
    model.write(path, nodes, [0, joints], skins=[skin], animations=[clip])


def scene_set(folder):
    """The scene benchmark's 20 models, each about one unit across, each with
    its own mix of materials: opaque, MASK and BLEND, textured or not (with
    nearest, linear and mipmapped filters, repeated, clamped and mirrored),
    double-sided and emissive; five of them animated: three skinned, one
    morphed, one moved by its nodes. Prints one line per model: its file,
    triangles, whether and how it is animated, and its primitives' materials."""
    os.makedirs(folder, exist_ok=True)
    wood = checker(32, 4, (150, 100, 60), (120, 80, 45))
    stone = stripes(32, (140, 140, 150), (110, 110, 120))
    leaves = holes(64, (40, 140, 50))
    written = []

    def done(model, index, name, animated="static"):
        """The model's path; its summary is read once all of it is made."""
        file = "scene_%02d_%s.glb" % (index, name)
        written.append((file, model, animated))
        return os.path.join(folder, file)

    red, green, blue, white = (0.8, 0.2, 0.2, 1.0), (0.3, 0.7, 0.3, 1.0), (0.2, 0.3, 0.8, 1.0), (1.0, 1.0, 1.0, 1.0)

    m = SceneModel()  # 0 crate
    crate = m.material(texture=m.texture(wood, NEAREST, NEAREST))
    scene_static(m, done(m, 0, "crate"), m.primitive(shape_box((-0.4, 0, -0.4), (0.4, 0.8, 0.4)), crate))

    m = SceneModel()  # 1 ball
    scene_static(m, done(m, 1, "ball"), m.primitive(shape_sphere((0, 0.45, 0), 0.45, 12, 16), m.material(red)))

    m = SceneModel()  # 2 pillar
    plinth = m.material((0.7, 0.7, 0.7, 1.0))
    shaft = m.material(texture=m.texture(stone, LINEAR, LINEAR, MIRROR))
    scene_static(m, done(m, 2, "pillar"), m.primitive(shape_box((-0.35, 0, -0.35), (0.35, 0.15, 0.35)), plinth),
                 m.primitive(shape_tube(0.2, 0.2, 0.15, 1.1, 16, 4), shaft))

    m = SceneModel()  # 3 fence
    fence = m.material(texture=m.texture(holes(64, (170, 120, 70)), LINEAR, LINEAR), alpha="MASK", cutoff=0.5,
                       double=True)
    scene_static(m, done(m, 3, "fence"), m.primitive(shape_sheet(1.0, 0.7, 2, 6), fence))

    m = SceneModel()  # 4 glass box
    core = m.material(blue)
    glass = m.material((0.7, 0.9, 1.0, 0.35), alpha="BLEND")
    scene_static(m, done(m, 4, "glassbox"), m.primitive(shape_box((-0.2, 0, -0.2), (0.2, 0.4, 0.2)), core),
                 m.primitive(shape_box((-0.4, 0, -0.4), (0.4, 0.8, 0.4)), glass))

    m = SceneModel()  # 5 lamp
    post = m.material((0.2, 0.2, 0.2, 1.0))
    bulb = m.material((1.0, 0.9, 0.5, 1.0), emissive=(0.8, 0.7, 0.3))
    halo = m.material((1.0, 0.9, 0.5, 0.3), alpha="BLEND")
    scene_static(m, done(m, 5, "lamp"), m.primitive(shape_tube(0.05, 0.05, 0.0, 0.9, 8), post),
                 m.primitive(shape_sphere((0, 1.0, 0), 0.12, 8, 12), bulb),
                 m.primitive(shape_sphere((0, 1.0, 0), 0.25, 8, 12), halo))

    m = SceneModel()  # 6 tree
    bark = m.material(texture=m.texture(stripes(32, (90, 60, 30), (70, 45, 25)), NEAREST, NEAREST_MIPMAP_NEAREST))
    crown = m.material(texture=m.texture(leaves), alpha="MASK", cutoff=0.4, double=True)
    scene_static(m, done(m, 6, "tree"), m.primitive(shape_tube(0.08, 0.06, 0.0, 0.5, 10, 2), bark),
                 m.primitive(merged(shape_sheet(0.9, 0.8, 1, 1, 0.4, 0), shape_sheet(0.9, 0.8, 1, 1, 0.4, 60),
                                    shape_sheet(0.9, 0.8, 1, 1, 0.4, 120)), crown))

    m = SceneModel()  # 7 sign
    board = m.material((0.5, 0.35, 0.2, 1.0))
    poster = m.material(texture=m.texture(fade(32, (230, 230, 60)), LINEAR, LINEAR, CLAMP), alpha="BLEND")
    scene_static(m, done(m, 7, "sign"), m.primitive(shape_box((-0.45, 0.3, -0.05), (0.45, 0.9, 0.05)), board),
                 m.primitive(shape_box((-0.04, 0, -0.04), (0.04, 0.3, 0.04)), board),
                 m.primitive(shape_sheet(0.8, 0.5, 1, 1, 0.35), poster))

    m = SceneModel()  # 8 ring
    ring = m.material(texture=m.texture(checker(32, 8, (200, 200, 220), (60, 60, 90)), LINEAR, LINEAR, CLAMP))
    scene_static(m, done(m, 8, "ring"), m.primitive(moved(shape_torus(0.35, 0.1, 24, 10), (0, 0.45, 0)), ring))

    m = SceneModel()  # 9 window
    frame = m.material((0.9, 0.9, 0.85, 1.0))
    pane = m.material((0.5, 0.7, 0.9, 0.4), alpha="BLEND", double=True)
    bars = [shape_box((x0, y0, -0.04), (x1, y1, 0.04)) for x0, y0, x1, y1 in
            ((-0.5, 0, 0.5, 0.06), (-0.5, 0.84, 0.5, 0.9), (-0.5, 0, -0.44, 0.9), (0.44, 0, 0.5, 0.9),
             (-0.03, 0, 0.03, 0.9))]
    scene_static(m, done(m, 9, "window"), m.primitive(merged(*bars), frame),
                 m.primitive(shape_sheet(0.88, 0.78, 1, 1, 0.06), pane))

    m = SceneModel()  # 10 rock: no normals, so every triangle is drawn flat
    rock = shape_sphere((0, 0.3, 0), 0.4, 6, 8)
    rock = ([v * (0.8 + 0.2 * math.sin(7 * i)) if i % 3 != 1 else v for i, v in enumerate(rock[0])],) + rock[1:]
    scene_static(m, done(m, 10, "rock"), m.primitive(rock, m.material((0.5, 0.5, 0.45, 1.0)), normals=False))

    m = SceneModel()  # 11 bush
    bush = m.material((0.2, 0.5, 0.2, 0.8), alpha="MASK", cutoff=0.5)
    scene_static(m, done(m, 11, "bush"), m.primitive(merged(*[shape_sphere(c, r, 6, 10) for c, r in (
        ((0, 0.25, 0), 0.3), ((0.25, 0.2, 0.1), 0.22), ((-0.22, 0.2, -0.1), 0.2), ((0, 0.45, 0.05), 0.2))]), bush))

    m = SceneModel()  # 12 barrel
    staves = m.material(texture=m.texture(wood, LINEAR, LINEAR_MIPMAP_LINEAR))
    hoops = m.material((0.3, 0.3, 0.3, 1.0))
    scene_static(m, done(m, 12, "barrel"), m.primitive(merged(shape_tube(0.3, 0.3, 0.0, 0.8, 16, 3),
                                                              shape_disc(0.3, 0.8, 16, True)), staves),
                 m.primitive(merged(shape_torus(0.31, 0.025, 16, 4, 0.15), shape_torus(0.31, 0.025, 16, 4, 0.65)),
                             hoops))

    m = SceneModel()  # 13 crystal
    crystal = m.material((0.6, 0.3, 0.9, 0.6), alpha="BLEND", double=True, emissive=(0.2, 0.0, 0.3))
    scene_static(m, done(m, 13, "crystal"), m.primitive(merged(shape_tube(0.25, 0.0, 0.4, 1.0, 6),
                                                               shape_tube(0.0, 0.25, 0.0, 0.4, 6)), crystal))

    m = SceneModel()  # 14 banner, skinned
    banner = m.material(texture=m.texture(holes(64, (200, 40, 40)), LINEAR, LINEAR), alpha="MASK", cutoff=0.5,
                        double=True)
    scene_skinned(m, done(m, 14, "banner", "skinned"), [(shape_sheet(0.6, 1.0, 8, 4), banner)], 4, 1.0,
                  (1, 0, 0), 12.0)

    m = SceneModel()  # 15 worm, skinned
    scene_skinned(m, done(m, 15, "worm", "skinned"), [(shape_tube(0.12, 0.08, 0.0, 1.0, 12, 12), m.material(green))],
                  6, 1.0, (0, 0, 1), 15.0)

    m = SceneModel()  # 16 arm, skinned: an opaque textured limb in a blended sleeve
    limb = m.material(texture=m.texture(checker(32, 4, (220, 180, 150), (190, 150, 120)), LINEAR, LINEAR))
    sleeve = m.material((0.3, 0.3, 0.9, 0.45), alpha="BLEND")
    scene_skinned(m, done(m, 16, "arm", "skinned"), [(shape_tube(0.1, 0.07, 0.0, 1.0, 12, 8), limb),
                                                       (shape_tube(0.15, 0.13, 0.0, 0.5, 12, 4), sleeve)],
                  4, 1.0, (0, 0, 1), 20.0)

    m = SceneModel()  # 17 jelly, morphed on the processor
    sheet = shape_sheet(0.8, 0.8, 6, 6)
    count = len(sheet[0]) // 3
    bulge = [v for i in range(count) for v in (0.0, 0.0, 0.3 * math.sin(math.pi * sheet[2][2 * i]) *
                                                math.sin(math.pi * sheet[2][2 * i + 1]))]
    ripple = [v for i in range(count) for v in (0.0, 0.05 * math.sin(6 * sheet[2][2 * i]), 0.0)]
    targets = [{"POSITION": m.glb.accessor(floats(t), "VEC3", FLOAT, count, bounds(t), ARRAY_BUFFER)}
               for t in (bulge, ripple)]
    jelly = m.material((0.9, 0.4, 0.6, 0.55), alpha="BLEND", double=True)
    weights = m.glb.accessor(floats([0, 0, 1, 0, 0, 1, 0, 0]), "SCALAR", FLOAT, 8)
    m.mesh(m.primitive(sheet, jelly, targets=targets))
    m.meshes[0]["weights"] = [0.0, 0.0]
    m.write(done(m, 17, "jelly", "morphed"), [{"name": "jelly", "mesh": 0}],
            [0], animations=[{"name": "wobble", "samplers": [{"input": key_times(m.glb, [0.0, 0.7, 1.4, 2.0]),
                                                               "interpolation": "LINEAR", "output": weights}],
                              "channels": [{"sampler": 0, "target": {"node": 0, "path": "weights"}}]}])

    m = SceneModel()  # 18 spinner, moved by its nodes
    hub = m.mesh(m.primitive(shape_tube(0.1, 0.1, 0.0, 0.6, 10), m.material((0.6, 0.6, 0.6, 1.0))))
    blade = m.mesh(m.primitive(shape_box((0.0, -0.03, -0.08), (0.4, 0.03, 0.08)),
                               m.material((0.9, 0.5, 0.1, 1.0), emissive=(0.3, 0.1, 0.0))))
    turns = sum((quaternion((0, 1, 0), a) for a in (0, 90, 0)), [])
    m.write(done(m, 18, "spinner", "node-animated"),
            [{"name": "hub", "mesh": hub, "children": [1]},
             {"name": "rotor", "translation": [0.0, 0.6, 0.0], "children": [2, 3]},
             {"name": "blade_a", "mesh": blade}, {"name": "blade_b", "mesh": blade, "rotation": quaternion((0, 1, 0), 180)}],
            [0], animations=[{"name": "spin", "samplers": [{"input": key_times(m.glb, [0.0, 1.0, 2.0]),
                                                             "interpolation": "LINEAR",
                                                             "output": key_values(m.glb, turns, "VEC4")}],
                              "channels": [{"sampler": 0, "target": {"node": 1, "path": "rotation"}}]}])

    m = SceneModel()  # 19 plant
    pot = m.material(texture=m.texture(stripes(32, (170, 90, 60), (150, 75, 50)), LINEAR, LINEAR, MIRROR))
    fronds = m.material(texture=m.texture(leaves, NEAREST, NEAREST), alpha="MASK", cutoff=0.5, double=True)
    scene_static(m, done(m, 19, "plant"), m.primitive(merged(shape_tube(0.2, 0.15, 0.0, 0.3, 12),
                                                             shape_disc(0.15, 0.0, 12, False)), pot),
                 m.primitive(merged(*[shape_sheet(0.5, 0.5, 2, 2, 0.25, a) for a in (0, 45, 90, 135)]), fronds))

    for file, model, animated in written:
        print("%s %d %s %s" % (file, model.triangles, animated, ",".join(k.replace(" ", "+") for k in model.kinds)))


# ---- a floor lit by its file's lights ------------------------------------------
def lit_floor(path):
    """A white, rough, non-metallic floor 12 x 12 at y = 0, 96 x 96 quads (its
    normals up, +Y), lit by three KHR_lights_punctual lights on nodes and
    nothing else: a white point light 1 above (-2.5, 0, 1) with a range of 4;
    a red point light 0.8 above (1, 0, -3.5), range 3; a white spot light 2.5
    above (2, 0, 1.5), no range, its node turned -65 degrees about X so that
    it shines down and towards -Z (its -Z axis), cone 12 to 28 degrees. Lit
    in linear terms, a rough white surface facing a light of intensity I at d
    shows I / (pi d^2)."""
    glb = Glb()
    n, half = 96, 6.0
    positions, normals, uvs, indices = [], [], [], []
    for j in range(n + 1):
        for i in range(n + 1):
            positions += [-half + 2 * half * i / n, 0.0, -half + 2 * half * j / n]
            normals += [0.0, 1.0, 0.0]
            uvs += [i / n, j / n]
    for j in range(n):
        for i in range(n):
            a = j * (n + 1) + i
            # Counter-clockwise seen from above (+Y): a, a + row, a + 1 ...
            indices += [a, a + n + 1, a + 1, a + 1, a + n + 1, a + n + 2]
    count = len(positions) // 3
    attributes = {
        "POSITION": glb.accessor(floats(positions), "VEC3", FLOAT, count, bounds(positions), ARRAY_BUFFER),
        "NORMAL": glb.accessor(floats(normals), "VEC3", FLOAT, count, None, ARRAY_BUFFER),
        "TEXCOORD_0": glb.accessor(floats(uvs), "VEC2", FLOAT, count, None, ARRAY_BUFFER),
    }
    glb.write(path, {
        "extensionsUsed": ["KHR_lights_punctual"],
        "extensions": {"KHR_lights_punctual": {"lights": [
            {"name": "lamp", "type": "point", "color": [1.0, 1.0, 1.0], "intensity": 3.0, "range": 4.0},
            {"name": "ember", "type": "point", "color": [1.0, 0.2, 0.1], "intensity": 2.0, "range": 3.0},
            {"name": "torch", "type": "spot", "color": [1.0, 1.0, 1.0], "intensity": 8.0,
             "spot": {"innerConeAngle": math.radians(12), "outerConeAngle": math.radians(28)}},
        ]}},
        "scene": 0,
        "scenes": [{"nodes": [0, 1, 2, 3]}],
        "nodes": [{"name": "floor", "mesh": 0},
                  {"name": "lamp", "translation": [-2.5, 1.0, 1.0], "extensions": {"KHR_lights_punctual": {"light": 0}}},
                  {"name": "ember", "translation": [1.0, 0.8, -3.5], "extensions": {"KHR_lights_punctual": {"light": 1}}},
                  {"name": "torch", "translation": [2.0, 2.5, 1.5], "rotation": quaternion((1, 0, 0), -65),
                   "extensions": {"KHR_lights_punctual": {"light": 2}}}],
        "meshes": [{"primitives": [{"attributes": attributes,
                                    "indices": glb.accessor(array.array("H", indices).tobytes(), "SCALAR", UINT16,
                                                            len(indices), None, ELEMENT_ARRAY_BUFFER),
                                    "material": 0}]}],
        "materials": [{"pbrMetallicRoughness": {"baseColorFactor": [1.0, 1.0, 1.0, 1.0],
                                                "metallicFactor": 0.0, "roughnessFactor": 1.0}}],
    })


ANIMATED = {"anim-skin": anim_skin, "anim-node": anim_node, "anim-morph": anim_morph,
            "anim-instance": anim_instance, "anim-clips": anim_clips, "anim-character": anim_character,
            "materials": materials, "surfaces": surfaces, "scene-cube": scene_cube, "lit-floor": lit_floor,
            "colour-check": colour_check}


def main(argv):
    if len(argv) in (3, 6) and argv[1] == "cube":
        cube(*argv[2:])
    elif len(argv) in (4, 5) and argv[1] == "grid":
        grid(argv[2], argv[3], int(argv[4]) if len(argv) == 5 else 1000000)
    elif len(argv) == 3 and argv[1] == "scene-set":
        scene_set(argv[2])
    elif len(argv) in (3, 4) and argv[1] == "signpost" and argv[3:] in ([], ["mirrored"]):
        signpost(argv[2], len(argv) == 4)
    elif len(argv) == 3 and argv[1] in ANIMATED:
        ANIMATED[argv[1]](argv[2])
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
