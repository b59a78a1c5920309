#!/usr/bin/env python3
"""Writes the small seed corpora of the fuzz targets into tests/fuzz/corpus/.

Run it again after changing a generator; the seeds are committed.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def settings_seeds():
    write("fuzz_settings", "defaults.ini",
          b"[Global]\nWidth 1280\nHeight 1024\nFullScreen 1\nEnableVSync 1\n"
          b"RefreshRate 60\nMultiSampleQuality 0\n")
    write("fuzz_settings", "crlf-comments.ini",
          b"// settings\r\n[global]\r\n\r\n//Width 1\r\nwidth\t800\r\nHeight = 600\r\n[Other]\r\nWidth 5\r\n")
    write("fuzz_settings", "long-line.ini", b"[Global]\nHeight " + b"9" * 300 + b" Width 7\n")
    write("fuzz_settings", "no-newline.ini", b"[Global]\nRefreshRate -75x")


def local_header(name, data, method=0, extra=b""):
    return (struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, method, 0, 0,
                        zlib.crc32(data), len(data), len(data), len(name), len(extra))
            + name + extra + data)


def central_header(name):
    return struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 0, 0, 0, 0, 0, 0,
                       len(name), 0, 0, 0, 0, 0, 0) + name


def zip_seeds():
    members = [(b"textures/", b""), (b"textures/a.bmp", b"BM" + bytes(60)),
               (b"readme.txt", b"hello\n")]
    body = b"".join(local_header(n, d) for n, d in members)
    write("fuzz_zip", "three-members.zip", body + central_header(b"textures/"))
    write("fuzz_zip", "extra-field.zip",
          local_header(b"x.dat", b"12345", extra=b"\x01\x00\x04\x00abcd"))
    packed = zlib.compress(b"deflated " * 20)[2:-4]
    header = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0,
                         zlib.crc32(b"deflated " * 20), len(packed), 180, 5, 0)
    write("fuzz_zip", "deflated.zip", header + b"d.txt" + packed)
    write("fuzz_zip", "cut-central.zip",
          local_header(b"a.txt", b"1") + b"PK\x01\x02" + b"0123456789")
    write("fuzz_zip", "end-record-only.zip", struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0, 0,
                                                        0, 0, 0))


def lz_block(items):
    """Packs (literal bytes | (distance, length)) items into a block."""
    stream, out = bytearray(), bytearray()
    for start in range(0, len(items), 8):
        group = items[start:start + 8]
        flags, body = 0, bytearray()
        for i, item in enumerate(group):
            if isinstance(item, tuple):
                distance, length = item
                flags |= 0x80 >> i
                word = ((length - 3) << 12) | (distance - 1)
                body += struct.pack(">H", word)
                for _ in range(length):
                    out.append(out[-distance])
            else:
                body.append(item)
                out.append(item)
        stream.append(flags)
        stream += body
    return struct.pack(">II", len(out), len(stream)) + bytes(stream)


def lz_seeds():
    write("fuzz_lz", "literals.lz", lz_block(list(b"Dravnix!")))
    write("fuzz_lz", "run.lz", lz_block([0x41, (1, 18), (1, 18), 0x42, (5, 3)]))
    write("fuzz_lz", "twice.lz", lz_block(list(lz_block([0x20, (1, 18)] * 3))))


def console_seeds():
    # Bytes 0..12 are editing keys (2 is Enter, 1 Tab, 9 Up, 11 Down, 0 Backspace).
    write("fuzz_console", "set-and-query.txt", b"gravity 3.5\x02gravity\x02width -12\x02")
    write("fuzz_console", "complete-recall.txt", b"g\x01\x01\x02\x09\x09\x0b\x02")
    write("fuzz_console", "edit.txt", b"wdith\x08\x08\x08\x08idth\x07\x0c\x0c\x02")
    write("fuzz_console", "formats.txt", b"gamma %n%s%x\x02%s%s%s\x02quit\x02")
    write("fuzz_console", "many-lines.txt", b"x\x02" * 300 + b"\x04\x04\x05")


def gltf_document(buffer, extra_buffer=None, mode=4, indexed=True, skin=False):
    """A triangle (or strip) as glTF JSON: positions, normals, UVs, indices,
    one textured material with an embedded image, and optionally a skin."""
    import base64
    import json
    positions = struct.pack("<9f", 0, 0, 0, 1, 0, 0, 0, 1, 0)
    normals = struct.pack("<9f", 0, 0, 1, 0, 0, 1, 0, 0, 1)
    uvs = struct.pack("<6f", 0, 0, 1, 0, 0, 1)
    indices = struct.pack("<3H", 0, 1, 2) + b"\0\0"
    joints = struct.pack("<12B", 0, 1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0)
    weights = struct.pack("<12f", 0.5, 0.5, 0, 0, 1, 0, 0, 0, 0.25, 0.75, 0, 0)
    image = b"\x89PNG\r\n\x1a\n"
    data = positions + normals + uvs + indices + joints + weights + image
    views, offset = [], 0
    for part in (positions, normals, uvs, indices, joints, weights, image):
        views.append({"buffer": 0, "byteOffset": offset, "byteLength": len(part)})
        offset += len(part)
    doc = {
        "asset": {"version": "2.0"},
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": [{"mesh": 0, "children": [1], "translation": [1, 2, 3]},
                  {"mesh": 0, "rotation": [0, 0.7071, 0, 0.7071], "scale": [2, 2, 2]}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "NORMAL": 1, "TEXCOORD_0": 2},
                                    "material": 0, "mode": mode}]}],
        "materials": [{"pbrMetallicRoughness": {"baseColorTexture": {"index": 0},
                                                "baseColorFactor": [1, 0.5, 0.5, 1]}}],
        "textures": [{"source": 0}],
        "images": [{"bufferView": 6, "mimeType": "image/png"}],
        "accessors": [
            {"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"},
            {"bufferView": 1, "componentType": 5126, "count": 3, "type": "VEC3"},
            {"bufferView": 2, "componentType": 5126, "count": 3, "type": "VEC2"},
            {"bufferView": 3, "componentType": 5123, "count": 3, "type": "SCALAR"},
            {"bufferView": 4, "componentType": 5121, "count": 3, "type": "VEC4"},
            {"bufferView": 5, "componentType": 5126, "count": 3, "type": "VEC4"},
        ],
        "bufferViews": views,
        "buffers": [{"byteLength": len(data)}],
    }
    if indexed:
        doc["meshes"][0]["primitives"][0]["indices"] = 3
    if skin:
        doc["meshes"][0]["primitives"][0]["attributes"].update({"JOINTS_0": 4, "WEIGHTS_0": 5})
        doc["nodes"][0]["skin"] = 0
        doc["skins"] = [{"joints": [0, 1]}]
    if buffer == "data":
        doc["buffers"][0]["uri"] = ("data:application/octet-stream;base64," +
                                    base64.b64encode(data).decode())
    elif buffer == "file":
        doc["buffers"][0]["uri"] = "triangle.bin"
    if extra_buffer:
        doc["buffers"].append({"byteLength": 4, "uri": extra_buffer})
    return json.dumps(doc, separators=(",", ":")).encode(), data


def glb(json_bytes, data):
    json_bytes += b" " * (-len(json_bytes) % 4)
    data += b"\0" * (-len(data) % 4)
    body = (struct.pack("<II", len(json_bytes), 0x4E4F534A) + json_bytes +
            struct.pack("<II", len(data), 0x004E4942) + data)
    return b"glTF" + struct.pack("<II", 2, 12 + len(body)) + body


def gltf_seeds():
    write("fuzz_gltf", "triangle-data-uri.gltf", gltf_document("data")[0])
    write("fuzz_gltf", "strip-skin-data-uri.gltf", gltf_document("data", mode=5, skin=True)[0])
    write("fuzz_gltf", "fan-unindexed.gltf", gltf_document("data", mode=6, indexed=False)[0])
    write("fuzz_gltf", "external-buffer.gltf", gltf_document("file", extra_buffer="../up.bin")[0])
    write("fuzz_gltf", "triangle.glb", glb(*gltf_document(None)))
    write("fuzz_gltf", "skin.glb", glb(*gltf_document(None, skin=True)))
    # Two small real files of Debian's assimp-testmodels, when installed.
    for source, name in (("glTF2/RecursiveNodes/RecursiveNodes.gltf", "recursive-nodes.gltf"),
                         ("glTF2/BoxBadNormals-glTF-Binary/BoxBadNormals.glb", "box.glb")):
        path = os.path.join("/usr/share/assimp/models", source)
        if os.path.exists(path):
            with open(path, "rb") as f:
                write("fuzz_gltf", name, f.read())


def riff(chunks):
    body = b"WAVE" + b"".join(struct.pack("<4sI", cid, len(data)) + data + (b"\0" if len(data) & 1 else b"")
                              for cid, data in chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def fmt(tag, channels, rate, bits, block, extra=None):
    data = struct.pack("<HHIIHH", tag, channels, rate, rate * block, block, bits)
    if extra is not None:
        data += struct.pack("<H", len(extra)) + extra
    return data


def wav_seeds():
    ramp = b"".join(struct.pack("<h", (i * 997) % 65536 - 32768) for i in range(64))
    write("fuzz_wav", "pcm16-mono.wav", riff([(b"fmt ", fmt(1, 1, 22050, 16, 2)), (b"data", ramp)]))
    write("fuzz_wav", "pcm8-stereo-list.wav",
          riff([(b"LIST", b"INFOISFT\x03\0\0\0dv\0"), (b"fmt ", fmt(1, 2, 8000, 8, 2)), (b"data", ramp[:63])]))
    sub_float = struct.pack("<HI", 32, 4) + struct.pack("<H", 3) + bytes(14)
    write("fuzz_wav", "extensible-float.wav",
          riff([(b"fmt ", fmt(0xFFFE, 1, 48000, 32, 4, sub_float)), (b"data", bytes(64))]))
    ima_block = struct.pack("<hBB", 100, 20, 0) + bytes(range(60))
    write("fuzz_wav", "ima-mono.wav",
          riff([(b"fmt ", fmt(0x11, 1, 22050, 4, 64, struct.pack("<H", 121))),
                (b"fact", struct.pack("<I", 200)), (b"data", ima_block * 2)]))
    coefs = [(256, 0), (512, -256), (0, 0), (192, 64), (240, 0), (460, -208), (392, -232)]
    ms_extra = struct.pack("<HH", 114, len(coefs)) + b"".join(struct.pack("<hh", a, b) for a, b in coefs)
    ms_block = struct.pack("<BhhH", 1, 16, 0, 0) + bytes(range(57))[:57]
    write("fuzz_wav", "msadpcm-mono.wav",
          riff([(b"fmt ", fmt(2, 1, 22050, 4, 64, ms_extra)), (b"data", ms_block)]))


def ogg_seeds():
    # One Ogg page whose first packet is no Vorbis header (an Opus one): the
    # real Vorbis files come from the sound tests' fixtures (scripts/fuzz.sh).
    packet = b"OpusHead" + bytes([1, 1, 0, 0, 0x80, 0xBB, 0, 0, 0, 0, 0])
    page = b"OggS" + bytes([0, 2]) + bytes(8) + struct.pack("<III", 1, 0, 0) + bytes([1, len(packet)]) + packet
    write("fuzz_ogg", "opus-head.ogg", page)


def world_seeds():
    def scene(triangles, records):
        out = struct.pack("<H", len(triangles))
        for tri in triangles:
            out += struct.pack("<9f", *[c for p in tri for c in p])
        for rec in records:
            out += struct.pack("<7f", *rec)
        return out
    floor = [((-10, 0, -10), (10, 0, -10), (10, 0, 10)), ((-10, 0, -10), (10, 0, 10), (-10, 0, 10))]
    step = [((0, 0.2, 0), (2, 0.2, 0), (2, 0.2, 1)), ((0, 0, 0), (2, 0, 0), (2, 0.2, 0))]
    # A ray down onto the floor and a body walking along it, onto a step.
    write("fuzz_world", "floor.bin", scene(floor + step, [(1, 5, -3, 0, -1, 0.5, 0.3), (0, 0.3, -2, 0, 0, 1, 100)]))
    # Degenerate triangles, a ray along an axis in a face plane, a zero ray.
    write("fuzz_world", "degenerate.bin",
          scene([((0, 0, 0), (0, 0, 0), (1, 1, 1)), ((0, 0, 0), (1, 1, 1), (2, 2, 2))] + floor,
                [(-10, 0, -20, 0, 0, 1, 1e30), (0, 1, 0, 0, 0, 0, 1)]))


GENERATORS = [settings_seeds, zip_seeds, lz_seeds, console_seeds, gltf_seeds, world_seeds, wav_seeds, ogg_seeds]

if __name__ == "__main__":
    for generate in GENERATORS:
        generate()
