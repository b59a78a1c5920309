#!/usr/bin/env bash
# F1 asks for full screen at a size the display does not offer (800x600 on
# the 1280x1024 virtual screen): one error line names the mode, the window
# keeps its windowed place, size and caption, the program goes on answering
# keys, and Escape ends it cleanly.
source "$(dirname "$0")/e2e-lib.bash"

e2e_settings "FullScreen 0" "Width 800" "Height 600"
e2e_start
w=$(e2e_window 60) || fail "no window appeared"
# The label font is the last thing start-up makes; keys sent after it reach
# the frame loop.
e2e_wait_log dvLog.txt " Creating font: font" 60 || fail "start-up did not finish"
windowed=$(e2e_geometry "$w")
note "windowed: $windowed"
[ -s "$E2E_DIR/dvError.txt" ] && fail "errors before F1: $(e2e_log dvError.txt)"

e2e_focus "$w"
xdotool key F1
e2e_wait_log dvError.txt "Failed to change the display mode to 800x600x32" 20 ||
  fail "no error line after F1: $(e2e_log dvError.txt)"

# F11 after F1: its screenshot proves that the keys still reach the program
# and that the frames after F1 are behind us, so the counts below are final.
shopt -s nullglob
e2e_focus "$w"
xdotool key F11
shots=()
for _ in $(seq 1 100); do
  shots=("$E2E_DIR"/*.bmp)
  [ ${#shots[@]} -gt 0 ] && break
  sleep 0.2
done
[ ${#shots[@]} -gt 0 ] || fail "no screenshot after F1: the program no longer answers keys"
for _ in $(seq 1 25); do  # the file is complete once it has its 800x600 image
  [ "$(identify -format '%wx%h' "${shots[0]}" 2>/dev/null)" = 800x600 ] && break
  sleep 0.2
done
[ "$(identify -format '%wx%h' "${shots[0]}" 2>/dev/null)" = 800x600 ] ||
  fail "the frame after F1 is not 800x600"

errors=$(e2e_log dvError.txt | grep -c .)
[ "$errors" = 1 ] || fail "expected one error line, saw $errors: $(e2e_log dvError.txt)"
e2e_log dvError.txt | grep -q "Failed to change the display mode to 800x600x32$" ||
  fail "unexpected error line: $(e2e_log dvError.txt)"
resets=$(e2e_log dvLog.txt | grep -c "Resetting the Direct3D device")
[ "$resets" -le 1 ] || fail "expected at most one reset line, saw $resets"
again=$(e2e_geometry "$w")
note "after F1: $again"
[ "$again" = "$windowed" ] || fail "window not left at its windowed geometry ($windowed)"

e2e_focus "$w"
xdotool key Escape
e2e_wait_exit 20 || fail "program did not end after Escape"
e2e_clean_exit
[ "$(e2e_log dvError.txt | grep -c .)" = 1 ] || fail "errors at shut-down: $(e2e_log dvError.txt)"
note "ok"
