#!/usr/bin/env bash
# The model viewer's --shot against an outside drawing: for real files of
# assimp-testmodels and generated ones, rest and posed, the silhouette in the
# viewer's picture and the one tools/gltf_silhouette.py draws from the file
# (gltf_pose.py's triangles, an ordinary look-at and perspective camera, none
# of the engine's code) cover the same pixels: intersection over union at
# least 0.98. That catches a mirrored, misplaced or wrongly posed model, which
# a picture the engine made as its own reference would keep. The cameras see
# the front of the open sheet of simple_skin: the engine culls back faces,
# the outside drawing does not, and a closed surface's outline is the same
# either way. The viewer's own framing (no --camera) is drawn there too.
# A .x file, left-handed, is checked by where three boxes off its axes land.
# The comparison must fail for the model mirrored in X, and --shot must end
# with 1 after its error line for a clip the file lacks or a camera it
# cannot hold upright.
source "$(dirname "$0")/e2e-lib.bash"
e2e_use_model_viewer
tools=$(cd "$(dirname "$0")/../../tools" && pwd)
models=/usr/share/assimp/models/glTF2
for kind in anim-skin anim-node anim-instance cube; do
  python3 "$tools/model_gen.py" "$kind" "$E2E_DIR/$kind.glb" >/dev/null || fail "could not write $kind.glb"
done

# shot NAME FILE ARGUMENT...: the viewer's picture of FILE as NAME.png.
shot() {
  local name=$1 file=$2; shift 2
  local arg=$file; [ "${file#/}" != "$file" ] && arg="Z:$file"
  rm -f "$E2E_DIR/$name.png"
  e2e_start --shot "$arg" "$name.png" "$@"
  e2e_wait_exit 120 || fail "$name: --shot did not end"
  e2e_no_crash
  [ "$E2E_RC" = 0 ] || fail "$name: $(e2e_rc_text); errors: $(e2e_log dvError.txt)"
  [ -f "$E2E_DIR/$name.png" ] || fail "$name: --shot ended with 0 but wrote no picture"
}

# FILE | viewer arguments | the outside drawing's camera (the same one)
cases=(
  "$models/BoxTextured-glTF/BoxTextured.gltf|--camera 1.5,1.2,2.5,0,0,0,40|--camera 1.5,1.2,2.5,0,0,0,40"
  "$models/BoxTextured-glTF/BoxTextured.gltf|--size 640x360|--framed"
  "$models/BoxTexcoords-glTF/boxTexcoords.gltf|--size 400x300 --camera -3,2,4,0.2,0,0,45|--camera -3,2,4,0.2,0,0,45"
  "$models/2CylinderEngine-glTF-Binary/2CylinderEngine.glb|--camera 500,300,700,0,-40,0,50|--camera 500,300,700,0,-40,0,50"
  "$models/simple_skin/simple_skin.gltf|--camera 0.4,1,3,-0.25,0.75,0,50 --clip 0 --time 1.0|--camera 0.4,1,3,-0.25,0.75,0,50 --clip 0 --time 1.0"
  "anim-skin.glb|--camera 1.5,3,4,0.7,2.2,0,40 --clip 0 --time 0.7|--camera 1.5,3,4,0.7,2.2,0,40 --clip 0 --time 0.7"
  "anim-node.glb|--camera 2,0.5,2.5,0.5,-0.85,-0.25,40 --clip 0 --time 0.35|--camera 2,0.5,2.5,0.5,-0.85,-0.25,40 --clip 0 --time 0.35"
  "anim-instance.glb|--size 300x500 --camera 6,5,6,1.2,2.1,-1.9,45 --clip 0 --time 0.8|--camera 6,5,6,1.2,2.1,-1.9,45 --clip 0 --time 0.8"
  "cube.glb||--framed"
)
n=0
for c in "${cases[@]}"; do
  IFS='|' read -r file viewer outside <<<"$c"
  n=$((n + 1))
  name=$(basename "$file"); name=${name%.*}-$n
  full=$file; [ "${file#/}" = "$file" ] && full=$E2E_DIR/$file
  # shellcheck disable=SC2086 # the argument lists split on spaces
  shot "$name" "$file" $viewer
  # shellcheck disable=SC2086
  result=$(python3 "$tools/gltf_silhouette.py" "$full" "$E2E_DIR/$name.png" $outside \
             --diff "$E2E_DIR/$name-diff.png") ||
    fail "$name ($viewer): $result; difference (grey both, red picture only, blue drawn only): $E2E_DIR/$name-diff.png"
  note "$(basename "$file") ${viewer:-(framed)}: $result"
done

# The check of the check: the posed arm and the posed sheet mirrored in X.
for mirrored in "anim-skin-6|$E2E_DIR/anim-skin.glb|--camera 1.5,3,4,0.7,2.2,0,40 --clip 0 --time 0.7" \
                "simple_skin-5|$models/simple_skin/simple_skin.gltf|--camera 0.4,1,3,-0.25,0.75,0,50 --clip 0 --time 1.0"; do
  IFS='|' read -r name full outside <<<"$mirrored"
  # shellcheck disable=SC2086
  if result=$(python3 "$tools/gltf_silhouette.py" "$full" "$E2E_DIR/$name.png" $outside --mirror-x); then
    fail "$name mirrored in X passes the comparison: $result"
  fi
  note "$(basename "$full") mirrored in X (must fail): $result"
done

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
# NAME | camera | the box that must be right of the centre
for x in "boxes-front|0,0,-6,0,0,0,40|+X" "boxes-side|6,0,0,0,0,0,40|+Z"; do
  IFS='|' read -r name camera right <<<"$x"
  shot "$name" boxes.x --camera "$camera"
  read -r column row <<<"$(where "$E2E_DIR/$name.png")" || fail "$name: $column"
  if [ "$column" -le 20 ] || [ "$row" -ge -20 ]; then
    fail "$name: the drawn boxes' mean lies $column px right and $((-row)) px above the centre: $right is not on the right or +Y not up"
  fi
  note "boxes.x seen from $camera: $right on the right ($column px), +Y up ($((-row)) px)"
done

# FILE | arguments | the error line expected in dvError.txt
errors=(
  "anim-node.glb|--clip 3 --time 0|Failed to pose anim-node.glb: no clip 3"
  "cube.glb|--camera 0,5,0,0,0,0,40|--shot: --camera 0,5,0,0,0,0,40 is not understood"
)
for e in "${errors[@]}"; do
  IFS='|' read -r file arguments line <<<"$e"
  rm -f "$E2E_DIR/dvError.txt" "$E2E_DIR/refused.png"
  # shellcheck disable=SC2086
  e2e_start --shot "$file" refused.png $arguments
  e2e_wait_exit 60 || fail "--shot $file $arguments did not end"
  e2e_no_crash
  [ "$E2E_RC" = 1 ] || fail "--shot $file $arguments: $(e2e_rc_text), expected 1"
  e2e_log dvError.txt | grep -qF -e "$line" || fail "--shot $file $arguments: no \"$line\": $(e2e_log dvError.txt)"
  [ ! -f "$E2E_DIR/refused.png" ] || fail "--shot $file $arguments: a picture was written"
  note "--shot $file $arguments: exit 1, $line"
done
note "ok"
