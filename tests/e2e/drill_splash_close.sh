#!/usr/bin/env bash
# Fault drill: the window closed during the start-up splash.
#  1. Alt+F4 on the splash window: the splash goes, the program starts
#     normally; a WM_CLOSE posted to the main window the moment it exists
#     (by the MessageFlood helper) then ends the program cleanly.
#  2. A WM_CLOSE posted to the splash from outside while it fades in: the
#     program starts normally and is closed with Alt+F4.
source "$(dirname "$0")/e2e-lib.bash"
helper=$(dirname "$E2E_EXE")/MessageFlood.exe

e2e_settings "FullScreen 0" "Width 640" "Height 480"

note "Alt+F4 on the splash, WM_CLOSE to the main window at once"
e2e_start
wine "$helper" close-main >"$E2E_DIR/helper.txt" 2>/dev/null &
helper_pid=$!
splash=
for i in $(seq 1 300); do
  splash=$(xdotool search --onlyvisible --pid "$E2E_PID" --name '^Splash$' 2>/dev/null | head -1)
  [ -n "$splash" ] && break
  sleep 0.05
done
[ -n "$splash" ] || fail "no splash window"
# Alt+F4 goes to the window that has the keyboard focus: the splash's.
splash_focused() { e2e_focus "$splash"; [ "$(xdotool getwindowfocus 2>/dev/null)" = "$splash" ]; }
e2e_until 10 splash_focused || fail "the splash window never took the focus"
xdotool keydown alt key F4 keyup alt
e2e_wait_exit 60 || fail "program did not end after its window was closed"
wait "$helper_pid" || fail "helper: $(cat "$E2E_DIR/helper.txt")"
note "helper: $(cat "$E2E_DIR/helper.txt")"
e2e_clean_exit
e2e_log dvLog.txt | grep -q "Initializing dvCD3D" || fail "the engine never started"

note "WM_CLOSE posted to the splash"
rm -f "$E2E_DIR"/dv*.txt
e2e_start
wine "$helper" close-splash >"$E2E_DIR/helper.txt" 2>/dev/null || fail "helper: $(cat "$E2E_DIR/helper.txt")"
note "helper: $(cat "$E2E_DIR/helper.txt")"
w=$(e2e_window 60) || { e2e_no_crash; fail "no main window after the splash was closed"; }
e2e_wait_log dvLog.txt "Initializing dvCPluginVideo" 30 || fail "the program did not start fully"
e2e_ready || fail "start-up did not end: $(e2e_log dvError.txt)"
e2e_focus "$w"
xdotool keydown alt key F4 keyup alt
e2e_wait_exit 20 || fail "program did not end after Alt+F4"
e2e_clean_exit
[ ! -s "$E2E_DIR/dvError.txt" ] || fail "errors logged: $(e2e_log dvError.txt)"
note "ok"
