#!/usr/bin/env bash
# The console with real keys: the console key opens it; while it is open
# Escape only closes it and F1/F11 do nothing; an unknown name gives the
# not-found line and warning; "exit" and then, in a second run, "quit" end
# the program with exit code 0.
source "$(dirname "$0")/e2e-lib.bash"

run_console() {
  e2e_settings "FullScreen 0" "Width 800" "Height 600"
  e2e_start
  W=$(e2e_window 60) || fail "no window appeared"
  sleep 1
  e2e_focus "$W"
  sleep 0.5
}

alive() { kill -0 "$E2E_PID" 2>/dev/null; }

# ---- run 1: open, Escape, F1/F11 swallowed, unknown name, exit ----------------
run_console
xdotool key grave
sleep 0.5
xdotool key Escape          # closes the console; the game must not see it
sleep 1
alive || fail "Escape with the console open ended the program"

xdotool key grave
sleep 0.5
xdotool key F1 F11
sleep 1
alive || fail "program ended after F1/F11 in the console"
read -r _ _ cw ch < <(e2e_geometry "$W")
[ "$cw" = 800 ] && [ "$ch" = 600 ] || fail "F1 reached the game while the console was open (${cw}x$ch)"
ls "$E2E_DIR"/*.bmp >/dev/null 2>&1 && fail "F11 reached the game while the console was open"
e2e_log dvLog.txt | grep -q "Resetting the Direct3D device" && fail "F1 reset the device"

xdotool type --delay 50 "nope"
xdotool key Return
e2e_wait_log dvLog.txt 'Command "nope" not found' 10 || fail "no not-found line: $(e2e_log dvLog.txt | tail -5)"
e2e_wait_log dvWarning.txt "Command: nope doesn't exist" 5 || fail "no warning: $(e2e_log dvWarning.txt)"
if [ -n "${DV_CONSOLE_SHOT:-1}" ]; then
  sleep 0.5
  e2e_screenshot console.png
fi

xdotool type --delay 50 "exit"
xdotool key Return
e2e_wait_exit 20 || fail "program did not end after typing exit"
[ "$E2E_RC" = 0 ] || fail "exit code $E2E_RC after exit"
e2e_log dvLog.txt | grep -qx "exit" || fail "no echo line 'exit' in dvLog.txt"
note "exit: ok"

# ---- run 2: quit ----------------------------------------------------------------
run_console
xdotool key grave
sleep 0.5
xdotool type --delay 50 "quit"
xdotool key Return
e2e_wait_exit 20 || fail "program did not end after typing quit"
[ "$E2E_RC" = 0 ] || fail "exit code $E2E_RC after quit"
e2e_log dvLog.txt | grep -qx "quit" || fail "no echo line 'quit' in dvLog.txt"
[ ! -s "$E2E_DIR/dvError.txt" ] || fail "errors logged: $(e2e_log dvError.txt)"
note "quit: ok"
