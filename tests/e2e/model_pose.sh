#!/usr/bin/env bash
# The model viewer's --pose against an outside reading: for real files of
# assimp-testmodels and generated ones (a skin with a scaled parent, inverse
# bind matrices and a skinned node whose own transform must not count;
# STEP, LINEAR and cubic-spline samplers; animated morph weights; a mesh
# drawn by two nodes under an animated one), the engine's processor pose and
# tools/gltf_pose.py (written from glTF 2.0, none of the engine's code) give
# the same vertices, in the same order, within 1e-4 of the model's size.
# A clip the file does not have ends the viewer with 1 after its error line.
source "$(dirname "$0")/e2e-lib.bash"
e2e_use_model_viewer
tools=$(cd "$(dirname "$0")/../../tools" && pwd)
models=/usr/share/assimp/models/glTF2
for kind in anim-skin anim-node anim-morph anim-instance; do
  python3 "$tools/model_gen.py" "$kind" "$E2E_DIR/$kind.glb" || fail "could not write $kind.glb"
done

# compare ENGINE OUTSIDE: same count, every coordinate within 1e-4 of the
# outside pose's extent.
compare() {
  python3 - "$1" "$2" <<'PY'
import sys
a = [list(map(float, l.split())) for l in open(sys.argv[1])]
b = [list(map(float, l.split())) for l in open(sys.argv[2])]
if len(a) != len(b) or not b:
    sys.exit("%d vertices, the outside reading %d" % (len(a), len(b)))
flat = [x for v in b for x in v]
size = max(max(flat) - min(flat), 1e-6)
worst = max(abs(x - y) for u, v in zip(a, b) for x, y in zip(u, v))
print("%d vertices, largest difference %.2g of a size %.3g" % (len(a), worst, size))
sys.exit(0 if worst <= 1e-4 * size else 1)
PY
}

cases=(
  "$models/simple_skin/simple_skin.gltf -1 0"
  "$models/simple_skin/simple_skin.gltf 0 1.5"
  "$models/glTF-Sample-Models/AnimatedMorphCube-glTF/AnimatedMorphCube.gltf 0 1.0"
  "$models/2CylinderEngine-glTF-Binary/2CylinderEngine.glb -1 0"
  "anim-skin.glb -1 0"
  "anim-skin.glb 0 0.7"
  "anim-node.glb 0 0.35"
  "anim-node.glb 0 1.3"
  "anim-morph.glb 0 0.6"
  "anim-instance.glb 0 0.8"
)
for c in "${cases[@]}"; do
  read -r file clip seconds <<<"$c"
  name=$(basename "$file")
  [ "${file#/}" != "$file" ] && arg="Z:$file" || arg=$file
  outside=$file; [ "${file#/}" = "$file" ] && outside=$E2E_DIR/$file
  python3 "$tools/gltf_pose.py" "$outside" "$clip" "$seconds" "$E2E_DIR/outside.txt" ||
    fail "$name $clip $seconds: the outside reading failed"
  rm -f "$E2E_DIR/engine.txt"
  e2e_start --pose "$arg" "$clip" "$seconds" engine.txt
  e2e_wait_exit 120 || fail "$name $clip $seconds: --pose did not end"
  [ "$E2E_RC" = 0 ] || fail "$name $clip $seconds: $(e2e_rc_text); errors: $(e2e_log dvError.txt)"
  e2e_no_crash
  result=$(compare "$E2E_DIR/engine.txt" "$E2E_DIR/outside.txt") ||
    fail "$name clip $clip at $seconds s: $result"
  note "$name clip $clip at $seconds s: $result"
done

e2e_start --pose anim-node.glb 3 0 engine.txt
e2e_wait_exit 60 || fail "--pose of a clip the file lacks did not end"
[ "$E2E_RC" = 1 ] || fail "--pose of a clip the file lacks: $(e2e_rc_text), expected 1"
e2e_log dvError.txt | grep -q "Failed to pose anim-node.glb: no clip 3" ||
  fail "--pose of a clip the file lacks: no error line: $(e2e_log dvError.txt)"
note "--pose anim-node.glb 3: exit 1, $(e2e_log dvError.txt | grep -o 'Failed to pose.*')"
note "ok"
