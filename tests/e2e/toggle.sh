#!/usr/bin/env bash
# F1 switches a windowed 1280x1024 program to full screen on the 1280x1024
# virtual screen (window at (0, 0), no caption) and F1 again back to
# windowed; each switch resets the device, and frames keep coming.
source "$(dirname "$0")/e2e-lib.bash"

e2e_settings "FullScreen 0" "Width 1280" "Height 1024"
e2e_start
w=$(e2e_window 60) || fail "no window appeared"
sleep 1
windowed=$(e2e_geometry "$w")
read -r x y cw ch <<<"$windowed"
note "windowed: $x,$y ${cw}x$ch"
[ "$y" -gt 0 ] || fail "windowed client area should sit below a caption"

shopt -s nullglob
check_frame() {  # check_frame WHEN: F11, then the newest BMP is a 1280x1024 frame
  local before=("$E2E_DIR"/*.bmp) after shot
  xdotool key F11
  # The first frames after a reset redraw the label's glyphs: allow for them.
  for _ in $(seq 1 50); do
    after=("$E2E_DIR"/*.bmp)
    [ ${#after[@]} -gt ${#before[@]} ] && break
    sleep 0.2
  done
  sleep 0.3  # let the file be written out
  [ ${#after[@]} -gt ${#before[@]} ] || fail "no screenshot $1"
  shot=$(ls -t "$E2E_DIR"/*.bmp | head -1)
  [ "$(identify -format '%wx%h' "$shot" 2>/dev/null)" = 1280x1024 ] || fail "bad screenshot $1"
}

e2e_focus "$w"
xdotool key F1
e2e_wait_log dvLog.txt "Resetting the Direct3D device" 15 || fail "no device reset after F1"
sleep 1
read -r x y cw ch < <(e2e_geometry "$w")
note "full screen: $x,$y ${cw}x$ch"
[ "$x $y $cw $ch" = "0 0 1280 1024" ] || fail "expected 0 0 1280 1024 in full screen"
check_frame "in full screen"

e2e_focus "$w"
xdotool key F1
sleep 2
resets=$(e2e_log dvLog.txt | grep -c "Resetting the Direct3D device")
[ "$resets" = 2 ] || fail "expected 2 resets, saw $resets"
again=$(e2e_geometry "$w")
note "windowed again: $again"
[ "$again" = "$windowed" ] || fail "window not back where it was ($windowed)"
check_frame "after switching back"

e2e_focus "$w"
xdotool key Escape
e2e_wait_exit 15 || fail "program did not end after Escape"
[ "$E2E_RC" = 0 ] || fail "exit code $E2E_RC"
[ ! -s "$E2E_DIR/dvError.txt" ] || fail "errors logged: $(e2e_log dvError.txt)"
note "ok"
