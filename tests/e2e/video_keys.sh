#!/usr/bin/env bash
# The video player's window mode driven with real keys on the virtual
# display: Space pauses (the clock holds: the next seek starts from the
# paused position however long the pause lasted) and plays on, the arrows
# seek 5 s back and on (held at the start), the window then shows the frame
# of the new position (read back from a capture of the window), and Escape
# quits with exit code 0 and everything shut down. Each step waits on the
# player's own log line. The video is silent, so its clock is the
# high-resolution counter (a sound's, under the capture-less null device,
# runs faster than real time).
source "$(dirname "$0")/e2e-lib.bash"
gen=$(cd "$(dirname "$0")/../../tools" && pwd)/video_gen.py
E2E_CAPTION="Dravnix Video Player"

build=$(cd "$(dirname "$E2E_EXE")/../.." && pwd)
sample=$build/x86_64/samples/VideoPlayer
[ -f "$sample/VideoPlayer.exe" ] || fail "no $sample/VideoPlayer.exe (scripts/test.sh builds it against the staged install)"
mkdir -p "$E2E_DIR/bin"
cp "$sample/VideoPlayer.exe" "$sample/zlib1.dll" "$(dirname "$E2E_EXE")/ProcessProbe.exe" "$E2E_DIR/bin/" ||
  fail "could not copy the player"
E2E_EXE=$E2E_DIR/bin/VideoPlayer.exe
cd "$E2E_DIR" || fail "no working directory"

fps=10
python3 "$gen" make keys.avi msvideo1 none --size 96x72 --rate $fps --seconds 30 || fail "ffmpeg could not make keys.avi"

e2e_start keys.avi
# Opened twice: on a hidden device for its size, then on the window's.
playing() { [ "$(e2e_log dvLog.txt | grep -c ' Creating video stream: keys.avi')" = 2 ]; }
e2e_until 60 playing || fail "the player did not start playing: $(e2e_log dvError.txt)"
w=$(e2e_window 30 "^$E2E_CAPTION\$") || fail "no player window: $(e2e_log dvError.txt)"
e2e_wait_geometry "$w" "*" || fail "the player's window is not shown"
e2e_focus "$w"

# key NAME PATTERN: presses the key and puts the player's next log line that
# matches the pattern (an extended regular expression) into line, less its
# function and line number.
answer_count() { e2e_log dvLog.txt | grep -cE "$1"; }
answered() { [ "$(answer_count "$1")" -gt "$2" ]; }
key() {
  local before; before=$(answer_count "$2")
  xdotool key "$1"
  e2e_until 15 answered "$2" "$before" || fail "no answer to $1 (expected a line like '$2'): $(e2e_log dvLog.txt | tail -2)"
  line=$(e2e_log dvLog.txt | grep -E "$2" | tail -1 | sed 's/^.* - //')
}
# numbers LINE: the seconds and frame numbers in a line, space-separated.
numbers() { grep -oE '[0-9]+(\.[0-9]+)?' <<<"$1" | tr '\n' ' '; }
near() { python3 -c "import sys; sys.exit(0 if abs($1 - ($2)) <= 0.0015 else 1)"; }
frame_at() { python3 -c "import math; print(min(math.floor($1 * $fps + 1e-7), 30 * $fps - 1))"; }

# The window's client area: the player makes it the video's size times 10
# (the most that fits 1024 x 768); unmanaged, the X window is the whole
# window with its frame, the client area at its bottom, borders alike.
client_w=960 client_h=720
shown_frame() {
  import -window "$w" shot.png 2>/dev/null || return 1
  read -r sw sh <<<"$(identify -format '%w %h' shot.png)"
  local border=$(((sw - client_w) / 2))
  python3 "$gen" number shot.png "${client_w}x${client_h}+$border+$((sh - client_h - border))"
}
shows() { [ "$(shown_frame)" = "$1" ]; }

key space "Paused at "
read -r paused paused_frame <<<"$(numbers "$line")"
[ "$paused_frame" = "$(frame_at "$paused")" ] || fail "paused at $paused s showing frame $paused_frame"
note "Space: $line"
# The pause holds the clock: the seek starts where it stopped, a while later.
e2e_until 10 shows "$paused_frame" || fail "the paused window shows frame $(shown_frame), not $paused_frame"
key Right "Sought from "
read -r from to frame <<<"$(numbers "$line")"
near "$from" "$paused" || fail "Right while paused sought from $from s, not the paused $paused s"
near "$to" "$paused + 5" && [ "$frame" = "$(frame_at "$to")" ] || fail "Right: $line"
e2e_until 10 shows "$frame" || fail "after Right the window shows frame $(shown_frame), not $frame"
note "Right: $line; the window shows frame $frame"
key Left "Sought from "
read -r from to frame <<<"$(numbers "$line")"
near "$to" "$paused" && [ "$frame" = "$(frame_at "$to")" ] || fail "Left: $line"
key Left "Sought from "
read -r from to frame <<<"$(numbers "$line")"
near "$to" "$(python3 -c "print(max($paused - 5, 0))")" && [ "$frame" = "$(frame_at "$to")" ] ||
  fail "Left again (held at the start): $line"
e2e_until 10 shows "$frame" || fail "after Left the window shows frame $(shown_frame), not $frame"
note "Left twice: $line; the window shows frame $frame"

key space "Playing from "
read -r resumed <<<"$(numbers "$line")"
near "$resumed" "$to" || fail "Space played from $resumed s, not from $to s"
# Playing: the clock moves on from there, and the window with it.
moved() { local f; f=$(shown_frame) && [ "$f" -gt "$frame" ]; }
e2e_until 15 moved || fail "the window stays at frame $(shown_frame) after Space"
key Right "Sought from "
read -r from to frame <<<"$(numbers "$line")"
python3 -c "import sys; sys.exit(0 if $from > $resumed else 1)" && near "$to" "$from + 5" ||
  fail "Right while playing: $line (played from $resumed s)"
note "Space again, then Right: $line"

key Escape "Escape: quitting"
e2e_wait_exit 30 || fail "Escape did not end the player"
e2e_clean_exit
e2e_log dvLog.txt | grep -q "Shutting down dvCPluginVideo" || fail "the video plug-in was not shut down"
! e2e_log dvError.txt | grep -q . || fail "errors: $(e2e_log dvError.txt)"
note "Escape: the player ended with exit code 0"
note "ok"
