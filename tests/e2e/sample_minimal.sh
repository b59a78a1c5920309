#!/usr/bin/env bash
# samples/Minimal as a user builds it: scripts/test.sh installs the engine
# into a staging folder and builds the sample out of tree against that
# install alone. Run from a folder of its own (with the zlib1.dll its build
# copied), it opens its 640x480 window with its greeting drawn, takes the
# console command "hello NAME" (the greeting follows it), and on Escape
# shuts everything down in reverse with exit code 0 and nothing logged as
# an error or a warning.
source "$(dirname "$0")/e2e-lib.bash"

build=$(cd "$(dirname "$E2E_EXE")/../.." && pwd)
sample=$build/x86_64/samples/Minimal
[ -f "$sample/Minimal.exe" ] ||
  fail "no $sample/Minimal.exe (scripts/test.sh builds it against the staged install)"
[ -f "$sample/zlib1.dll" ] || fail "the sample's build did not copy zlib1.dll beside it"

# The program's own folder, and the exit-code waiter beside it (see e2e_start).
mkdir "$E2E_DIR/bin"
cp "$sample/Minimal.exe" "$sample/zlib1.dll" "$(dirname "$E2E_EXE")/ProcessProbe.exe" "$E2E_DIR/bin/"
E2E_EXE=$E2E_DIR/bin/Minimal.exe

# greeting_drawn SHOT: the top-left of the client area, where the greeting
# sits, has white pixels.
greeting_drawn() {
  e2e_screenshot "$1" && [ "$(e2e_count_colour "$1" "$WX" "$WY" 400 60 white)" -gt 50 ]
}

e2e_start
W=$(e2e_window 60 "^Dravnix Minimal\$") || { e2e_no_crash; fail "no window appeared"; }
e2e_wait_geometry "$W" "* * 640 480" || fail "no 640x480 window: $(e2e_geometry "$W")"
# The command is the last thing start-up makes.
e2e_wait_log dvLog.txt " Creating command: hello" 60 || fail "start-up did not end: $(e2e_log dvLog.txt | tail -3)"
read -r WX WY _ _ < <(e2e_geometry "$W")
e2e_until 10 greeting_drawn start.png || fail "no greeting drawn in the window"

e2e_focus "$W"
xdotool key grave
xdotool type --delay 50 "hello tester"
xdotool key Return
e2e_wait_log dvLog.txt "Hello, tester!" 10 ||
  fail "the console command did not answer: $(e2e_log dvLog.txt | tail -3)"
xdotool key grave       # closes the console, which keeps Escape while open
xdotool key Escape
e2e_wait_exit 20 || fail "the sample did not end after Escape"
e2e_clean_exit
# Shut down in the reverse of start-up: plug-ins, window, then the core's members.
order="dvCPluginTimer dvCPluginInput dvCPluginFontManager dvCPluginConsole dvCPluginWindow dvCD3D dvCCPUInfo"
got=$(e2e_log dvLog.txt | sed -n 's/.*Shutting down \(dvCPlugin[A-Za-z]*\|dvCD3D\|dvCCPUInfo\)$/\1/p' |
      grep -xE "$(tr ' ' '|' <<<"$order")" | tr '\n' ' ')
[ "$got" = "$order " ] || fail "shut-down order: $got"
[ ! -s "$E2E_DIR/dvError.txt" ] || fail "errors logged: $(e2e_log dvError.txt)"
[ ! -s "$E2E_DIR/dvWarning.txt" ] || fail "warnings logged: $(e2e_log dvWarning.txt)"
note "ok"
