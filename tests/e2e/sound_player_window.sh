#!/usr/bin/env bash
# The sound player's window: with nothing but a file it opens a window with
# a few lines about the file and plays it when Space is pressed; what it
# played, captured from ALSA, is the file as sox decodes it. Escape ends it
# cleanly.
source "$(dirname "$0")/e2e-lib.bash"
source "$(dirname "$0")/sound-capture.bash"

bin=$(dirname "$E2E_EXE")
sample=$(cd "$bin/../.." && pwd)/x86_64/samples/SoundPlayer
[ -f "$sample/SoundPlayer.exe" ] || fail "no $sample/SoundPlayer.exe"
mkdir -p "$E2E_DIR/bin"
cp "$sample/SoundPlayer.exe" "$sample/zlib1.dll" "$bin/ProcessProbe.exe" "$E2E_DIR/bin/" || fail "could not copy the player"
E2E_EXE=$E2E_DIR/bin/SoundPlayer.exe
sound_python >/dev/null || fail "no python3 with numpy"
speech=/usr/share/sounds/alsa/Front_Center.wav
[ -f "$speech" ] || fail "no $speech (alsa-utils)"
cd "$E2E_DIR" || fail "no working directory"
cp "$speech" voice.wav
sound_reference voice.wav ref.wav || fail "sox could not decode voice.wav"

sound_capture_home "$E2E_DIR/home" "$E2E_DIR/window.raw"
HOME=$E2E_DIR/home e2e_start voice.wav
w=$(e2e_window 60 "^Dravnix Sound Player\$") || { e2e_no_crash; fail "no window"; }
e2e_wait_log dvLog.txt " Creating sound sample: voice.wav" 60 || fail "the file was not loaded: $(e2e_log dvError.txt)"
sleep_until_sound() {
  sound_match window.raw ref.wav --min-corr 0.99 --length-tol 0.1 >/dev/null 2>&1
}
e2e_focus "$w"
xdotool key space
e2e_until 30 sleep_until_sound || fail "Space played nothing like the file: $(sound_match window.raw ref.wav 2>&1)"
e2e_focus "$w"
xdotool key Escape
e2e_wait_exit 30 || fail "the player did not end after Escape"
e2e_clean_exit
[ ! -s dvError.txt ] || fail "errors logged: $(e2e_log dvError.txt)"
out=$(sound_match window.raw ref.wav --min-corr 0.99 --level 0 --length-tol 0.1) || fail "$out"
note "window: $out"
note "ok"
