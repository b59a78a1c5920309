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
  e2e_ready || fail "start-up did not end"
  e2e_wait_geometry "$W" "* * 800 600" || fail "no 800x600 window: $(e2e_geometry "$W")"
  e2e_focus "$W"
}

alive() { kill -0 "$E2E_PID" 2>/dev/null; }

# lit SHOT X Y W H: fraction of the client-area rectangle that is not dark.
lit() {
  local shot=$1 x=$(($2 + WX)) y=$(($3 + WY))
  convert "$E2E_DIR/$shot" -crop "$4x$5+$x+$y" +repage -colorspace Gray -threshold 25% \
    -format '%[fx:mean]' info:
}
nonzero() { awk -v v="$1" 'BEGIN { exit !(v > 0) }'; }

# The open panel's separator row is lit; the rows around half the window are
# dark once the panel has slid away; the newest history lines are lit.
# Each captures the screen to SHOT first.
shown_open() { e2e_screenshot "$1" && nonzero "$(lit "$1" 100 266 600 16)"; }
shown_closed() { e2e_screenshot "$1" && [ "$(lit "$1" 0 230 800 80)" = 0 ]; }
shown_history() { e2e_screenshot "$1" && nonzero "$(lit "$1" 0 240 200 22)"; }

# ---- run 1: open, Escape, F1/F11 swallowed, unknown name, exit ----------------
run_console
read -r WX WY _ _ < <(e2e_geometry "$W")
xdotool key grave
e2e_until 10 shown_open open.png || fail "the console key did not open the console"
xdotool key Escape          # closes the console; the game must not see it
e2e_until 10 shown_closed closed.png || fail "Escape did not close the console"

# Opening again shows that the program is still there after that Escape.
xdotool key grave
e2e_until 10 shown_open open.png ||
  { alive || fail "Escape with the console open ended the program"; fail "the console did not open again"; }
xdotool key F1 F11

# The typed command comes after F1 and F11: once it has been answered and the
# answer drawn, the game has had its chance to see them.
xdotool type --delay 50 "nope"
xdotool key Return
e2e_wait_log dvLog.txt 'Command "nope" not found' 10 ||
  { alive || fail "program ended after F1/F11 in the console"; fail "no not-found line: $(e2e_log dvLog.txt | tail -5)"; }
e2e_wait_log dvWarning.txt "Command: nope doesn't exist" 5 || fail "no warning: $(e2e_log dvWarning.txt)"
# The open panel reaches down to row 300 of the 600: history lines above the
# separator at 270, the input line and the clock at 280, nothing below.
e2e_until 10 shown_history console.png || fail "no history lines on the open console"
read -r _ _ cw ch < <(e2e_geometry "$W")
[ "$cw" = 800 ] && [ "$ch" = 600 ] || fail "F1 reached the game while the console was open (${cw}x$ch)"
nonzero "$(lit console.png 100 266 600 16)" || fail "no separator row on the open console"
nonzero "$(lit console.png 720 276 80 20)" || fail "no clock on the open console"
[ "$(lit console.png 0 302 800 110)" = 0 ] || fail "console drawn below half the window"
[ "$(lit closed.png 0 230 800 80)" = 0 ] || fail "closed console still drawn"

xdotool type --delay 50 "exit"
xdotool key Return
e2e_wait_exit 20 || fail "program did not end after typing exit"
[ "$E2E_RC" = 0 ] || fail "exit code $E2E_RC after exit"
e2e_log dvLog.txt | grep -qx "exit" || fail "no echo line 'exit' in dvLog.txt"
# Every frame has run by now: F1 and F11 typed into the console left no trace.
ls "$E2E_DIR"/*.bmp >/dev/null 2>&1 && fail "F11 reached the game while the console was open"
e2e_log dvLog.txt | grep -q "Resetting the Direct3D device" && fail "F1 reset the device"
note "exit: ok"

# ---- run 2: quit ----------------------------------------------------------------
run_console
xdotool key grave           # the console takes the keys that follow at once
xdotool type --delay 50 "quit"
xdotool key Return
e2e_wait_exit 20 || fail "program did not end after typing quit"
[ "$E2E_RC" = 0 ] || fail "exit code $E2E_RC after quit"
e2e_log dvLog.txt | grep -qx "quit" || fail "no echo line 'quit' in dvLog.txt"
[ ! -s "$E2E_DIR/dvError.txt" ] || fail "errors logged: $(e2e_log dvError.txt)"
note "quit: ok"
