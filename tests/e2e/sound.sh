#!/usr/bin/env bash
# Sound devices: with the harness's null sound device the program starts and
# ends without an error line; with no sound device at all the sound manager
# and the video plug-in each report that DirectSound could not be created,
# and the program still runs and shuts down cleanly.
source "$(dirname "$0")/e2e-lib.bash"

# run_and_close: starts the program, waits for its last plug-in and the end
# of start-up, closes the window with Alt+F4 and checks that every plug-in was shut down.
run_and_close() {
  e2e_start
  local w
  w=$(e2e_window 60) || fail "no window appeared"
  e2e_wait_log dvLog.txt "Initializing dvCPluginVideo" 30 || fail "the video plug-in never started"
  e2e_ready || fail "start-up did not end: $(e2e_log dvError.txt)"
  e2e_focus "$w"
  xdotool keydown alt key F4 keyup alt
  e2e_wait_exit 15 || fail "program did not end after Alt+F4"
  [ "$E2E_RC" = 0 ] || fail "exit code $E2E_RC"
  local name
  for name in SoundManager QuadManager SpriteManager Video; do
    e2e_log dvLog.txt | grep -qx "Initializing dvCPlugin$name" || fail "dvCPlugin$name not initialised"
    e2e_log dvLog.txt | grep -qx "Shutting down dvCPlugin$name" || fail "dvCPlugin$name not shut down"
  done
}

e2e_settings "FullScreen 0" "Width 640" "Height 480"

note "with the null sound device"
run_and_close
[ ! -s "$E2E_DIR/dvError.txt" ] || fail "errors logged: $(e2e_log dvError.txt)"

note "with no sound device"
nosound=$E2E_DIR/home-without-sound
mkdir -p "$nosound"
HOME=$nosound run_and_close
errors=$(e2e_log dvError.txt | sed 's/ Line: *[0-9]* - / - /')
expected="dvCPluginSoundManager::Init - Failed to create DirectSound8
dvCPluginVideo::Init - Failed to create DirectSound8"
[ "$errors" = "$expected" ] || fail "unexpected error lines: $errors"
note "ok"
