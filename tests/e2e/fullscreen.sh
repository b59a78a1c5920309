#!/usr/bin/env bash
# With no Settings.ini the program opens full screen at 1280x1024: the window
# sits at (0, 0) with no caption or border.
source "$(dirname "$0")/e2e-lib.bash"

e2e_start
w=$(e2e_window 60) || fail "no window appeared"
e2e_wait_geometry "$w" "0 0 1280 1024" || fail "expected 0 0 1280 1024, not $(e2e_geometry "$w")"
note "window at $(e2e_geometry "$w")"
e2e_ready || fail "start-up did not end"
e2e_focus "$w"
xdotool keydown alt key F4 keyup alt
e2e_wait_exit 15 || fail "program did not end after Alt+F4"
[ "$E2E_RC" = 0 ] || fail "exit code $E2E_RC"
[ ! -s "$E2E_DIR/dvError.txt" ] || fail "errors logged: $(e2e_log dvError.txt)"
note "ok"
