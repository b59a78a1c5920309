#!/usr/bin/env bash
# The model viewer on a generated cube whose front face shows red on its left
# half and blue on its right, whose top is green and whose other faces are
# white: --info answers 0 with the load line for it and 1 with the error line
# for a cut copy, and a line per clip, its name shown whole and escaped
# where it holds a NUL and a line break; the window shows the front face the right way round (not
# mirrored, not the inside of the back face) with the grey clear colour
# around it, before and after F1 (a device reset to full screen) and F1 back;
# the console's "load" keeps the cube after a failed load and swaps it for
# another (green and red, blue top); F11 screenshots show the same picture
# of the textured cube before and after F1 and F1 back, and of the generated
# materials model (masked, blended, double-sided, emissive) before, in and
# after full screen; the wheel zooms out, a drag downwards shows the top
# face; Escape ends it cleanly.
source "$(dirname "$0")/e2e-lib.bash"
e2e_use_model_viewer
E2E_CAPTION="Dravnix Model Viewer"
gen=$(dirname "$0")/../../tools/model_gen.py

python3 "$gen" cube "$E2E_DIR/cube.glb" || fail "could not write the cube"
python3 "$gen" cube "$E2E_DIR/green.glb" 00ff00 ff0000 0000ff || fail "could not write the green cube"
python3 "$gen" materials "$E2E_DIR/materials.glb" || fail "could not write the materials model"
compare=$(cd "$(dirname "$0")/../../tools" && pwd)/picture_compare.py
head -c 300 "$E2E_DIR/cube.glb" >"$E2E_DIR/cut.glb"

# ---- --info ------------------------------------------------------------------------
counts="(1 meshes, 24 vertices, 12 triangles, 1 materials, 1 textures, 0 bones)"
e2e_start --info cube.glb
e2e_wait_exit 60 || fail "--info cube.glb did not end"
[ "$E2E_RC" = 0 ] || fail "--info cube.glb: $(e2e_rc_text); errors: $(e2e_log dvError.txt)"
e2e_no_crash
e2e_log dvLog.txt | grep -qxF " Loading model: cube.glb $counts" ||
  fail "--info cube.glb: no load line $counts: $(e2e_log dvLog.txt | grep -i model)"
[ ! -s "$E2E_DIR/dvError.txt" ] || fail "--info cube.glb logged errors: $(e2e_log dvError.txt)"
note "--info cube.glb: exit 0, $(e2e_log dvLog.txt | grep 'Loading model:')"

e2e_start --info cut.glb
e2e_wait_exit 60 || fail "--info cut.glb did not end"
[ "$E2E_RC" = 1 ] || fail "--info cut.glb: $(e2e_rc_text), expected 1"
e2e_no_crash
error=$(e2e_log dvError.txt | grep -F "Failed to load model: cut.glb: ")
[ "$(wc -l <<<"$error")" = 1 ] && [ -n "$error" ] ||
  fail "--info cut.glb: expected one error line, got: $(e2e_log dvError.txt)"
! e2e_log dvError.txt | grep -q "Found not destroyed" || fail "--info cut.glb leaked: $(e2e_log dvError.txt)"
note "--info cut.glb: exit 1, ${error#* - }"

# An animated file: one line per clip after the load line, and the clip given
# back with the model (nothing "not destroyed" at shut-down).
morph=/usr/share/assimp/models/glTF2/glTF-Sample-Models/AnimatedMorphCube-glTF/AnimatedMorphCube.gltf
e2e_start --info "Z:$morph"
e2e_wait_exit 60 || fail "--info AnimatedMorphCube.gltf did not end"
[ "$E2E_RC" = 0 ] || fail "--info AnimatedMorphCube.gltf: $(e2e_rc_text); errors: $(e2e_log dvError.txt)"
e2e_no_crash
e2e_log dvLog.txt | grep -A1 "Loading model: Z:$morph" | tail -1 | grep -qxF " Animation 0: Square (1 channels, 4.200 s)" ||
  fail "--info AnimatedMorphCube.gltf: no clip line after the load line: $(e2e_log dvLog.txt | grep -iE 'model|anim')"
! e2e_log dvError.txt | grep -q "Found not destroyed" || fail "--info AnimatedMorphCube.gltf leaked: $(e2e_log dvError.txt)"
note "--info AnimatedMorphCube.gltf: $(e2e_log dvLog.txt | grep 'Animation 0')"

# A clip name holding a NUL and a line break is shown whole, on its line,
# the two written \u0000 and \u000a.
python3 - "$morph" "$E2E_DIR/named.gltf" <<'PY' || fail "could not write named.gltf"
import json, sys
gltf = json.load(open(sys.argv[1]))
gltf["animations"][0]["name"] = "Sq\u0000ua\nre"
json.dump(gltf, open(sys.argv[2], "w"))
PY
cp "$(dirname "$morph")/AnimatedMorphCube.bin" "$E2E_DIR/" || fail "could not copy AnimatedMorphCube.bin"
e2e_start --info named.gltf
e2e_wait_exit 60 || fail "--info named.gltf did not end"
[ "$E2E_RC" = 0 ] || fail "--info named.gltf: $(e2e_rc_text); errors: $(e2e_log dvError.txt)"
e2e_log dvLog.txt | grep -qxF ' Animation 0: Sq\u0000ua\u000are (1 channels, 4.200 s)' ||
  fail "--info named.gltf: the clip's name not shown whole: $(e2e_log dvLog.txt | grep -A1 'Animation 0')"
note "--info named.gltf: $(e2e_log dvLog.txt | grep 'Animation 0')"

# ---- the window ----------------------------------------------------------------------
# hue R G B: red, green or blue when that channel is lit and twice each other one;
# grey for the clear colour (64, 64, 64); other otherwise.
hue() {
  local r=$1 g=$2 b=$3
  if [ "$r" -ge 48 ] && [ "$r" -gt $((2 * g)) ] && [ "$r" -gt $((2 * b)) ]; then echo red
  elif [ "$g" -ge 48 ] && [ "$g" -gt $((2 * r)) ] && [ "$g" -gt $((2 * b)) ]; then echo green
  elif [ "$b" -ge 48 ] && [ "$b" -gt $((2 * r)) ] && [ "$b" -gt $((2 * g)) ]; then echo blue
  elif [ $((r - 64)) -ge -6 ] && [ $((r - 64)) -le 6 ] && [ "$g" = "$r" ] && [ "$b" = "$r" ]; then echo grey
  else echo other; fi
}
# hues SHOT GEOMETRY...: the hue of the mean colour of each screen rectangle
# (WxH+X+Y), one per line, from one reading of the capture.
hues() {
  local shot=$E2E_DIR/$1 crops=() g; shift
  for g in "$@"; do crops+=(\( -clone 0 -crop "$g" +repage -scale '1x1!' \)); done
  convert "$shot" "${crops[@]}" -delete 0 \
    -format '%[fx:int(255*r+0.5)] %[fx:int(255*g+0.5)] %[fx:int(255*b+0.5)]\n' info: |
    while read -r r g b; do hue "$r" "$g" "$b"; done
}
# shows LEFT RIGHT: a capture shows the cube framed in the middle of the client
# area, its front face with LEFT on the left and RIGHT on the right, and the
# clear colour in four places around it.
shows() {
  local x y cw ch cx cy seen
  read -r x y cw ch < <(e2e_geometry "$w")
  e2e_screenshot shot.ppm
  cx=$((x + cw / 2)); cy=$((y + ch / 2))
  # Left and right of the middle; then corners away from the info text at the
  # top left, and the middle of the bottom edge.
  seen=($(hues shot.ppm "80x80+$((cx - 150))+$((cy - 40))" "80x80+$((cx + 70))+$((cy - 40))" \
    "100x50+$((x + 10))+$((y + ch - 110))" "100x50+$((x + cw - 110))+$((y + 80))" \
    "100x50+$((x + cw - 110))+$((y + ch - 110))" "100x50+$((cx - 50))+$((y + ch - 60))"))
  SEEN="left ${seen[0]}, right ${seen[1]}, around ${seen[*]:2}"
  [ "${seen[*]}" = "$1 $2 grey grey grey grey" ]
}
# expect_shows WHEN LEFT RIGHT: waits until a capture shows it.
expect_shows() {
  e2e_until 20 shows "$2" "$3" || { convert "$E2E_DIR/shot.ppm" "$E2E_DIR/failed-$1.png" 2>/dev/null
    fail "$1: expected $2 and $3 on the cube and grey around it, saw $SEEN"; }
  note "$1: $SEEN"
}

e2e_start --size 1280x1024 cube.glb
w=$(e2e_window 60 '^Dravnix Model Viewer$') || fail "no viewer window appeared: $(e2e_log dvError.txt)"
e2e_wait_log dvLog.txt " Loading model: cube.glb $counts" 60 || fail "no load line: $(e2e_log dvError.txt)"
e2e_wait_geometry "$w" "* [1-9]* 1280 *" || fail "no windowed 1280-wide window: $(e2e_geometry "$w")"
windowed=$(e2e_geometry "$w")
expect_shows windowed red blue

# The console: a failed load keeps the cube; a good one replaces it.
console() {  # console LINE: opens the console, types the line, closes it
  e2e_focus "$w"
  xdotool key grave; xdotool type --delay 20 "$1"; xdotool key Return grave
}
console "load cut.glb"
e2e_wait_log dvError.txt "Failed to load model: cut.glb: " 15 || fail "no error line for load cut.glb"
# The console shows it too (its lines go to dvLog.txt as well).
e2e_wait_log dvLog.txt "Failed to load model: cut.glb: " 15 || fail "the console did not show the error"
expect_shows "after a failed load" red blue
console "load green.glb"
e2e_wait_log dvLog.txt " Destroying model: cube.glb" 15 || fail "load green.glb kept the cube: $(e2e_log dvError.txt)"
expect_shows "after load green.glb" green red

# ---- F11 before and after device resets ----------------------------------------
# The model's part of a screenshot (the back buffer under the info text,
# whose frame time changes every frame) after F1 and F1 back is the picture
# before them, by tools/picture_compare.py: a pixel differs when a channel
# differs by more than 8 levels, and at most 0.05 % of the 1280x944 pixels
# (about 600) may. A render state, sampler state or texture that a reset
# loses changes thousands; here the pictures are the same to the pixel.
# grab NAME: a screenshot's model part as NAME.ppm (read faster than a PNG).
grab() {
  e2e_focus "$w"
  e2e_f11 "$E2E_DIR/$1.bmp"
  convert "$E2E_DIR/$1.bmp" -crop 1280x944+0+80 +repage -depth 8 "$E2E_DIR/$1.ppm" ||
    fail "could not read $1.bmp"
}
# same NAME REFERENCE: NAME.ppm shows REFERENCE.ppm's picture; RESULT says how near.
same() {
  RESULT=$(python3 "$compare" "$E2E_DIR/$2.ppm" "$E2E_DIR/$1.ppm" --level 8 --percent 0.05 \
             --diff "$E2E_DIR/$1-diff.png")
}
# steady NAME: screenshots until two in a row show the same picture (the
# console has slid away, the model is drawn) with the model in it.
steady() {
  local drawn
  grab "$1"
  again() { mv "$E2E_DIR/$1.ppm" "$E2E_DIR/$1-previous.ppm"; grab "$1"; same "$1" "$1-previous"; }
  e2e_until 15 again "$1" || fail "$1: no two screenshots in a row alike: $RESULT"
  drawn=$(convert "$E2E_DIR/$1.ppm" -fuzz 2% -fill black -opaque '#404040' -fill white +opaque black \
            -format '%[fx:round(mean*w*h)]' info:)
  [ "$drawn" -gt 20000 ] || fail "$1: only $drawn pixels are not the clear colour: $E2E_DIR/$1.ppm"
}
# keeps NAME REFERENCE: screenshots until one shows REFERENCE's picture.
keeps() {
  shows_it() { grab "$1"; same "$1" "$2"; }
  e2e_until 15 shows_it "$1" "$2" ||
    fail "$1: the picture differs from $2's: $RESULT; new: $E2E_DIR/$1.ppm, reference: $E2E_DIR/$2.ppm, differing pixels red: $E2E_DIR/$1-diff.png"
  note "$1: as $2: $RESULT"
}
resets() { e2e_log dvLog.txt | grep -c "Resetting the Direct3D device"; }
# f1 RESETS GEOMETRY: F1, then waits for the device's RESETS-th reset and the
# window's GEOMETRY.
f1() {
  reset_done() { [ "$(resets)" -ge "$1" ]; }
  e2e_focus "$w"
  xdotool key F1
  e2e_until 15 reset_done "$1" || fail "no device reset $1 after F1"
  e2e_wait_geometry "$w" "$2" || fail "not $2 after F1: $(e2e_geometry "$w")"
}
steady green-windowed

# F1: the device is reset for full screen, where the model still draws.
e2e_focus "$w"
xdotool key F1
e2e_wait_log dvLog.txt "Resetting the Direct3D device" 15 || fail "no device reset after F1"
e2e_wait_geometry "$w" "0 0 1280 1024" || fail "not full screen after F1: $(e2e_geometry "$w")"
expect_shows "full screen" green red

f1 2 "$windowed"
expect_shows "windowed again" green red
keeps green-windowed-again green-windowed

# The materials model through a reset to full screen and one back.
console "load materials.glb"
e2e_wait_log dvLog.txt " Loading model: materials.glb " 15 || fail "no load line for materials.glb: $(e2e_log dvError.txt)"
steady materials-windowed
f1 3 "0 0 1280 1024"
keeps materials-full-screen materials-windowed
f1 4 "$windowed"
keeps materials-windowed-again materials-windowed
console "load green.glb"
green_again() { [ "$(e2e_log dvLog.txt | grep -c " Loading model: green.glb ")" -ge 2 ]; }
e2e_until 15 green_again || fail "load green.glb did not load it again: $(e2e_log dvError.txt)"
expect_shows "green.glb again" green red

# The wheel pulled towards the user moves the camera back (the cube gets
# narrower); dragging downwards with the left button moves the camera up
# round the cube, whose top face then shows.
centre_width() {  # the cube's width: pixels of the middle row not in the clear colour
  local x y cw ch
  read -r x y cw ch < <(e2e_geometry "$w")
  e2e_screenshot shot.ppm
  convert "$E2E_DIR/shot.ppm" -crop "${cw}x1+$x+$((y + ch / 2))" +repage -fuzz 4% \
    -fill black -opaque '#404040' -fill white +opaque black -format '%[fx:round(mean*w)]' info:
}
read -r x y cw ch < <(e2e_geometry "$w")
cx=$((x + cw / 2)); cy=$((y + ch / 2))
wide=$(centre_width)
e2e_focus "$w"
xdotool mousemove "$cx" "$cy" click 5 click 5 click 5
narrower() { now=$(centre_width); [ "$now" -lt $((wide * 9 / 10)) ]; }
e2e_until 20 narrower || fail "the wheel did not zoom out: $wide pixels wide before, $now after"
note "zoom: the cube $wide pixels wide, after three notches $now"

# count_hue HUE: pixels of that hue (as hue says) in a capture of the client area.
count_hue() {
  local x y cw ch
  declare -A test=([red]='r>0.19&&r>2*g&&r>2*b' [green]='g>0.19&&g>2*r&&g>2*b' [blue]='b>0.19&&b>2*r&&b>2*g')
  read -r x y cw ch < <(e2e_geometry "$w")
  e2e_screenshot shot.ppm
  convert "$E2E_DIR/shot.ppm" -crop "${cw}x$ch+$x+$y" +repage -scale 25% -fx "${test[$1]}" \
    -format '%[fx:round(mean*w*h*16)]' info:
}
top=$(count_hue blue)
# Seen from the front, the top face is edge-on: blue there means the cube is
# drawn inside out (its far faces seen through the culled near ones).
[ "$top" -lt 1000 ] || fail "the top face shows from the front ($top blue pixels): drawn inside out?"
xdotool mousemove "$cx" "$cy" mousedown 1
for i in $(seq 10); do xdotool mousemove_relative -- 0 15; sleep 0.2; done  # a person's drag
xdotool mouseup 1
top_shows() { top=$(count_hue blue); [ "$top" -gt 3000 ]; }
e2e_until 20 top_shows || fail "dragging down did not show the top face ($top blue pixels)"
note "orbit: after a drag downwards the top face shows ($top blue pixels)"

e2e_focus "$w"
xdotool key Escape
e2e_wait_exit 15 || fail "the viewer did not end after Escape"
e2e_clean_exit
# The one error line is the failed load's.
[ "$(e2e_log dvError.txt | grep -vc 'Failed to load model: cut.glb: ')" = 0 ] ||
  fail "errors logged: $(e2e_log dvError.txt)"
note "ok"
