#!/usr/bin/env bash
# samples/Sprites as a user builds it (out of tree against the staged
# install), started from its folder: its 1024x768 window shows the scrolling
# sky across the top (blue, changing from one capture to the next), the 3D
# scene's ground (green) below, the moving balls and the walking figure; the
# picture keeps changing; Escape ends it with exit code 0, a clean shut-down
# and nothing logged as an error or a warning. The last capture is kept as
# sprites-window.png in the working directory.
source "$(dirname "$0")/e2e-lib.bash"

build=$(cd "$(dirname "$E2E_EXE")/../.." && pwd)
sample=$build/x86_64/samples/Sprites
[ -f "$sample/Sprites.exe" ] || fail "no $sample/Sprites.exe (scripts/test.sh builds it against the staged install)"
cp "$sample/Sprites.exe" "$sample/zlib1.dll" "$(dirname "$E2E_EXE")/ProcessProbe.exe" "$E2E_DIR/" ||
  fail "could not copy the sample"
E2E_EXE=$E2E_DIR/Sprites.exe

e2e_start
w=$(e2e_window 60 "^Dravnix Sprites\$") || { e2e_no_crash; fail "no window appeared: $(e2e_log dvError.txt)"; }
e2e_wait_geometry "$w" "* * 1024 768" || fail "no 1024x768 window: $(e2e_geometry "$w")"
read -r x y cw ch < <(e2e_geometry "$w")
e2e_wait_log dvLog.txt " Creating sprite: figure" 60 || fail "no figure sprite: $(e2e_log dvError.txt)"

# capture NAME: the client area as NAME.ppm
capture() { e2e_screenshot shot.ppm; convert "$E2E_DIR/shot.ppm" -crop "${cw}x$ch+$x+$y" +repage "$E2E_DIR/$1.ppm"; }
count() { convert "$E2E_DIR/$1.ppm" -crop "$2" +repage -sample 25% -fx "$3" -format '%[fx:round(mean*w*h)]' info:; }
sky='b>0.5&&b>r+0.1'
ground='g>0.3&&g>r+0.1&&g>b+0.1'
scene_seen() {
  capture a
  SKY=$(count a "${cw}x180+0+0" "$sky"); GROUND=$(count a "${cw}x300+0+400" "$ground")
  [ "$SKY" -gt 3000 ] && [ "$GROUND" -gt 500 ]
}
e2e_until 30 scene_seen || fail "no sky over a ground: sky $SKY, ground $GROUND (of $((cw / 4 * 45)) and $((cw / 4 * 75)))"
note "sky $SKY, ground $GROUND sampled pixels"
sleep 1
capture b
changed=$(compare -metric AE -fuzz 5% "$E2E_DIR/a.ppm" "$E2E_DIR/b.ppm" null: 2>&1 | cut -d' ' -f1)
for n in a b; do convert "$E2E_DIR/$n.ppm" -crop "${cw}x180+0+0" +repage "$E2E_DIR/$n-sky.ppm"; done
sky_changed=$(compare -metric AE -fuzz 5% "$E2E_DIR/a-sky.ppm" "$E2E_DIR/b-sky.ppm" null: 2>&1 | cut -d' ' -f1)
[ "${changed%.*}" -gt 5000 ] && [ "${sky_changed%.*}" -gt 1000 ] ||
  fail "the picture hardly moves: $changed pixels changed, $sky_changed of them in the sky"
note "a second later $changed pixels changed, $sky_changed in the sky"
convert "$E2E_DIR/b.ppm" "$E2E_DIR/sprites-window.png"

e2e_focus "$w"
xdotool key Escape
e2e_wait_exit 20 || fail "the sample did not end after Escape"
e2e_clean_exit
[ ! -s "$E2E_DIR/dvError.txt" ] || fail "errors logged: $(e2e_log dvError.txt)"
[ ! -s "$E2E_DIR/dvWarning.txt" ] || fail "warnings logged: $(e2e_log dvWarning.txt)"
note "ok"
