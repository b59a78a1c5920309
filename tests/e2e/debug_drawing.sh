#!/usr/bin/env bash
# Debug drawing on screen: a small program on the engine library queues a red
# 2D line across the top of its 640x480 window and a green 3D triangle in
# front of its 3D camera every frame; a capture of the display shows both,
# each where its pass puts it, and the program ends cleanly.
source "$(dirname "$0")/e2e-lib.bash"
E2E_EXE=$(dirname "$1")/DebugDrawDemo.exe
[ -f "$E2E_EXE" ] || fail "demo program not built: $E2E_EXE"

e2e_start
w=$(e2e_window 60 '^Debug drawing demo$') || fail "no demo window appeared: $(e2e_log dvError.txt)"
e2e_wait_log dvLog.txt "Drawing debug primitives" 30 || fail "the demo never started drawing"
e2e_wait_geometry "$w" "* * 640 480" 30 || fail "the demo window is not shown at 640x480: $(e2e_geometry "$w")"
read -r x y cw ch < <(e2e_geometry "$w")
note "client area at $x,$y size ${cw}x$ch"

# The line runs from pixel (40, 40) to (600, 40); the triangle (-1,-1,5)
# (1,-1,5) (0,1,5) covers the middle of the view. A capture taken before the
# first frame reached the screen is taken again until both show.
drawing_shown() {
  e2e_screenshot shot.png
  line=$(e2e_count_colour shot.png $((x + 100)) $((y + 37)) 440 7 '#FF0000')
  above=$(e2e_count_colour shot.png $((x + 100)) $((y + 20)) 440 10 '#FF0000')
  middle=$(e2e_count_colour shot.png $((x + 300)) $((y + 240)) 40 40 '#00FF00')
  corner=$(e2e_count_colour shot.png $((x + 10)) $((y + 400)) 60 60 '#00FF00')
  [ "$line" -ge 400 ] && [ "$middle" -ge 1500 ]
}
e2e_until 30 drawing_shown

# A band along the line is red, and the rows well above it are not.
note "red pixels: $line on the line, $above above it"
[ "$line" -ge 400 ] || fail "no red line along y = 40 ($line red pixels)"
[ "$above" -eq 0 ] || fail "red pixels away from the line ($above)"

# The triangle is in the middle of the view; the corners of the view stay clear.
note "green pixels: $middle in the middle, $corner in a corner"
[ "$middle" -ge 1500 ] || fail "no green triangle in the middle of the view ($middle)"
[ "$corner" -eq 0 ] || fail "green pixels in the corner ($corner)"

e2e_focus "$w"
xdotool keydown alt key F4 keyup alt
e2e_wait_exit 15 || fail "the demo did not end after Alt+F4"
[ "$E2E_RC" = 0 ] || fail "exit code $E2E_RC"
grep -q "^Shutting down dvCPluginDebug" <(e2e_log dvLog.txt) || fail "debug plug-in not shut down"
[ ! -s "$E2E_DIR/dvError.txt" ] || fail "errors logged: $(e2e_log dvError.txt)"
note "ok"
