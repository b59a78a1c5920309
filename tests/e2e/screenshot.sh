#!/usr/bin/env bash
# F11 saves the back buffer as a BMP in the working directory, named from the
# caption without its '?'; a second F11 within the same second gets "_2"
# rather than overwriting the first. Escape then ends the program with 0.
source "$(dirname "$0")/e2e-lib.bash"

e2e_settings "FullScreen 0" "Width 640" "Height 480"
e2e_start
w=$(e2e_window 60) || fail "no window appeared"
sleep 1
e2e_focus "$w"
shopt -s nullglob
# wait_shots N: up to 15 s for N screenshots (a slow frame must not fail it)
wait_shots() {
  local i
  for i in $(seq 1 75); do
    shots=("$E2E_DIR"/*.bmp)
    [ ${#shots[@]} -ge "$1" ] && { sleep 0.5; shots=("$E2E_DIR"/*.bmp); return 0; }
    sleep 0.2
  done
  return 0
}
# One key at a time: Pressed is per frame, so two presses inside one frame
# would count once.
xdotool key F11
wait_shots 1
xdotool key F11
wait_shots 2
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
[ ! -s "$E2E_DIR/dvError.txt" ] || fail "errors logged: $(e2e_log dvError.txt)"
note "ok"
