#!/usr/bin/env bash
# samples/Scene as a user builds it: scripts/test.sh builds it out of tree
# against the staged install, and its build puts zlib1.dll and models/cube.glb
# beside it. Started from that folder, it loads the cube (the load line for
# it in dvLog.txt) and opens its 800x600 window with the cube drawn through a
# perspective camera: the front face's red and blue halves, the green top, and
# a side lit by the sample's warm light (without that light the side would be
# the grey of the ambient level alone). The cube's clip "bob", played looped,
# moves it up and down by 0.15 units every 2 s: the green top's topmost row
# moves some 20 pixels either way here. A drag of 360 pixels to the right with
# the left button turns the cube half round: the red and blue front goes out
# of sight, and the warm light then falls on the side that came round. Escape
# ends it with exit code 0, a clean shut-down and nothing logged as an error
# or a warning.
source "$(dirname "$0")/e2e-lib.bash"

build=$(cd "$(dirname "$E2E_EXE")/../.." && pwd)
sample=$build/x86_64/samples/Scene
[ -f "$sample/Scene.exe" ] ||
  fail "no $sample/Scene.exe (scripts/test.sh builds it against the staged install)"
[ -f "$sample/zlib1.dll" ] || fail "the sample's build did not copy zlib1.dll beside it"
[ -f "$sample/models/cube.glb" ] || fail "the sample's build did not copy models/cube.glb beside it"

# The program's folder is its working directory, as when a user starts it
# there; the exit-code waiter goes beside it (see e2e_start).
cp -r "$sample/Scene.exe" "$sample/zlib1.dll" "$sample/models" "$(dirname "$E2E_EXE")/ProcessProbe.exe" \
  "$E2E_DIR/" || fail "could not copy the sample"
E2E_EXE=$E2E_DIR/Scene.exe

# count PIXELS-TEST: pixels of the client area (sampled, one in four each way,
# so the count is a sixteenth) for which the -fx test holds.
count() {
  local x y cw ch
  read -r x y cw ch < <(e2e_geometry "$w")
  e2e_screenshot shot.ppm
  convert "$E2E_DIR/shot.ppm" -crop "${cw}x$ch+$x+$y" +repage -sample 25% -fx "$1" \
    -format '%[fx:round(mean*w*h)]' info:
}
# Models are lit in linear light and written as sRGB: a channel a face's
# colour lacks still shows the ambient share of its specular colour, encoded
# (about 0.17 here: the red half is 213, 41, 36).
red='r>0.4&&g<0.25&&b<0.25'
blue='b>0.4&&r<0.25&&g<0.25'
green='g>0.4&&r<0.25&&b<0.25'
warm='r>0.75&&g>0.6&&b<r-0.12'  # white lit by the warm light: red > green > blue (255, 248, 197)
# look NAME: counts every colour into SEEN_<colour> and a line for messages.
look() {
  SEEN_RED=$(count "$red"); SEEN_BLUE=$(count "$blue")
  SEEN_GREEN=$(count "$green"); SEEN_WARM=$(count "$warm")
  SEEN="red $SEEN_RED, blue $SEEN_BLUE, green $SEEN_GREEN, warm $SEEN_WARM (of $(((cw / 4) * (ch / 4))))"
}
front_seen() { look; [ "$SEEN_RED" -gt 100 ] && [ "$SEEN_BLUE" -gt 100 ] && [ "$SEEN_GREEN" -gt 100 ] &&
               [ "$SEEN_WARM" -gt 100 ]; }
back_seen() { look; [ "$SEEN_RED" -lt 5 ] && [ "$SEEN_BLUE" -lt 5 ] && [ "$SEEN_GREEN" -gt 100 ] &&
              [ "$SEEN_WARM" -gt 100 ]; }

e2e_start
w=$(e2e_window 60 "^Dravnix Scene\$") || { e2e_no_crash; fail "no window appeared: $(e2e_log dvError.txt)"; }
e2e_wait_geometry "$w" "* * 800 600" || fail "no 800x600 window: $(e2e_geometry "$w")"
e2e_wait_log dvLog.txt " Loading model: cube.glb (1 meshes, 24 vertices, 12 triangles" 60 ||
  fail "no load line for the cube: $(e2e_log dvError.txt)"
read -r x y cw ch < <(e2e_geometry "$w")
e2e_until 20 front_seen || { convert "$E2E_DIR/shot.ppm" "$E2E_DIR/failed-front.png" 2>/dev/null
  fail "the cube's front, top and warm-lit side are not all in sight: $SEEN"; }
note "at the start: $SEEN"

# green_top: the client row of the green top's topmost pixel, at half size
# (the -fx test of every pixel takes over a second), into TOPS, and the
# lowest and highest seen into TOP_MIN, TOP_MAX (their client areas kept as
# bob-high.png and bob-low.png); true once they are 12 rows or more apart.
TOPS= TOP_MIN= TOP_MAX=
keep() { convert "$E2E_DIR/shot.ppm" -crop "${cw}x$ch+$x+$y" +repage "$E2E_DIR/$1" 2>/dev/null; }
green_top() {
  local box top
  e2e_screenshot shot.ppm
  box=$(convert "$E2E_DIR/shot.ppm" -crop "${cw}x$ch+$x+$y" +repage -sample 50% -fx "$green" \
    -format '%@' info: 2>/dev/null)
  [[ $box =~ ^[1-9][0-9]*x[0-9]+\+[0-9]+\+([0-9]+)$ ]] || return 1  # no green at all
  top=$((BASH_REMATCH[1] * 2))
  TOPS+=" $top"
  if [ -z "$TOP_MIN" ] || [ "$top" -lt "$TOP_MIN" ]; then TOP_MIN=$top; keep bob-high.png; fi
  if [ -z "$TOP_MAX" ] || [ "$top" -gt "$TOP_MAX" ]; then TOP_MAX=$top; keep bob-low.png; fi
  [ $((TOP_MAX - TOP_MIN)) -ge 12 ]
}
e2e_until 10 green_top || fail "the cube does not move up and down: the green top's topmost row at$TOPS;" \
  "clips loaded: $(e2e_log dvLog.txt | grep -c ' Creating animation: cube.glb#')"
note "the clip plays: the green top's topmost row at$TOPS (rows $TOP_MIN to $TOP_MAX)"

# A person's drag: the button held while the mouse moves right in steps,
# 360 pixels in all, inside the client area. The pauses let the window take
# the activation first (an inactive window records no buttons) and let
# frames see the press and the release.
e2e_focus "$w"
xdotool mousemove $((x + 200)) $((y + ch / 2))
sleep 0.5
xdotool mousedown 1
sleep 0.3
for i in $(seq 12); do xdotool mousemove_relative -- 30 0; sleep 0.2; done
sleep 0.3
xdotool mouseup 1
e2e_until 20 back_seen || { convert "$E2E_DIR/shot.ppm" "$E2E_DIR/failed-back.png" 2>/dev/null
  fail "after the drag the cube did not show its back: $SEEN"; }
note "after the drag: $SEEN"

e2e_focus "$w"
xdotool key Escape
e2e_wait_exit 20 || fail "the sample did not end after Escape"
e2e_clean_exit
e2e_log dvLog.txt | grep -q " Destroying model: cube.glb" || fail "the model was not destroyed"
[ ! -s "$E2E_DIR/dvError.txt" ] || fail "errors logged: $(e2e_log dvError.txt)"
[ ! -s "$E2E_DIR/dvWarning.txt" ] || fail "warnings logged: $(e2e_log dvWarning.txt)"
note "ok"
