#!/usr/bin/env bash
# Fault drill: 10,000 random messages with out-of-range parameters posted to
# the main window by another program (tests/e2e/programs/MessageFlood.cpp,
# fixed seed). None asks the program to end; afterwards it must still answer:
# a real Escape ends it with exit code 0 and a clean shut-down.
# Not yet in CI: the program survives the flood (no crash, no error line) but
# then answers neither a click nor Escape, also with the messages that enter
# the system's move, size and menu loops left out of the flood. A capture
# taken after an earlier flood showed the window menu open over a black
# window. Run by hand (absolute path):
#   bash tests/e2e/unfinished/drill_flood.sh $PWD/build/x86_64/bin/IsThePointerAlive.exe
source "$(dirname "$0")/../e2e-lib.bash"
helper=$(dirname "$E2E_EXE")/MessageFlood.exe
seed=${DV_FLOOD_SEED:-20261215}

# Windowed at the screen's size, so that a switch to full screen (F1 in the
# flood) finds the one display mode the virtual screen offers.
e2e_settings "FullScreen 0" "Width 1280" "Height 1024"
e2e_start
w=$(e2e_window 60) || fail "no window appeared"
e2e_wait_log dvLog.txt "Initializing dvCPluginVideo" 30 || fail "the program did not start fully"
wine "$helper" flood "$seed" 10000 >"$E2E_DIR/helper.txt" 2>/dev/null \
  || { e2e_no_crash; fail "helper: $(cat "$E2E_DIR/helper.txt")"; }
note "helper: $(cat "$E2E_DIR/helper.txt")"
kill -0 "$E2E_PID" 2>/dev/null || { e2e_no_crash; fail "the program ended during the flood"; }
e2e_no_crash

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
