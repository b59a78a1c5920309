#!/usr/bin/env bash
# F11 saves the back buffer as a BMP in the working directory, named from the
# caption without its '?'; a second F11 within the same second gets "_2"
# rather than overwriting the first. Escape then ends the program with 0.
source "$(dirname "$0")/e2e-lib.bash"

e2e_settings "FullScreen 0" "Width 640" "Height 480"
e2e_start
w=$(e2e_window 60) || fail "no window appeared"
e2e_ready || fail "start-up did not end: $(e2e_log dvError.txt)"
e2e_focus "$w"
shopt -s nullglob
# shots_written N: at least N screenshots, each of them complete.
shots_written() {
  local shot
  shots=("$E2E_DIR"/*.bmp)
  [ ${#shots[@]} -ge "$1" ] || return 1
  for shot in "${shots[@]}"; do e2e_bmp_complete "$shot" || return 1; done
}
# One key at a time: Pressed is per frame, so two presses inside one frame
# would count once.
xdotool key F11
e2e_until 15 shots_written 1 || fail "no complete screenshot after the first F11 (${#shots[@]} files)"
xdotool key F11
e2e_until 15 shots_written 2 || fail "no second complete screenshot after the second F11 (${#shots[@]} files)"
note "screenshots: ${shots[*]##*/}"
[ ${#shots[@]} = 2 ] || fail "expected 2 screenshots, found ${#shots[@]}"
pattern='^IS THE POINTER ALIVE_[0-9]{8}_[0-9]{6}(_2)?\.bmp$'
for shot in "${shots[@]}"; do
  [[ ${shot##*/} =~ $pattern ]] || fail "unexpected name ${shot##*/}"
  size=$(identify -format '%wx%h' "$shot" 2>/dev/null)
  [ "$size" = 640x480 ] || fail "${shot##*/} is '$size', expected 640x480"
done

xdotool key Escape
e2e_wait_exit 15 || fail "program did not end after Escape"
[ "$E2E_RC" = 0 ] || fail "exit code $E2E_RC"
# Once the program has ended no write can still be on its way: two F11
# presses made exactly two files.
shots=("$E2E_DIR"/*.bmp)
[ ${#shots[@]} = 2 ] || fail "expected 2 screenshots after the program ended, found ${#shots[@]}"
[ ! -s "$E2E_DIR/dvError.txt" ] || fail "errors logged: $(e2e_log dvError.txt)"
note "ok"
