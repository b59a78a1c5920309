#!/usr/bin/env bash
# A model file is read once, however it is drawn or posed: the model
# viewer's --shot of animated glTF files (a skin, morph targets, nodes moved
# by a clip) posed at a time of their clip, and of a .glb without any, drawn
# at rest; and --pose of that static .glb at rest. Counted from outside:
# Wine's file trace (WINEDEBUG=trace+file) prints every CreateFileW with the
# name the program gave, and the model's name must appear in exactly one of
# them. (Posing once read the file a second time.)
source "$(dirname "$0")/e2e-lib.bash"
e2e_use_model_viewer
tools=$(cd "$(dirname "$0")/../../tools" && pwd)
for kind in anim-skin anim-morph anim-node cube; do
  python3 "$tools/model_gen.py" "$kind" "$E2E_DIR/$kind.glb" >/dev/null || fail "could not write $kind.glb"
done

# FILE | OUTPUT | the viewer's arguments
cases=(
  "anim-skin.glb|shot.png|--shot anim-skin.glb shot.png --size 64x48 --clip 0 --time 0.7"
  "anim-morph.glb|shot.png|--shot anim-morph.glb shot.png --size 64x48 --clip 0 --time 1.5"
  "anim-node.glb|shot.png|--shot anim-node.glb shot.png --size 64x48 --clip 0 --time 0.35"
  "cube.glb|shot.png|--shot cube.glb shot.png --size 64x48"
  "cube.glb|pose.txt|--pose cube.glb -1 0 pose.txt"
)
for c in "${cases[@]}"; do
  IFS='|' read -r file output arguments <<<"$c"
  rm -f "$E2E_DIR/$output"
  # shellcheck disable=SC2086 # the arguments split on spaces
  WINEDEBUG=trace+file e2e_start $arguments
  e2e_wait_exit 120 || fail "$arguments: did not end"
  e2e_no_crash
  [ "$E2E_RC" = 0 ] || fail "$arguments: $(e2e_rc_text); errors: $(e2e_log dvError.txt)"
  [ -s "$E2E_DIR/$output" ] || fail "$arguments: no $output"
  opens=$(grep -c "CreateFileW L\"[^\"]*$file\"" "$E2E_DIR/stderr.txt")
  [ "$opens" = 1 ] || fail "$arguments: opened $opens times: $(grep "CreateFileW L\"[^\"]*$file\"" "$E2E_DIR/stderr.txt" | head -3)"
  note "$arguments: $file opened once"
done
note "ok"
