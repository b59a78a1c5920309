#!/usr/bin/env bash
# Fault drill: 10,000 random messages with out-of-range parameters posted to
# the main window by another program (tests/e2e/programs/MessageFlood.cpp,
# fixed seed). None asks the program to end; afterwards it must still answer:
# a real Escape ends it with exit code 0 and a clean shut-down.
# The flood leaves out what would hold any program in one of the system's
# modal loops until a person ends it (moving, sizing, the window menu, the
# screen saver). DV_FLOOD_SEED picks another flood; DV_FLOOD_TRACE=1 writes
# each message to trace.txt first and posts them slowly, so the last lines
# name the message being handled when something goes wrong; DV_FLOOD_COUNT
# sets the number of messages.
# A posted WM_SETREDRAW FALSE would reach the default window procedure, which
# clears WS_VISIBLE without hiding the window; the system then neither
# activates nor hit-tests it, and the program would be deaf to keys and
# clicks. The window plug-in keeps it visible: after the flood the drill
# sends one more such message and checks.
source "$(dirname "$0")/e2e-lib.bash"
helper=$(dirname "$E2E_EXE")/MessageFlood.exe
seed=${DV_FLOOD_SEED:-20261215}
count=${DV_FLOOD_COUNT:-10000}

# Windowed at the screen's size, so that a switch to full screen (F1 in the
# flood) finds the one display mode the virtual screen offers.
e2e_settings "FullScreen 0" "Width 1280" "Height 1024"
e2e_start
w=$(e2e_window 60) || fail "no window appeared"
e2e_wait_log dvLog.txt "Initializing dvCPluginVideo" 30 || fail "the program did not start fully"
trace=; [ -n "${DV_FLOOD_TRACE:-}" ] && trace="Z:$E2E_DIR/trace.txt"
wine "$helper" flood "$seed" "$count" $trace >"$E2E_DIR/helper.txt" 2>/dev/null \
  || { e2e_no_crash; fail "helper: $(cat "$E2E_DIR/helper.txt")"; }
note "helper: $(cat "$E2E_DIR/helper.txt")"
kill -0 "$E2E_PID" 2>/dev/null || { e2e_no_crash; fail "the program ended during the flood"; }
e2e_no_crash
grep -q "visible=1" "$E2E_DIR/helper.txt" || fail "the flood left the window without WS_VISIBLE"
wine "$helper" redraw-off >"$E2E_DIR/redraw.txt" 2>/dev/null || fail "helper: $(cat "$E2E_DIR/redraw.txt")"
note "helper: $(cat "$E2E_DIR/redraw.txt")"
grep -q "visible=1" "$E2E_DIR/redraw.txt" || fail "WM_SETREDRAW FALSE took WS_VISIBLE from the window"

ended=
for attempt in 1 2 3 4; do
  # A click away from any open menu closes it, then Escape reaches the program.
  xdotool mousemove 640 700 click 1
  sleep 0.5
  e2e_focus "$w"
  xdotool key Escape
  if e2e_wait_exit 8; then ended=$attempt; break; fi
done
[ -n "$ended" ] || fail "the program did not answer Escape after the flood"
note "ended after $ended Escape key(s)"
e2e_clean_exit
note "errors: $(e2e_log dvError.txt)"
note "ok"
