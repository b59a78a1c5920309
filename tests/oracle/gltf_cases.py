#!/usr/bin/env python3
"""One-fault and unusual glTF 2.0 files, written from the format's own
document (Khronos' glTF 2.0 and its GLB container), with
nothing but the standard library.

  gltf_cases.py OUT_DIR        writes every case into OUT_DIR/NAME/ (the model
                               as NAME.gltf or NAME.glb, and the files it
                               names) and the table as OUT_DIR/cases.json
  gltf_cases.py --list         prints the table: name, what it builds, the
                               validator's expected verdict

Each case aims at one way a reader can go wrong: a value it fails to check, a
layout it reads wrongly, a valid pattern it refuses, or a small file that
costs it far more than its size. The table gives for each:
  name     the case's name (its folder and file name)
  builds   what the file is, in a sentence
  expect   the validator's verdict: "valid", or the error codes its report
           must hold (more may come with them)
  reason   (optional) a regular expression the engine's reason must match
           when it refuses the file: the JSON path or the actual fault named
  limit    (valid cases only) the documented limit the file goes beyond: the
           engine may refuse it, naming that limit, or load it within the
           cost budget
  refuse   (valid cases only) why glTF 2.0 itself makes the file one to refuse
           where the validator reports no error

The test tests/oracle/gltf_validator_oracle.js runs this, checks every case's
expected verdict against the validator's report (so the table cannot drift
from what the files are) and then judges the engine's verdict as it judges
every other file.
"""

import base64
import json
import os
import struct
import sys
import zlib

# Component types and their sizes.
BYTE, UBYTE, SHORT, USHORT, UINT, FLOAT = 5120, 5121, 5122, 5123, 5125, 5126
SIZE = {BYTE: 1, UBYTE: 1, SHORT: 2, USHORT: 2, UINT: 4, FLOAT: 4}
PACK = {BYTE: "b", UBYTE: "B", SHORT: "h", USHORT: "H", UINT: "I", FLOAT: "f"}
COMPONENTS = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4, "MAT2": 4, "MAT3": 9, "MAT4": 16}
NAN, INF = float("nan"), float("inf")
IDENTITY = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]


def png_bytes():
    """A 1 x 1 white PNG."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    header = struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(b"\x00\xff\xff\xff")) + chunk(b"IEND", b""))


def element_bytes(component, kind, values):
    """An accessor's elements packed as glTF lays them out: a matrix of 1- or
    2-byte components starts each column on a 4-byte boundary."""
    out = bytearray()
    n = COMPONENTS[kind]
    size = SIZE[component]
    if kind.startswith("MAT") and size < 4:
        rows = {"MAT2": 2, "MAT3": 3, "MAT4": 4}[kind]
        column = rows * size
        padded = (column + 3) & ~3
        for e in range(len(values) // n):
            for c in range(rows):
                col = values[e * n + c * rows: e * n + (c + 1) * rows]
                out += struct.pack("<%d%s" % (rows, PACK[component]), *col)
                out += bytes(padded - column)
        return bytes(out)
    return struct.pack("<%d%s" % (len(values), PACK[component]), *values)


class Model:
    """A glTF document and its one binary buffer, built up part by part."""

    def __init__(self):
        self.doc = {"asset": {"version": "2.0", "generator": "gltf_cases.py"}}
        self.bin = bytearray()

    def add(self, key, value):
        self.doc.setdefault(key, []).append(value)
        return len(self.doc[key]) - 1

    def view(self, data, stride=None, target=None):
        while len(self.bin) % 4:
            self.bin.append(0)
        view = {"buffer": 0, "byteOffset": len(self.bin), "byteLength": len(data)}
        if stride:
            view["byteStride"] = stride
        if target:
            view["target"] = target
        self.bin += data
        return self.add("bufferViews", view)

    def accessor(self, component, kind, values, bounds=False, normalized=None, target=None,
                 stride=None, data=None):
        count = len(values) // COMPONENTS[kind]
        if data is None:
            data = element_bytes(component, kind, values)
        accessor = {"bufferView": self.view(data, stride, target), "componentType": component,
                    "count": count, "type": kind}
        if normalized is not None:
            accessor["normalized"] = normalized
        if bounds:
            n = COMPONENTS[kind]
            accessor["min"] = [min(values[i::n]) for i in range(n)]
            accessor["max"] = [max(values[i::n]) for i in range(n)]
        return self.add("accessors", accessor)

    def buffer_json(self, uri):
        buffer = {"byteLength": len(self.bin)}
        if uri is not None:
            buffer["uri"] = uri
        return buffer

    def as_gltf(self, bin_name=None):
        """The .gltf text, the buffer as a data URI (or the file bin_name)."""
        doc = json.loads(json.dumps(self.doc))
        if self.bin or "bufferViews" in doc:
            uri = bin_name if bin_name is not None else \
                "data:application/octet-stream;base64," + base64.b64encode(bytes(self.bin)).decode()
            doc.setdefault("buffers", []).insert(0, self.buffer_json(uri))
        return json.dumps(doc).encode()

    def as_glb(self):
        doc = json.loads(json.dumps(self.doc))
        doc.setdefault("buffers", []).insert(0, self.buffer_json(None))
        return glb(json.dumps(doc).encode(), bytes(self.bin))


def pad4(data, byte):
    return data + bytes([byte]) * ((4 - len(data) % 4) % 4)


def chunk(kind, data):
    return struct.pack("<I", len(data)) + kind + data


def glb(json_text, bin_data, chunks=None):
    """A GLB container: 12-byte header, a JSON chunk padded with spaces, a BIN
    chunk padded with zeros (chunks, when given, replaces both)."""
    if chunks is None:
        chunks = [chunk(b"JSON", pad4(json_text, 0x20))]
        if bin_data is not None:
            chunks.append(chunk(b"BIN\0", pad4(bin_data, 0)))
    body = b"".join(chunks)
    return b"glTF" + struct.pack("<II", 2, 12 + len(body)) + body


# ---- the base models -------------------------------------------------------------

TRIANGLE = [-1, -1, 0, 1, -1, 0, 0, 1, 0]


def triangle(attributes=None, indices=True, material=None):
    """One triangle, positions (-1,-1,0) (1,-1,0) (0,1,0), drawn by node 0.
    attributes: extra semantic -> accessor index (made by the caller)."""
    m = Model()
    attrs = {"POSITION": m.accessor(FLOAT, "VEC3", TRIANGLE, bounds=True, target=34962)}
    primitive = {"attributes": attrs}
    if indices:
        primitive["indices"] = m.accessor(USHORT, "SCALAR", [0, 1, 2], target=34963)
    if material is not None:
        primitive["material"] = material
    m.add("meshes", {"primitives": [primitive]})
    m.add("nodes", {"mesh": 0})
    m.doc["scenes"] = [{"nodes": [0]}]
    m.doc["scene"] = 0
    return m


def prim(m):
    return m.doc["meshes"][0]["primitives"][0]


def skinned(joints, weights, joint_kind="VEC4", joint_component=UBYTE, num_joints=2):
    """The triangle skinned to a chain of num_joints joint nodes (identity
    inverse bind matrices); joints and weights give 4 values per vertex."""
    m = triangle()
    attrs = prim(m)["attributes"]
    attrs["JOINTS_0"] = m.accessor(joint_component, joint_kind, joints, target=34962)
    if weights is not None:
        attrs["WEIGHTS_0"] = m.accessor(FLOAT, "VEC4", weights, target=34962)
    first = len(m.doc["nodes"])
    for j in range(num_joints):
        node = {"name": "joint%d" % j}
        if j + 1 < num_joints:
            node["children"] = [first + j + 1]
        m.add("nodes", node)
    ibm = m.accessor(FLOAT, "MAT4", IDENTITY * num_joints)
    m.add("skins", {"joints": list(range(first, first + num_joints)), "inverseBindMatrices": ibm})
    m.doc["nodes"][0]["skin"] = 0
    m.doc["scenes"][0]["nodes"] = [0, first]
    return m


def animated(times, values, path="translation", kind="VEC3", used=True):
    """The triangle's node animated over times; with used False the sampler is
    one no channel uses (a second, valid sampler drives the node)."""
    m = triangle()
    t = m.accessor(FLOAT, "SCALAR", times, bounds=True)
    v = m.accessor(FLOAT, kind, values)
    samplers = [{"input": t, "output": v}]
    if not used:
        good_t = m.accessor(FLOAT, "SCALAR", [0, 1], bounds=True)
        good_v = m.accessor(FLOAT, kind, [0, 0, 0, 1, 0, 0])
        samplers.insert(0, {"input": good_t, "output": good_v})
    m.add("animations", {"name": "clip", "samplers": samplers,
                         "channels": [{"sampler": 0, "target": {"node": 0, "path": path}}]})
    return m


def without_view(m, accessor, count, bounds=None):
    """Makes an accessor one without a buffer view (all zeros) of count elements."""
    a = m.doc["accessors"][accessor]
    a.pop("bufferView", None)
    a["count"] = count
    if bounds is not None:
        a["min"], a["max"] = bounds


# ---- the cases ---------------------------------------------------------------------

CASES = []


def case(name, builds, expect, reason=None, limit=None, refuse=None):
    def register(make):
        CASES.append({"name": name, "builds": builds, "expect": expect, "reason": reason,
                      "limit": limit, "refuse": refuse, "make": make})
        return make
    return register


# Each make() returns {file name: bytes}; the first is the model.

# Loaded with a visible fault.

@case("morph-target-position-nan", "a morph target whose first POSITION offset is NaN",
      ["ACCESSOR_INVALID_FLOAT"], reason=r"target|accessors?\W*\d")
def _():
    m = triangle()
    target = m.accessor(FLOAT, "VEC3", [NAN, 0, 0, 0, 0, 0, 0, 0, 0], target=34962)
    m.doc["accessors"][target]["min"] = [0, 0, 0]
    m.doc["accessors"][target]["max"] = [0, 0, 0]
    prim(m)["targets"] = [{"POSITION": target}]
    m.doc["meshes"][0]["weights"] = [0]
    return {"case.gltf": m.as_gltf()}


@case("joints-mat2-unsigned-byte", "JOINTS_0 as a MAT2 of unsigned bytes (joints (0, 1); columns padded to 4 bytes)",
      ["MESH_PRIMITIVE_ATTRIBUTES_ACCESSOR_INVALID_FORMAT"], reason=r"JOINTS_0")
def _():
    m = skinned([0, 1, 0, 0] * 3, [0.5, 0.5, 0, 0] * 3, joint_kind="MAT2")
    return {"case.gltf": m.as_gltf()}


@case("sparse-values-strided-view", "positions whose sparse values lie in a buffer view with byteStride 16",
      ["BUFFER_VIEW_INVALID_BYTE_STRIDE"])
def _():
    m = triangle()
    pos = prim(m)["attributes"]["POSITION"]
    # Base: vertices 1 and 2 at zero; the sparse values put them back.
    base = [-1, -1, 0, 0, 0, 0, 0, 0, 0]
    data = element_bytes(FLOAT, "VEC3", base)
    m.bin[m.doc["bufferViews"][0]["byteOffset"]:m.doc["bufferViews"][0]["byteOffset"] + 36] = data
    indices = m.view(struct.pack("<HH", 1, 2))
    values = m.view(struct.pack("<3f4x3f4x", 1, -1, 0, 0, 1, 0), stride=16)
    m.doc["accessors"][pos]["sparse"] = {"count": 2, "indices": {"bufferView": indices, "componentType": USHORT},
                                         "values": {"bufferView": values}}
    return {"case.gltf": m.as_gltf()}


@case("glb-second-buffer-without-uri", "a .glb whose second buffer has no uri (only the first may be the BIN chunk)",
      "valid", reason=r"buffers?\W*1",
      refuse="the validator does not flag it, but glTF 2.0 gives the BIN chunk to the first buffer only "
             "(\"MUST be the first element of buffers array\"): the second one's bytes are nowhere")
def _():
    m = triangle()
    m.doc["buffers"] = [{"byteLength": 36}]        # becomes buffers[1] after buffer 0
    m.doc["bufferViews"][0]["buffer"] = 1
    return {"case.glb": m.as_glb()}


# Error codes the validator test lists as must-refuse.

@case("glb-two-bin-chunks", "a .glb with a second BIN chunk", ["GLB_DUPLICATE_CHUNK"], reason=r"BIN|chunk")
def _():
    m = triangle()
    doc = json.loads(json.dumps(m.doc))
    doc["buffers"] = [{"byteLength": len(m.bin)}]
    text = json.dumps(doc).encode()
    binary = pad4(bytes(m.bin), 0)
    return {"case.glb": glb(None, None, [chunk(b"JSON", pad4(text, 0x20)), chunk(b"BIN\0", binary),
                                         chunk(b"BIN\0", binary)])}


@case("glb-json-chunk-unaligned", "a .glb whose JSON chunk length is not a multiple of 4",
      ["GLB_CHUNK_LENGTH_UNALIGNED"], reason=r"JSON|chunk")
def _():
    m = triangle()
    doc = json.loads(json.dumps(m.doc))
    doc["buffers"] = [{"byteLength": len(m.bin)}]
    text = json.dumps(doc).encode()
    if len(text) % 4 == 0:
        text += b" "
    return {"case.glb": glb(None, None, [chunk(b"JSON", text), chunk(b"BIN\0", pad4(bytes(m.bin), 0))])}


@case("glb-json-padded-with-nul", "a .glb whose JSON chunk is padded with NUL bytes instead of spaces",
      ["INVALID_JSON"], reason=r"JSON|chunk")
def _():
    m = triangle()
    doc = json.loads(json.dumps(m.doc))
    doc["buffers"] = [{"byteLength": len(m.bin)}]
    text = json.dumps(doc).encode()
    text += b"\0" * (4 - len(text) % 4 if len(text) % 4 else 4)
    return {"case.glb": glb(None, None, [chunk(b"JSON", text), chunk(b"BIN\0", pad4(bytes(m.bin), 0))])}


@case("gltf-utf8-bom", "a .gltf that starts with a UTF-8 byte-order mark", ["INVALID_JSON"],
      reason=r"byte-order mark|BOM")
def _():
    return {"case.gltf": b"\xef\xbb\xbf" + triangle().as_gltf()}


@case("glb-json-utf8-bom", "a .glb whose JSON chunk starts with a UTF-8 byte-order mark", ["INVALID_JSON"],
      reason=r"byte-order mark|BOM")
def _():
    m = triangle()
    doc = json.loads(json.dumps(m.doc))
    doc["buffers"] = [{"byteLength": len(m.bin)}]
    text = b"\xef\xbb\xbf" + json.dumps(doc).encode()
    return {"case.glb": glb(None, None, [chunk(b"JSON", pad4(text, 0x20)), chunk(b"BIN\0", pad4(bytes(m.bin), 0))])}


@case("accessor-normalized-float", "float positions marked normalized", ["ACCESSOR_NORMALIZED_INVALID"],
      reason=r"normalized")
def _():
    m = triangle()
    m.doc["accessors"][0]["normalized"] = True
    return {"case.gltf": m.as_gltf()}


@case("indices-normalized", "unsigned-short indices marked normalized",
      ["MESH_PRIMITIVE_INDICES_ACCESSOR_INVALID_FORMAT"], reason=r"indices|normalized")
def _():
    m = triangle()
    m.doc["accessors"][1]["normalized"] = True
    return {"case.gltf": m.as_gltf()}


@case("color-unsigned-byte-unnormalized", "COLOR_0 as VEC4 unsigned bytes without normalized",
      ["MESH_PRIMITIVE_ATTRIBUTES_ACCESSOR_INVALID_FORMAT"], reason=r"COLOR_0")
def _():
    m = triangle()
    prim(m)["attributes"]["COLOR_0"] = m.accessor(UBYTE, "VEC4", [255, 0, 0, 255] * 3, target=34962)
    return {"case.gltf": m.as_gltf()}


@case("position-short-without-quantization", "POSITION as VEC3 shorts (stride 8) without KHR_mesh_quantization",
      ["MESH_PRIMITIVE_ATTRIBUTES_ACCESSOR_INVALID_FORMAT"], reason=r"POSITION")
def _():
    m = triangle()
    values = [-1, -1, 0, 1, -1, 0, 0, 1, 0]
    data = b"".join(struct.pack("<3h2x", *values[i:i + 3]) for i in range(0, 9, 3))
    a = m.doc["accessors"][0]
    v = m.view(data, stride=8, target=34962)
    a.update({"bufferView": v, "componentType": SHORT, "min": [-1, -1, 0], "max": [1, 1, 0]})
    return {"case.gltf": m.as_gltf()}


@case("texcoord1-without-texcoord0", "TEXCOORD_1 on a primitive without TEXCOORD_0",
      ["MESH_PRIMITIVE_INDEXED_SEMANTIC_CONTINUITY"], reason=r"TEXCOORD")
def _():
    m = triangle()
    prim(m)["attributes"]["TEXCOORD_1"] = m.accessor(FLOAT, "VEC2", [0, 0, 1, 0, 0, 1], target=34962)
    return {"case.gltf": m.as_gltf()}


@case("joints-without-weights", "JOINTS_0 without WEIGHTS_0 on a skinned triangle",
      ["MESH_PRIMITIVE_JOINTS_WEIGHTS_MISMATCH"], reason=r"WEIGHTS|JOINTS")
def _():
    return {"case.gltf": skinned([0, 0, 0, 0] * 3, None).as_gltf()}


@case("joint-index-beyond-skin-zero-weight", "a joint index 7 in a skin of 2 joints, with weight 0",
      ["ACCESSOR_JOINTS_INDEX_OOB"], reason=r"joint")
def _():
    return {"case.gltf": skinned([0, 7, 0, 0] + [0, 0, 0, 0] * 2, [1, 0, 0, 0] * 3).as_gltf()}


@case("weights-nan", "a NaN blend weight", ["ACCESSOR_INVALID_FLOAT"], reason=r"WEIGHTS_0|accessors?\W*\d")
def _():
    return {"case.gltf": skinned([0, 1, 0, 0] * 3, [NAN, 1, 0, 0] + [1, 0, 0, 0] * 2).as_gltf()}


def with_attribute(semantic, kind, values):
    m = triangle()
    prim(m)["attributes"][semantic] = m.accessor(FLOAT, kind, values, target=34962)
    if semantic == "TANGENT":
        prim(m)["attributes"]["NORMAL"] = m.accessor(FLOAT, "VEC3", [0, 0, 1] * 3, target=34962)
    return m


@case("normal-infinity", "a NORMAL with an infinite component", ["ACCESSOR_INVALID_FLOAT"],
      reason=r"NORMAL|accessors?\W*\d")
def _():
    return {"case.gltf": with_attribute("NORMAL", "VEC3", [INF, 0, 1] + [0, 0, 1] * 2).as_gltf()}


@case("texcoord-nan", "a NaN texture coordinate", ["ACCESSOR_INVALID_FLOAT"], reason=r"TEXCOORD_0|accessors?\W*\d")
def _():
    return {"case.gltf": with_attribute("TEXCOORD_0", "VEC2", [NAN, 0, 1, 0, 0, 1]).as_gltf()}


@case("tangent-nan", "a NaN tangent", ["ACCESSOR_INVALID_FLOAT"], reason=r"TANGENT|accessors?\W*\d")
def _():
    return {"case.gltf": with_attribute("TANGENT", "VEC4", [NAN, 0, 0, 1] + [1, 0, 0, 1] * 2).as_gltf()}


@case("color-float-nan", "a NaN in a float COLOR_0", ["ACCESSOR_INVALID_FLOAT"], reason=r"COLOR_0|accessors?\W*\d")
def _():
    return {"case.gltf": with_attribute("COLOR_0", "VEC4", [NAN, 0, 0, 1] + [1, 0, 0, 1] * 2).as_gltf()}


@case("inverse-bind-matrix-nan", "a NaN in an inverse bind matrix", ["ACCESSOR_INVALID_FLOAT"],
      reason=r"inverse bind|skins?\W*0|accessors?\W*\d")
def _():
    m = skinned([0, 1, 0, 0] * 3, [0.5, 0.5, 0, 0] * 3)
    ibm = m.doc["accessors"][m.doc["skins"][0]["inverseBindMatrices"]]
    start = m.doc["bufferViews"][ibm["bufferView"]]["byteOffset"]
    m.bin[start + 4:start + 8] = struct.pack("<f", NAN)
    return {"case.gltf": m.as_gltf()}


@case("key-values-nan", "an animation output value that is NaN", ["ACCESSOR_INVALID_FLOAT"],
      reason=r"animations?\W*0|accessors?\W*\d")
def _():
    return {"case.gltf": animated([0, 1], [0, 0, 0, NAN, 0, 0]).as_gltf()}


@case("indices-16bit-restart-65535", "16-bit indices holding 65535 over 65,536 vertices (65535 is in range)",
      ["ACCESSOR_INDEX_PRIMITIVE_RESTART"], reason=r"65535")
def _():
    m = triangle()
    without_view(m, 0, 65536, ([0, 0, 0], [0, 0, 0]))
    m.bin[m.doc["bufferViews"][1]["byteOffset"]:m.doc["bufferViews"][1]["byteOffset"] + 6] = struct.pack("<3H", 0, 1, 65535)
    return {"case.gltf": m.as_gltf()}


# Valid files, several in patterns real exporters write.

def external(m, bin_name, file_name=None, extra=b""):
    return {"case.gltf": m.as_gltf(bin_name), (file_name or bin_name): bytes(m.bin) + extra}


@case("bin-padded-to-4", "a .bin padded to a multiple of 4 beyond byteLength 42", "valid")
def _():
    m = triangle()
    m.bin = m.bin[:42]                            # positions 36 + indices 6
    return external(m, "case.bin", extra=b"\0\0")


@case("bin-longer-than-bytelength", "a .bin 1000 bytes longer than its buffer's byteLength", "valid")
def _():
    return external(triangle(), "case.bin", extra=bytes(1000))


@case("uri-utf8-raw", "a buffer named \"\u00fc.bin\" (UTF-8, written raw in the uri)", "valid")
def _():
    return external(triangle(), "\u00fc.bin")


@case("uri-utf8-percent-encoded", "a buffer named \"\u00fc.bin\", its uri percent-encoded (%C3%BC.bin)", "valid")
def _():
    return external(triangle(), "%C3%BC.bin", "\u00fc.bin")


@case("uri-space-percent-encoded", "a buffer named \"a b.bin\", its uri a%20b.bin", "valid")
def _():
    return external(triangle(), "a%20b.bin", "a b.bin")


@case("uri-plus-buffer", "a buffer file named \"a+b.bin\" (a \"+\" is no space in a URI)", "valid")
def _():
    return external(triangle(), "a+b.bin")


def textured(image_uri):
    m = triangle()
    prim(m)["attributes"]["TEXCOORD_0"] = m.accessor(FLOAT, "VEC2", [0, 0, 1, 0, 0, 1], target=34962)
    m.doc["images"] = [{"uri": image_uri}]
    m.doc["textures"] = [{"source": 0}]
    m.doc["materials"] = [{"pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}}]
    prim(m)["material"] = 0
    return m


@case("uri-plus-image", "a base-colour image file named \"a+b.png\"", "valid")
def _():
    return {"case.gltf": textured("a+b.png").as_gltf(), "a+b.png": png_bytes()}


@case("uri-utf8-image-percent-encoded", "a base-colour image \"\u00fc.png\", its uri %C3%BC.png", "valid")
def _():
    return {"case.gltf": textured("%C3%BC.png").as_gltf(), "\u00fc.png": png_bytes()}


@case("uri-utf8-image-unused", "an image no texture uses, named \"\u00fc+1.png\", its uri %C3%BC+1.png", "valid")
def _():
    m = triangle()
    m.doc["images"] = [{"uri": "%C3%BC+1.png"}]
    return {"case.gltf": m.as_gltf(), "\u00fc+1.png": png_bytes()}


@case("data-uri-with-parameter", "a data URI buffer with a media-type parameter (;name=tri)", "valid")
def _():
    m = triangle()
    text = m.as_gltf().replace(b"data:application/octet-stream;base64,",
                               b"data:application/octet-stream;name=tri;base64,")
    return {"case.gltf": text}


@case("data-uri-longer-than-buffer", "a data URI holding 8 bytes more than its buffer's byteLength", "valid")
def _():
    m = triangle()
    doc = json.loads(m.as_gltf())
    doc["buffers"][0]["uri"] = "data:application/octet-stream;base64," + base64.b64encode(bytes(m.bin) + bytes(8)).decode()
    return {"case.gltf": json.dumps(doc).encode()}


@case("integers-written-with-fraction", "count, componentType, bufferView and mesh written as 3.0, 5126.0, 0.0", "valid")
def _():
    text = triangle().as_gltf().decode()
    text = text.replace('"count": 3,', '"count": 3.0,', 1).replace('"componentType": 5126', '"componentType": 5126.0', 1)
    text = text.replace('"bufferView": 0,', '"bufferView": 0.0,', 1).replace('"mesh": 0', '"mesh": 0.0', 1)
    return {"case.gltf": text.encode()}


@case("animation-channel-without-node", "a clip whose second channel has no target node (ignored, as glTF allows)", "valid")
def _():
    m = animated([0, 1], [0, 0, 0, 1, 0, 0])
    m.doc["animations"][0]["channels"].append({"sampler": 0, "target": {"path": "translation"}})
    return {"case.gltf": m.as_gltf()}


@case("animation-only-channel-without-node", "a clip whose one channel has no target node", "valid")
def _():
    m = animated([0, 1], [0, 0, 0, 1, 0, 0])
    del m.doc["animations"][0]["channels"][0]["target"]["node"]
    return {"case.gltf": m.as_gltf()}


@case("indices-without-bufferview", "indices in an accessor without a buffer view (all zero: one degenerate triangle)", "valid")
def _():
    m = triangle()
    without_view(m, 1, 3)
    return {"case.gltf": m.as_gltf()}


@case("gltf-buffer-without-uri", "a .gltf with a second buffer that has no uri and no user", "valid")
def _():
    m = triangle()
    m.doc["buffers"] = [{"byteLength": 4}]
    return {"case.gltf": m.as_gltf()}


@case("skin-300-joints", "a triangle skinned to a chain of 300 joints", "valid", limit="joints")
def _():
    m = skinned([0, 299, 0, 0] * 3, [0.5, 0.5, 0, 0] * 3, joint_component=USHORT, num_joints=300)
    return {"case.gltf": m.as_gltf()}


# Small files that cost far more than their size.

@case("positions-16777215-without-bufferview", "16,777,215 zero positions without a buffer view, drawn unindexed",
      "valid", limit="vertices")
def _():
    m = triangle(indices=False)
    without_view(m, 0, 16777215, ([0, 0, 0], [0, 0, 0]))
    m.doc.pop("bufferViews")
    m.bin = bytearray()
    return {"case.gltf": m.as_gltf()}


@case("indices-60000000-without-bufferview", "60,000,000 zero indices (unsigned int) without a buffer view",
      "valid", limit="indices")
def _():
    m = triangle()
    without_view(m, 1, 60000000)
    m.doc["accessors"][1]["componentType"] = UINT
    return {"case.gltf": m.as_gltf()}


@case("mesh-65535-vertices-255-nodes", "one 65,535-vertex mesh drawn by 255 nodes", "valid", limit="instances")
def _():
    m = triangle(indices=False)
    without_view(m, 0, 65535, ([0, 0, 0], [0, 0, 0]))
    m.doc.pop("bufferViews")
    m.bin = bytearray()
    m.doc["nodes"] = [{"mesh": 0} for _ in range(255)]
    m.doc["scenes"][0]["nodes"] = list(range(255))
    return {"case.gltf": m.as_gltf()}


@case("clips-10000", "10,000 clips, each moving the triangle's node", "valid", limit="clips")
def _():
    m = animated([0, 1], [0, 0, 0, 1, 0, 0])
    one = m.doc["animations"][0]
    m.doc["animations"] = [dict(one, name="clip%d" % i) for i in range(10000)]
    return {"case.gltf": m.as_gltf()}


# Messages that must name the actual fault.

@case("uri-with-nul", "a buffer uri \"a\\u0000b.bin\" (a NUL inside the name; no such file)", ["IO_ERROR"],
      reason=r"b\.bin")
def _():
    return {"case.gltf": triangle().as_gltf("a\u0000b.bin")}


@case("uri-empty", "a buffer with an empty uri (a reference to no file)", ["IO_ERROR"], reason=r"empty")
def _():
    return {"case.gltf": triangle().as_gltf("")}


@case("key-times-nan", "an animation input holding NaN", ["ACCESSOR_INVALID_FLOAT"], reason=r"NaN|infinite|not a number")
def _():
    m = animated([0, NAN], [0, 0, 0, 1, 0, 0])
    m.doc["accessors"][2]["min"], m.doc["accessors"][2]["max"] = [0], [0]
    return {"case.gltf": m.as_gltf()}


@case("key-times-decreasing", "animation key times 0, 2, 1", ["ACCESSOR_ANIMATION_INPUT_NON_INCREASING"],
      reason=r"decreas|not above|is below|not after")
def _():
    return {"case.gltf": animated([0, 2, 1], [0, 0, 0, 1, 0, 0, 2, 0, 0]).as_gltf()}


@case("key-times-negative", "animation key times -1, 0", ["ACCESSOR_ANIMATION_INPUT_NEGATIVE"], reason=r"is negative|below 0|before 0")
def _():
    return {"case.gltf": animated([-1, 0], [0, 0, 0, 1, 0, 0]).as_gltf()}


@case("number-beyond-double", "a node scale of 1e400 (beyond the range of a double)", ["VALUE_NOT_IN_RANGE"],
      reason=r"scale|1e400|range")
def _():
    text = triangle().as_gltf().decode().replace('{"mesh": 0}', '{"mesh": 0, "scale": [1e400, 1, 1]}', 1)
    return {"case.gltf": text.encode()}


@case("data-uri-broken", "a data URI buffer whose base64 text is broken (and long)", ["INVALID_URI"],
      reason=r"^(?!.*AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA).*buffers\[0\]")
def _():
    m = triangle()
    doc = json.loads(m.as_gltf())
    doc["buffers"][0]["uri"] = "data:application/octet-stream;base64," + "A" * 400 + "!@#$"
    doc["buffers"][0]["byteLength"] = 300
    return {"case.gltf": json.dumps(doc).encode()}


@case("mesh-name-with-nul", "a mesh and a node named \"box\\u0000hidden\" (a NUL inside a name)", "valid")
def _():
    m = triangle()
    m.doc["meshes"][0]["name"] = "box\u0000hidden"
    m.doc["nodes"][0]["name"] = "box\u0000hidden"
    return {"case.gltf": m.as_gltf()}


# Everything a file contains is validated, used or not.

@case("unused-sampler-decreasing-times", "a sampler no channel uses, with key times 0, 2, 1",
      ["ACCESSOR_ANIMATION_INPUT_NON_INCREASING"], reason=r"samplers?\W*1|accessors?\W*[34]")
def _():
    return {"case.gltf": animated([0, 2, 1], [0, 0, 0, 1, 0, 0, 2, 0, 0], used=False).as_gltf()}


# Lights (KHR_lights_punctual): the list on the root, a node naming one.

def lit(lights, node_light=0, spot_node=None):
    """The triangle with lights, node 1 (a child of the scene) carrying light
    node_light, turned to shine down."""
    m = triangle()
    m.doc["extensionsUsed"] = ["KHR_lights_punctual"]
    m.doc["extensions"] = {"KHR_lights_punctual": {"lights": lights}}
    m.add("nodes", {"translation": [0, 2, 0], "rotation": [-0.7071068, 0, 0, 0.7071068],
                    "extensions": {"KHR_lights_punctual": {"light": node_light}}})
    m.doc["scenes"][0]["nodes"] = [0, 1]
    return m


@case("lights-point-and-spot", "a point light and a spot light, each on a node", "valid")
def _():
    m = lit([{"type": "point", "color": [1, 0.5, 0.25], "intensity": 20, "range": 5},
             {"type": "spot", "intensity": 40, "spot": {"innerConeAngle": 0.2, "outerConeAngle": 0.5}}])
    m.add("nodes", {"translation": [1, 3, 0], "extensions": {"KHR_lights_punctual": {"light": 1}}})
    m.doc["scenes"][0]["nodes"].append(2)
    return {"case.gltf": m.as_gltf()}


@case("light-node-names-no-light", "a node naming light 3 of a list of one", ["UNRESOLVED_REFERENCE"],
      reason=r"nodes\[1\]\.extensions\.KHR_lights_punctual\.light")
def _():
    return {"case.gltf": lit([{"type": "point"}], node_light=3).as_gltf()}


@case("light-negative-range", "a point light of range -2", ["VALUE_NOT_IN_RANGE"], reason=r"lights\[0\]\.range")
def _():
    return {"case.gltf": lit([{"type": "point", "range": -2}]).as_gltf()}


@case("spot-cone-beyond-90-degrees", "a spot light whose outer cone is 2 radians and inner cone 2.5 (wider than it)",
      ["VALUE_NOT_IN_RANGE"])
def _():
    return {"case.gltf": lit([{"type": "spot", "spot": {"innerConeAngle": 2.5, "outerConeAngle": 2.0}}]).as_gltf()}


KEYS = ("name", "builds", "expect", "reason", "limit", "refuse")




def main(argv):
    if len(argv) == 2 and argv[1] == "--list":
        for c in CASES:
            expect = c["expect"] if isinstance(c["expect"], str) else ", ".join(c["expect"])
            print("%-40s %s\n%40s validator: %s%s" % (c["name"], c["builds"], "", expect,
                                                      "; limit: " + c["limit"] if c["limit"] else ""))
        return 0
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    out = argv[1]
    rows = []
    for c in CASES:
        folder = os.path.join(out, c["name"])
        os.makedirs(folder, exist_ok=True)
        files = c["make"]()
        model = None
        for name, data in files.items():
            if model is None:  # the first file is the model: named after its case
                name = c["name"] + os.path.splitext(name)[1]
                model = os.path.join(c["name"], name)
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        row = {k: c[k] for k in KEYS if c[k] is not None}
        row["file"] = model
        rows.append(row)
    with open(os.path.join(out, "cases.json"), "w") as f:
        json.dump(rows, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
