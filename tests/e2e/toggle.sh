#!/usr/bin/env bash
# F1 switches a windowed 1280x1024 program to full screen on the 1280x1024
# virtual screen (window at (0, 0), no caption) and F1 again back to
# windowed; each switch resets the device, and frames keep coming.
source "$(dirname "$0")/e2e-lib.bash"

e2e_settings "FullScreen 0" "Width 1280" "Height 1024"
e2e_start
w=$(e2e_window 60) || fail "no window appeared"
# Windowed: below a caption, which leaves the client less than the screen's height.
e2e_wait_geometry "$w" "* [1-9]* 1280 *" || fail "no windowed 1280-wide window: $(e2e_geometry "$w")"
e2e_ready || fail "start-up did not end"
windowed=$(e2e_geometry "$w")
read -r x y cw ch <<<"$windowed"
note "windowed: $x,$y ${cw}x$ch"
[ "$y" -gt 0 ] || fail "windowed client area should sit below a caption"

shopt -s nullglob
bmp_count() { local f=("$E2E_DIR"/*.bmp); echo ${#f[@]}; }
more_bmps() { [ "$(bmp_count)" -gt "$1" ]; }
newest_is_frame() {  # the newest BMP reads as a whole 1280x1024 image
  local shot
  shot=$(ls -t "$E2E_DIR"/*.bmp | head -1)
  [ "$(identify -format '%wx%h' "$shot" 2>/dev/null)" = 1280x1024 ]
}
check_frame() {  # check_frame WHEN: F11, then the newest BMP is a 1280x1024 frame
  local before
  before=$(bmp_count)
  xdotool key F11
  # The first frames after a reset redraw the label's glyphs: allow for them.
  e2e_until 10 more_bmps "$before" || fail "no screenshot $1"
  e2e_until 5 newest_is_frame || fail "bad screenshot $1"
}

e2e_focus "$w"
xdotool key F1
e2e_wait_log dvLog.txt "Resetting the Direct3D device" 15 || fail "no device reset after F1"
e2e_wait_geometry "$w" "0 0 1280 1024" ||
  fail "expected 0 0 1280 1024 in full screen, not $(e2e_geometry "$w")"
note "full screen: $(e2e_geometry "$w")"
check_frame "in full screen"

e2e_focus "$w"
xdotool key F1
resets() { e2e_log dvLog.txt | grep -c "Resetting the Direct3D device"; }
two_resets() { [ "$(resets)" -ge 2 ]; }
e2e_until 15 two_resets || fail "no device reset after the second F1"
e2e_wait_geometry "$w" "$windowed" ||
  fail "window not back where it was ($windowed): $(e2e_geometry "$w")"
note "windowed again: $(e2e_geometry "$w")"
check_frame "after switching back"
# The screenshot came from a later frame than both switches: no more resets.
[ "$(resets)" = 2 ] || fail "expected 2 resets, saw $(resets)"

e2e_focus "$w"
xdotool key Escape
e2e_wait_exit 15 || fail "program did not end after Escape"
[ "$E2E_RC" = 0 ] || fail "exit code $E2E_RC"
[ ! -s "$E2E_DIR/dvError.txt" ] || fail "errors logged: $(e2e_log dvError.txt)"
note "ok"
