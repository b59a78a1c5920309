#!/usr/bin/env bash
# Files a glTF model names with non-ASCII characters, in its uris raw
# (UTF-8) and percent-encoded, are found and drawn: the model viewer's
# --shot --unlit of a quad whose buffer and base-colour image are such files
# shows the image's green where the quad is, never the magenta background.
# Each model also names an image no material uses, which is never read.
# The files are written here from glTF 2.0's own layout (a .gltf, a .bin, a
# PNG), none of the engine's code.
source "$(dirname "$0")/e2e-lib.bash"
e2e_use_model_viewer

# MODEL | buffer file | its uri | image file | its uri
cases=(
  "raw-buffer.gltf|ü.bin|ü.bin|été.png|%C3%A9t%C3%A9.png"
  "encoded-buffer.gltf|日本 ü.bin|%E6%97%A5%E6%9C%AC%20%C3%BC.bin|ü+1.png|ü+1.png"
)
for c in "${cases[@]}"; do
  IFS='|' read -r model bin bin_uri image image_uri <<<"$c"
  python3 - "$E2E_DIR" "$model" "$bin" "$bin_uri" "$image" "$image_uri" <<'PY' || fail "could not write $model"
import json, os, struct, sys, zlib
folder, model, bin_name, bin_uri, image_name, image_uri = sys.argv[1:]
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
rows = b"".join(b"\0" + b"\x00\xff\x00" * 4 for _ in range(4))  # 4 x 4 green
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 4, 4, 8, 2, 0, 0, 0)) +
       chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
positions = [-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0]
uvs = [0, 1, 1, 1, 1, 0, 0, 0]
indices = [0, 1, 2, 0, 2, 3]
data = struct.pack("<12f", *positions) + struct.pack("<8f", *uvs) + struct.pack("<6H", *indices)
gltf = {
    "asset": {"version": "2.0"},
    "scenes": [{"nodes": [0]}], "nodes": [{"mesh": 0}],
    "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "TEXCOORD_0": 1}, "indices": 2, "material": 0}]}],
    "materials": [{"pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}}],
    "textures": [{"source": 0}],
    "images": [{"uri": image_uri}, {"uri": "%C3%BC-unused.png"}],
    "buffers": [{"uri": bin_uri, "byteLength": len(data)}],
    "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 48},
                    {"buffer": 0, "byteOffset": 48, "byteLength": 32},
                    {"buffer": 0, "byteOffset": 80, "byteLength": 12}],
    "accessors": [{"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3",
                   "min": [-1, -1, 0], "max": [1, 1, 0]},
                  {"bufferView": 1, "componentType": 5126, "count": 4, "type": "VEC2"},
                  {"bufferView": 2, "componentType": 5123, "count": 6, "type": "SCALAR"}],
}
with open(os.path.join(folder, model), "w", encoding="utf-8") as out:
    json.dump(gltf, out, ensure_ascii=False)  # the raw names as UTF-8 bytes
with open(os.path.join(folder, bin_name), "wb") as out:
    out.write(data)
with open(os.path.join(folder, image_name), "wb") as out:
    out.write(png)
PY
done

WINEDEBUG=trace+file e2e_shots --shot raw-buffer.gltf raw.png --size 64x64 --unlit --shot encoded-buffer.gltf encoded.png --size 64x64 --unlit
for shot in raw encoded; do
  # The quad fills the middle of the frame: there every pixel is the image's green.
  green=$(e2e_count_colour "$shot.png" 16 16 32 32 '#00ff00')
  [ "$green" = 1024 ] || fail "$shot.png: $green of the 1024 middle pixels green; errors: $(e2e_log dvError.txt)"
  note "$shot.png: the middle 32 x 32 pixels all the image's green"
done
log=$(e2e_log dvLog.txt)
grep -q " Creating texture: été.png" <<<"$log" || fail "no texture made from été.png: $log"
grep -q " Creating texture: ü+1.png" <<<"$log" || fail "no texture made from ü+1.png: $log"
# Wine's file trace names every file opened: the used image, never the unused one.
grep -q 'CreateFileW L"[^"]*+1.png"' "$E2E_DIR/stderr.txt" || fail "the file trace shows no open of ü+1.png"
grep -q "unused.png" "$E2E_DIR/stderr.txt" && fail "the unused image was looked for"
note "ok"
