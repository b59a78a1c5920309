#!/usr/bin/env bash
# The game played from its release zip, unpacked into an empty folder, with
# real keys: the title shows its video, Return starts, the hero walks while W
# is held and picks the first gem straight ahead (its log lines), the gem's
# chime is in what the game played (the ALSA capture, against sox's decoding
# of the chime in the game's own data), Escape pauses and the console's
# `quit` ends the game cleanly with nothing left undestroyed. A second start,
# with the videos' archive deleted, names the two videos it cannot open,
# plays on, and ends by Escape twice: paused, then quit.
source "$(dirname "$0")/e2e-lib.bash"
source "$(dirname "$0")/sound-capture.bash"

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$(dirname "$E2E_EXE")/../.." && pwd)
top=$E2E_DIR
sound_python >/dev/null || fail "no python3 with numpy"
DV_BUILD_DIR=$build bash "$root/scripts/package.sh" --pack-only --game-only --out "$E2E_DIR/dist" \
  >"$E2E_DIR/package.txt" 2>&1 || fail "packing failed: $(cat "$E2E_DIR/package.txt")"
zip=$(ls "$E2E_DIR"/dist/Dravnix-Game-*-win64.zip 2>/dev/null | head -1)
[ -f "$zip" ] || fail "no game zip: $(ls "$E2E_DIR/dist")"
mkdir "$E2E_DIR/user" && unzip -q "$zip" -d "$E2E_DIR/user" || fail "cannot unpack $zip"
game=$(ls -d "$E2E_DIR"/user/Dravnix-Game-*-win64)
cp "$(dirname "$E2E_EXE")/ProcessProbe.exe" "$game/" || fail "no ProcessProbe.exe"
E2E_EXE=$game/Game.exe
# The chime as the game's own data holds it, decoded by sox.
unzip -q -o "$game/data/sound.zip" pick.wav -d "$E2E_DIR" && sound_reference "$E2E_DIR/pick.wav" "$E2E_DIR/pick-ref.wav" ||
  fail "could not decode the chime"

# play: starts the game from its folder, as a user does, waits for its title.
play() {
  E2E_DIR=$game
  rm -f "$game"/dv*.txt
  HOME=$1 e2e_start
  w=$(e2e_window 60 "^Gem Yard\$") || { e2e_no_crash; fail "no window"; }
  e2e_wait_log dvLog.txt "Game: title" 60 || fail "no title: $(e2e_log dvError.txt)"
  e2e_focus "$w"
}
lit_colours() { convert "$game/title.png" -format '%k' info: 2>/dev/null; }

sound_capture_home "$top/home" "$top/game.raw"
sound_capture_home "$top/home2" "$top/second.raw"
play "$top/home"
# The title's video: a fractal in many colours behind the name.
title_shows() { e2e_screenshot title.png && [ "$(lit_colours)" -gt 200 ]; }
e2e_until 20 title_shows || fail "the title screen shows $(lit_colours) colours"
xdotool key Return
e2e_wait_log dvLog.txt "Game: started" 20 || fail "Return did not start the game: $(e2e_log dvError.txt)"
# The first gem is 5 units ahead: walking, about a second and a half.
xdotool keydown w
e2e_wait_log dvLog.txt "Game: picked gem 1 (1 of 8)" 30 || { xdotool keyup w; fail "no gem picked: $(e2e_log dvLog.txt | grep Game: | tail -3)"; }
xdotool keyup w
e2e_wait_log dvLog.txt "Game: score 100" 5 || fail "no score line"
heard() { sound_match "$top/game.raw" "$top/pick-ref.wav" --min-corr 0.8 >/dev/null 2>&1; }
e2e_until 20 heard || fail "the chime was not heard: $(sound_match "$top/game.raw" "$top/pick-ref.wav" 2>&1)"
note "heard: $(sound_match "$top/game.raw" "$top/pick-ref.wav" 2>&1)"
xdotool key Escape
e2e_wait_log dvLog.txt "Game: paused" 10 || fail "Escape did not pause"
# Where the hero stopped: past the gem, on the path straight ahead.
xdotool key grave
xdotool type where
xdotool key Return
e2e_wait_log dvLog.txt "Game: hero at" 10 || fail "the console's where said nothing"
where=$(e2e_log dvLog.txt | grep -o 'hero at ([^)]*)' | tail -1)
python3 -c "import sys; x, y, z = map(float, sys.argv[1].strip('hero at ()').split(',')); sys.exit(not (abs(x) < 0.5 and z > -5.9))" "$where" ||
  fail "the hero is not where the path leads: $where"
note "$where"
xdotool type quit
xdotool key Return
e2e_wait_exit 30 || fail "the console's quit did not end the game"
e2e_clean_exit
[ ! -s "$game/dvError.txt" ] || fail "errors logged: $(e2e_log dvError.txt)"

# Without its videos (a user who deleted data/video.zip) the game says so,
# once a video, and plays on.
rm "$game/data/video.zip"
play "$top/home2"
xdotool key Return
e2e_wait_log dvLog.txt "Game: started" 20 || fail "the second start did not start"
xdotool key Escape
e2e_wait_log dvLog.txt "Game: paused" 10 || fail "Escape did not pause"
xdotool key Escape
e2e_wait_exit 30 || fail "Escape, pressed again, did not quit"
e2e_clean_exit
errors=$(e2e_log dvError.txt | grep -c .)
[ "$errors" = 2 ] && e2e_log dvError.txt | grep -q "Failed to open video: title.avi" &&
  e2e_log dvError.txt | grep -q "Failed to open video: screen.avi" ||
  fail "without the videos: $(e2e_log dvError.txt)"
note "without the videos: $(e2e_log dvError.txt | sed 's/^.*Failed/Failed/' | tr '\n' ';')"
note "ok"
