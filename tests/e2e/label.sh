#!/usr/bin/env bash
# The label answers the caption's question: red "YES" centred on (640, 512)
# of the client area while the mouse moves, red "NO" while it is still, in a
# 1280x1024 window and in an 800x600 one, and still after a device reset (F1
# twice). At shut-down the font and both cameras go before the plug-ins.
source "$(dirname "$0")/e2e-lib.bash"

# label_box NAME X Y: the red pixels of a 480x320 crop of the screenshot
# centred on the screen point (X, Y); prints "COUNT WIDTH HEIGHT CX CY" with
# the bounding box's size and centre relative to (X, Y).
label_box() {
  local shot=$E2E_DIR/$1 x0=$(($2 - 240)) y0=$(($3 - 160))
  [ $x0 -ge 0 ] || x0=0
  [ $y0 -ge 0 ] || y0=0
  convert "$shot" -crop "480x320+$x0+$y0" +repage -fuzz 25% -fill white -opaque '#FF0000' \
    -fill black +opaque white "$E2E_DIR/mask.png" || return 1
  local count box
  count=$(convert "$E2E_DIR/mask.png" -format '%[fx:round(mean*w*h)]' info:)
  box=$(convert "$E2E_DIR/mask.png" -format '%@' info:)   # WxH+X+Y of the red pixels
  [[ $box =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || { echo "0 0 0 0 0"; return 0; }
  local w=${BASH_REMATCH[1]} h=${BASH_REMATCH[2]} bx=${BASH_REMATCH[3]} by=${BASH_REMATCH[4]}
  echo "$count $w $h $((x0 + bx + w / 2 - $2)) $((y0 + by + h / 2 - $3))"
}

# expect_label WORD SHOT X Y: the label reads WORD and is centred on (X, Y).
# "NO" is about 150 pixels wide at 72 points, "YES" about 200.
expect_label() {
  local word=$1 count w h cx cy
  read -r count w h cx cy < <(label_box "$2" "$3" "$4")
  note "$2: $count red pixels, box ${w}x$h, centre offset $cx,$cy"
  [ "$count" -gt 2000 ] || return 1
  if [ "$word" = YES ]; then [ "$w" -gt 180 ] && [ "$w" -lt 230 ] || return 1
  else [ "$w" -gt 110 ] && [ "$w" -lt 175 ] || return 1; fi
  [ "$h" -gt 60 ] && [ "$h" -lt 100 ] || return 1
  [ "${cx#-}" -le 6 ] && [ "${cy#-}" -le 14 ] || return 1
}

# wait_label WORD SHOT [SECONDS]: captures the screen until the label reads
# WORD (the first frames may take a while on a busy machine).
wait_label() {
  local i
  for i in $(seq 1 "${3:-20}"); do
    e2e_screenshot "$2"
    expect_label "$1" "$2" "$LX" "$LY" && return 0
    sleep 1
  done
  return 1
}

# label_centre W: the screen point of client (640, 512).
label_centre() {
  local x y cw ch
  read -r x y cw ch < <(e2e_geometry "$1")
  echo "$((x + 640)) $((y + 512))"
}

# run GEOMETRY: starts the program and waits for its window to show with the
# geometry pattern of e2e_wait_geometry and for the end of start-up; leaves the
# pointer still.
run() {
  e2e_start
  W=$(e2e_window 60) || fail "no window appeared"
  e2e_wait_geometry "$W" "$1" || fail "no window of \"$1\": $(e2e_geometry "$W")"
  WINDOWED=$(e2e_geometry "$W")
  e2e_ready || fail "start-up did not end"
  e2e_focus "$W"
  read -r LX LY < <(label_centre "$W")
  xdotool mousemove 100 100
}

# ---- 1280x1024 window: NO, YES, reset, NO ------------------------------------
e2e_settings "FullScreen 0" "Width 1280" "Height 1024"
run "* [1-9]* 1280 *"   # below a caption: the screen leaves it less height
wait_label NO still.png || fail "no red NO centred on (640, 512) while the mouse is still"

# Keep the pointer moving while the screen is captured; some frame may see no
# motion between two moves, so one of a few captures must read YES.
( for i in $(seq 1 2000); do xdotool mousemove $((200 + i % 2 * 40)) $((150 + i % 3 * 30)); done ) &
mover=$!
yes=
for i in $(seq 1 10); do
  e2e_screenshot moving$i.png
  if expect_label YES moving$i.png "$LX" "$LY"; then yes=1; break; fi
done
kill $mover 2>/dev/null; wait $mover 2>/dev/null
[ -n "$yes" ] || fail "no red YES centred on (640, 512) while the mouse moves"

wait_label NO stopped.png 10 || fail "the label does not go back to NO"

xdotool key F1
e2e_wait_log dvLog.txt "Resetting the Direct3D device" 15 || fail "F1 did not reset the device"
e2e_wait_geometry "$W" "0 0 1280 1024" || fail "F1 did not go full screen: $(e2e_geometry "$W")"
e2e_focus "$W"
xdotool key F1
for i in $(seq 1 75); do
  [ "$(e2e_log dvLog.txt | grep -c 'Resetting the Direct3D device')" -ge 2 ] && break
  sleep 0.2
done
[ "$(e2e_log dvLog.txt | grep -c 'Resetting the Direct3D device')" -ge 2 ] ||
  fail "the second F1 did not reset the device"
e2e_wait_geometry "$W" "$WINDOWED" || fail "the second F1 did not restore the window: $(e2e_geometry "$W")"
read -r LX LY < <(label_centre "$W")
xdotool mousemove 100 100
wait_label NO reset.png || fail "no label after two F1 presses (device reset)"

e2e_focus "$W"
xdotool key Escape
e2e_wait_exit 20 || fail "program did not end after Escape"
[ "$E2E_RC" = 0 ] || fail "exit code $E2E_RC"

# The label font and the cameras go first, before any plug-in shuts down.
log=$(e2e_log dvLog.txt)
first_down=$(grep -n '^Shutting down' <<<"$log" | head -1 | cut -d: -f1)
for line in " Destroying font: font" " Destroying camera: 3D Camera" " Destroying camera: 2D Camera"; do
  n=$(grep -nxF -- "$line" <<<"$log" | head -1 | cut -d: -f1)
  [ -n "$n" ] && [ "$n" -lt "$first_down" ] || fail "\"$line\" not logged before the plug-ins shut down"
done
n3=$(grep -nxF " Destroying camera: 3D Camera" <<<"$log" | cut -d: -f1)
n2=$(grep -nxF " Destroying camera: 2D Camera" <<<"$log" | cut -d: -f1)
[ "$n3" -lt "$n2" ] || fail "the 3D camera is not destroyed before the 2D camera"
if grep -q "Found not destroyed" "$E2E_DIR/dvError.txt" 2>/dev/null; then
  fail "leftovers reported: $(e2e_log dvError.txt)"
fi

# ---- 800x600 window: still centred on (640, 512), not on the screen's centre -
E2E_DIR=$(mktemp -d "${DV_TEST_RUN_DIR:-/tmp}/e2e-label-800.XXXXXX")
e2e_settings "FullScreen 0" "Width 800" "Height 600"
run "* * 800 600"
wait_label NO small.png || fail "in 800x600 the label is not centred on (640, 512)"
e2e_focus "$W"
xdotool key Escape
e2e_wait_exit 20 || fail "program did not end after Escape"
note "ok"
