#!/usr/bin/env bash
# The main window: windowed 800x600 centred with its caption; Alt+F4 ends the
# program cleanly with the shut-down lines in the exact reverse of start-up.
source "$(dirname "$0")/e2e-lib.bash"

e2e_settings "FullScreen 0" "Width 800" "Height 600"
e2e_start
w=$(e2e_window 60) || fail "no window appeared"
sleep 1
read -r x y cw ch < <(e2e_geometry "$w")
note "client area at $x,$y size ${cw}x$ch"
[ "$cw" = 800 ] && [ "$ch" = 600 ] || fail "client area is ${cw}x$ch, expected 800x600"
# Centred: the outer frame is centred, so the client area sits a little below
# and right of the exact centre; allow the frame's size.
cx=$((x + cw / 2)); cy=$((y + ch / 2))
[ $((cx - 640)) -ge -10 ] && [ $((cx - 640)) -le 10 ] || fail "not centred horizontally ($cx)"
[ $((cy - 512)) -ge -40 ] && [ $((cy - 512)) -le 40 ] || fail "not centred vertically ($cy)"

e2e_focus "$w"
xdotool keydown alt key F4 keyup alt
e2e_wait_exit 15 || fail "program did not end after Alt+F4"
[ "$E2E_RC" = 0 ] || fail "exit code $E2E_RC"

# Shut-down lines are the exact reverse of the initialisation lines.
init=$(e2e_log dvLog.txt | sed -n 's/^Initializing //p')
down=$(e2e_log dvLog.txt | sed -n 's/^Shutting down //p' | tac)
note "initialised: $(echo $init)"
[ -n "$init" ] || fail "no Initializing lines"
[ "$init" = "$down" ] || fail "shut-down order is not the reverse of start-up: $(echo $down)"
[ ! -s "$E2E_DIR/dvError.txt" ] || fail "errors logged: $(e2e_log dvError.txt)"
note "ok"
