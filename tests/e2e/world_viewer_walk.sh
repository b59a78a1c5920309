#!/usr/bin/env bash
# The world viewer walks a level: on a generated floor (tools/level_gen.py
# town-still with no boxes: 64 x 64 at y = 0) the walker is placed above its
# middle and falls onto it; W held for a while walks it along +Z (yaw 0, the
# way the first-person camera starts looking) at 3 units a second; Escape
# ends the viewer with exit code 0 and its last position in dvLog.txt: on the
# ground, its centre one radius (0.3) above the floor, moved forward and not
# sideways, and nothing logged as an error.
source "$(dirname "$0")/e2e-lib.bash"
e2e_use_sample WorldViewer
python3 "$(dirname "$0")/../../tools/level_gen.py" town-still "$E2E_DIR/floor.gltf" 1 0 || fail "could not write the floor"

e2e_start floor.gltf
w=$(e2e_window 60 "^Dravnix World Viewer\$") || { e2e_no_crash; fail "no window appeared: $(e2e_log dvError.txt)"; }
e2e_wait_log dvLog.txt " Walker placed at " 60 || fail "the walker was not placed: $(e2e_log dvError.txt)"
start=$(e2e_log dvLog.txt | sed -n 's/.* Walker placed at (\(.*\))$/\1/p')
e2e_focus "$w"
xdotool keydown w
# Held for about two seconds of the viewer's frames: the key is the input, not a wait for it.
sleep 2
xdotool keyup w
e2e_focus "$w"
xdotool key Escape
e2e_wait_exit 60 || fail "the viewer did not end on Escape"
e2e_no_crash
[ "$E2E_RC" = 0 ] || fail "exit code $E2E_RC: $(e2e_log dvError.txt)"
end=$(e2e_log dvLog.txt | sed -n 's/.* Walker at (\(.*\))\(, on the ground\)\{0,1\}$/\1\2/p')
[ -n "$end" ] || fail "no last position: $(e2e_log dvLog.txt | tail -5)"
awk -v s="$start" -v e="$end" 'BEGIN {
  split(s, a, ", "); split(e, b, ", ")
  ok = b[4] == "on the ground" && b[2] > 0.29 && b[2] < 0.31 && b[3] - a[3] > 1.0 && b[1] - a[1] < 0.01 && a[1] - b[1] < 0.01
  exit ok ? 0 : 1 }' || fail "walked from ($start) to ($end): expected on the ground at y 0.3, forward along +Z"
[ ! -s "$E2E_DIR/dvError.txt" ] || fail "errors: $(e2e_log dvError.txt)"
note "walked from ($start) to ($end)"
echo "PASS"
