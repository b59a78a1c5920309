#!/usr/bin/env bash
# The model viewer's --shot against an outside drawing: for real files of
# assimp-testmodels and generated ones, rest and posed, the silhouette in the
# viewer's picture and the one drawn from the file alone cover the same
# pixels: intersection over union at least 0.98. glTF files are drawn by
# tools/gltf_silhouette.py (gltf_pose.py's triangles, an ordinary look-at and
# perspective camera, glTF's rules for what a material leaves undrawn: a MASK
# below its cutoff, the back of a single-sided triangle), text .x files by
# tools/x_silhouette.py (the Mesh and Frame objects as the .x format defines
# them, in its left-handed coordinates, with Direct3D's left-handed camera);
# none of the engine's code in either. That catches a mirrored, misplaced or
# wrongly posed model, which a picture the engine made as its own reference
# would keep. The viewer's own framing (no --camera) is drawn there too.
# The comparison must fail for the model mirrored in X: a glTF model
# mirrored by the outside drawing, and a .x file written mirrored (its arm
# along -X) held to the drawing of the one that is not. A .x file is also
# checked by where three boxes off its axes land. Every picture comes from
# one start of the viewer. --shot must end with 1 after its error line for a
# clip the file lacks or a camera it cannot hold upright.
source "$(dirname "$0")/e2e-lib.bash"
e2e_use_model_viewer
tools=$(cd "$(dirname "$0")/../../tools" && pwd)
models=/usr/share/assimp/models/glTF2
x=/usr/share/assimp/models/X
for kind in anim-skin anim-node anim-morph anim-instance anim-clips anim-character materials cube; do
  python3 "$tools/model_gen.py" "$kind" "$E2E_DIR/$kind.glb" >/dev/null || fail "could not write $kind.glb"
done
python3 "$tools/model_gen.py" signpost "$E2E_DIR/signpost.x" || fail "could not write signpost.x"
python3 "$tools/model_gen.py" signpost "$E2E_DIR/mirrored.x" mirrored || fail "could not write mirrored.x"

# NAME | FILE | viewer arguments | the outside drawing's camera (the same one)
# [| the file drawn outside, when not FILE]
cases=(
  "BoxTextured|$models/BoxTextured-glTF/BoxTextured.gltf|--camera 1.5,1.2,2.5,0,0,0,40|--camera 1.5,1.2,2.5,0,0,0,40"
  "BoxTextured-framed|$models/BoxTextured-glTF/BoxTextured.gltf|--size 640x360|--framed"
  "boxTexcoords|$models/BoxTexcoords-glTF/boxTexcoords.gltf|--size 400x300 --camera -3,2,4,0.2,0,0,45|--camera -3,2,4,0.2,0,0,45"
  "2CylinderEngine|$models/2CylinderEngine-glTF-Binary/2CylinderEngine.glb|--camera 500,300,700,0,-40,0,50|--camera 500,300,700,0,-40,0,50"
  "TextureTransformTest|$models/textureTransform/TextureTransformTest.gltf|--size 400x300|--framed"
  "simple_skin|$models/simple_skin/simple_skin.gltf|--camera 0.4,1,3,-0.25,0.75,0,50 --clip 0 --time 1.0|--camera 0.4,1,3,-0.25,0.75,0,50 --clip 0 --time 1.0"
  "anim-skin|anim-skin.glb|--camera 1.5,3,4,0.7,2.2,0,40 --clip 0 --time 0.7|--camera 1.5,3,4,0.7,2.2,0,40 --clip 0 --time 0.7"
  "anim-node|anim-node.glb|--camera 2,0.5,2.5,0.5,-0.85,-0.25,40 --clip 0 --time 0.35|--camera 2,0.5,2.5,0.5,-0.85,-0.25,40 --clip 0 --time 0.35"
  "anim-morph|anim-morph.glb|--camera 1.5,1.5,4,1.25,0.5,0.3,45 --clip 0 --time 1.5|--camera 1.5,1.5,4,1.25,0.5,0.3,45 --clip 0 --time 1.5"
  "anim-morph-rest|anim-morph.glb|--camera 1.5,1.5,4,1.25,0.5,0.3,45|--camera 1.5,1.5,4,1.25,0.5,0.3,45"
  "anim-instance|anim-instance.glb|--size 300x500 --camera 6,5,6,1.2,2.1,-1.9,45 --clip 0 --time 0.8|--camera 6,5,6,1.2,2.1,-1.9,45 --clip 0 --time 0.8"
  "anim-clips|anim-clips.glb|--size 320x240 --clip 1 --time 0.25|--framed --clip 1 --time 0.25"
  "anim-character|anim-character.glb|--size 400x300 --camera 0.3,1.2,3.4,0,0.95,0,40 --clip 0 --time 0.5|--camera 0.3,1.2,3.4,0,0.95,0,40 --clip 0 --time 0.5"
  "materials|materials.glb|--size 400x300 --camera 0.07,-0.4,4.5,0.07,-0.4,0,45|--camera 0.07,-0.4,4.5,0.07,-0.4,0,45"
  "cube|cube.glb||--framed"
  "test_cube_text|$x/test_cube_text.x|--size 400x300 --camera 3,2.5,-4,0,0,0,45|--camera 3,2.5,-4,0,0,0,45"
  # The binary and compressed cubes hold the text cube's numbers token for token.
  "test_cube_binary|$x/test_cube_binary.x|--size 320x240 --camera 3,2.5,-4,0,0,0,45|--camera 3,2.5,-4,0,0,0,45|$x/test_cube_text.x"
  "test_cube_compressed|$x/test_cube_compressed.x|--size 320x240 --camera 3,2.5,-4,0,0,0,45|--camera 3,2.5,-4,0,0,0,45|$x/test_cube_text.x"
  "kwxport_test_cubewithvcolors|$x/kwxport_test_cubewithvcolors.x|--size 320x240 --camera 1.5,1.25,-2,0,0,0,45|--camera 1.5,1.25,-2,0,0,0,45"
  "signpost-framed|signpost.x|--size 400x300|--framed"
  "signpost|signpost.x|--size 320x240 --camera 4,3,-3,0.9,0,0.3,45|--camera 4,3,-3,0.9,0,0.3,45"
)
# A .x file's coordinates are left-handed: looking along +Z with +Y up, +X
# is on the right; looking along -X, +Z is. Three boxes (closed, so culling
# does not change their outline), each off the origin along one axis, and
# two cameras in the file's own coordinates: where the covered pixels lie
# says whether the model and the camera are both mirrored as the file means.
python3 - "$E2E_DIR/boxes.x" <<'PY' || fail "could not write boxes.x"
import sys
boxes = [((0.5, -0.5, -0.5), (1.5, 0.5, 0.5)),   # +X
         ((-0.5, 0.5, -0.5), (0.5, 1.5, 0.5)),   # +Y
         ((-0.5, -0.5, 0.5), (0.5, 0.5, 1.5))]   # +Z
faces = [(0, 2, 6, 4), (1, 5, 7, 3), (0, 4, 5, 1), (2, 3, 7, 6), (0, 1, 3, 2), (4, 6, 7, 5)]
vertices, triangles = [], []
for low, high in boxes:
    base = len(vertices)
    vertices += [(high[0] if i & 4 else low[0], high[1] if i & 2 else low[1], high[2] if i & 1 else low[2])
                 for i in range(8)]
    for a, b, c, d in faces:  # clockwise seen from outside in left-handed coordinates
        triangles += [(base + a, base + b, base + c), (base + a, base + c, base + d)]
with open(sys.argv[1], 'w') as f:
    f.write('xof 0303txt 0032\nMesh boxes {\n %d;\n' % len(vertices))
    f.write(',\n'.join(' %g;%g;%g;' % v for v in vertices) + ';\n %d;\n' % len(triangles))
    f.write(',\n'.join(' 3;%d,%d,%d;' % t for t in triangles) + ';\n}\n')
PY
# NAME | camera | the box that must be right of the centre
where_cases=("boxes-front|0,0,-6,0,0,0,40|+X" "boxes-side|6,0,0,0,0,0,40|+Z")

shots=()
for c in "${cases[@]}"; do
  IFS='|' read -r name file viewer _ <<<"$c"
  # shellcheck disable=SC2206 # the argument lists split on spaces
  shots+=(--shot "$file" "$name.png" $viewer)
done
for w in "${where_cases[@]}"; do
  IFS='|' read -r name camera _ <<<"$w"
  shots+=(--shot boxes.x "$name.png" --camera "$camera")
done
shots+=(--shot mirrored.x mirrored.png --size 320x240 --camera "4,3,-3,0.9,0,0.3,45")
e2e_shots "${shots[@]}"

for c in "${cases[@]}"; do
  IFS='|' read -r name file viewer outside drawn <<<"$c"
  drawn=${drawn:-$file}
  [ "${drawn#/}" = "$drawn" ] && drawn=$E2E_DIR/$drawn
  tool=gltf_silhouette.py; [ "${drawn##*.}" = x ] && tool=x_silhouette.py
  # shellcheck disable=SC2086
  result=$(python3 "$tools/$tool" "$drawn" "$E2E_DIR/$name.png" $outside --diff "$E2E_DIR/$name-diff.png") ||
    fail "$name ($viewer): $result; difference (grey both, red picture only, blue drawn only): $E2E_DIR/$name-diff.png"
  note "$name ${viewer:-(framed)}: $result"
done

# The check of the check: the posed arm and the posed sheet mirrored in X by
# the outside drawing, and the signpost written mirrored held to the drawing
# of the one that is not.
for mirrored in "anim-skin|$E2E_DIR/anim-skin.glb|--camera 1.5,3,4,0.7,2.2,0,40 --clip 0 --time 0.7 --mirror-x" \
                "simple_skin|$models/simple_skin/simple_skin.gltf|--camera 0.4,1,3,-0.25,0.75,0,50 --clip 0 --time 1.0 --mirror-x" \
                "mirrored|$E2E_DIR/signpost.x|--camera 4,3,-3,0.9,0,0.3,45"; do
  IFS='|' read -r name full outside <<<"$mirrored"
  tool=gltf_silhouette.py; [ "${full##*.}" = x ] && tool=x_silhouette.py
  # shellcheck disable=SC2086
  if result=$(python3 "$tools/$tool" "$full" "$E2E_DIR/$name.png" $outside); then
    fail "$name mirrored in X passes the comparison: $result"
  fi
  note "$name, mirrored in X (must fail): $result"
done

# where PICTURE: the covered pixels' mean column and row, from the centre, in pixels
where() {
  python3 - "$tools" "$1" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import gltf_silhouette
width, height, rows = gltf_silhouette.read_png(sys.argv[2])
mask = gltf_silhouette.picture_mask(rows, width, b'\xff\x00\xff')
covered = [i for i, m in enumerate(mask) if m]
if not covered:
    sys.exit('nothing drawn')
print('%.0f %.0f' % (sum(i % width for i in covered) / len(covered) - width / 2,
                     sum(i // width for i in covered) / len(covered) - height / 2))
PY
}
for w in "${where_cases[@]}"; do
  IFS='|' read -r name camera right <<<"$w"
  read -r column row <<<"$(where "$E2E_DIR/$name.png")" || fail "$name: $column"
  if [ "$column" -le 20 ] || [ "$row" -ge -20 ]; then
    fail "$name: the drawn boxes' mean lies $column px right and $((-row)) px above the centre: $right is not on the right or +Y not up"
  fi
  note "boxes.x seen from $camera: $right on the right ($column px), +Y up ($((-row)) px)"
done

# FILE | arguments | the error line expected in dvError.txt | a picture drawn
# all the same in that run (one that fails leaves the others be)
errors=(
  "anim-node.glb|--clip 3 --time 0 --shot cube.glb after.png|Failed to pose anim-node.glb: no clip 3|after.png"
  "cube.glb|--camera 0,5,0,0,0,0,40|--shot: --camera 0,5,0,0,0,0,40 is not understood|"
)
for e in "${errors[@]}"; do
  IFS='|' read -r file arguments line after <<<"$e"
  rm -f "$E2E_DIR/dvError.txt" "$E2E_DIR/refused.png" "$E2E_DIR/after.png"
  # shellcheck disable=SC2086
  e2e_start --shot "$file" refused.png $arguments
  e2e_wait_exit 60 || fail "--shot $file $arguments did not end"
  e2e_no_crash
  [ "$E2E_RC" = 1 ] || fail "--shot $file $arguments: $(e2e_rc_text), expected 1"
  e2e_log dvError.txt | grep -qF -e "$line" || fail "--shot $file $arguments: no \"$line\": $(e2e_log dvError.txt)"
  [ ! -f "$E2E_DIR/refused.png" ] || fail "--shot $file $arguments: a picture was written"
  [ -z "$after" ] || [ -f "$E2E_DIR/$after" ] || fail "--shot $file $arguments: no $after after the failed picture"
  note "--shot $file $arguments: exit 1, $line${after:+; $after drawn}"
done
note "ok"
