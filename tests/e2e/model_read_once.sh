#!/usr/bin/env bash
# A model file is read once, however it is drawn: the model viewer's --shot
# of animated glTF files (a skin, morph targets, nodes moved by a clip) posed
# at a time of their clip, and of a .glb without any, drawn at rest. Counted
# from outside: Wine's file trace (WINEDEBUG=trace+file) prints every
# CreateFileW with the name the program gave, and the model's name must
# appear in exactly one of them. (Posing once read the file a second time.)
source "$(dirname "$0")/e2e-lib.bash"
e2e_use_model_viewer
tools=$(cd "$(dirname "$0")/../../tools" && pwd)
for kind in anim-skin anim-morph anim-node cube; do
  python3 "$tools/model_gen.py" "$kind" "$E2E_DIR/$kind.glb" >/dev/null || fail "could not write $kind.glb"
done

# FILE | the viewer's options besides --size
cases=(
  "anim-skin.glb|--clip 0 --time 0.7"
  "anim-morph.glb|--clip 0 --time 1.5"
  "anim-node.glb|--clip 0 --time 0.35"
  "cube.glb|"
)
for c in "${cases[@]}"; do
  IFS='|' read -r file options <<<"$c"
  rm -f "$E2E_DIR/shot.png"
  # shellcheck disable=SC2086 # the options split on spaces
  WINEDEBUG=trace+file e2e_start --shot "$file" shot.png --size 64x48 $options
  e2e_wait_exit 120 || fail "$file: --shot did not end"
  e2e_no_crash
  [ "$E2E_RC" = 0 ] || fail "$file: $(e2e_rc_text); errors: $(e2e_log dvError.txt)"
  [ -f "$E2E_DIR/shot.png" ] || fail "$file: no picture"
  opens=$(grep -c "CreateFileW L\"[^\"]*$file\"" "$E2E_DIR/stderr.txt")
  [ "$opens" = 1 ] || fail "$file ${options:-at rest}: opened $opens times: $(grep "CreateFileW L\"[^\"]*$file\"" "$E2E_DIR/stderr.txt" | head -3)"
  note "$file ${options:-at rest}: opened once"
done
note "ok"
