#!/usr/bin/env bash
# The video player's --play of a one-minute video made by ffmpeg (each frame
# showing its number, the sound a tone whose pitch changes each second),
# heard through an ALSA capture (tests/e2e/sound-capture.bash) and watched
# through screen captures of its window: the sound played is ffmpeg's own
# decoding of the track, whole (tools/audio_match.py), the picture stays in
# step with it (tools/video_sync.py: every capture within one frame of the
# run's median lead), two device resets on the way (F1 to full screen and
# back) keep it going, and the player ends at the video's end, cleanly.
source "$(dirname "$0")/e2e-lib.bash"
source "$(dirname "$0")/sound-capture.bash"
tools=$(cd "$(dirname "$0")/../../tools" && pwd)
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
seconds=${VIDEO_SOUND_SECONDS:-60}  # shorter when asked, for trying the test out
python3 "$tools/video_gen.py" make long.avi msvideo1 pcm_s16le --seconds $seconds --rate $fps ||
  fail "ffmpeg could not make long.avi"
ffmpeg -v error -y -i long.avi -vn -ar 48000 -af "pan=stereo|c0=c0|c1=c0" -c:a pcm_s16le ref.wav || fail "ffmpeg could not decode the track"

sound_capture_home "$E2E_DIR/home" "$E2E_DIR/play.raw" || fail "no capture home"
HOME=$E2E_DIR/home e2e_start --play long.avi
# The stream is opened twice: on a hidden device for its size, then on the
# window's. Captures start once the window is shown and playing (a capture
# of a window that is not mapped yet waits for it).
playing() { [ "$(e2e_log dvLog.txt | grep -c ' Creating video stream: long.avi')" = 2 ]; }
e2e_until 60 playing || fail "the player did not start playing: $(e2e_log dvError.txt)"
w=$(e2e_window 30 "^$E2E_CAPTION\$") || fail "no player window: $(e2e_log dvError.txt)"
e2e_wait_geometry "$w" "*" || fail "the player's window is not shown"
e2e_focus "$w"
# The window's client area: the player makes it the video's size times 5
# (the most that fits 1024 x 768); unmanaged, the X window is the whole
# window with its frame, the client area at its bottom, borders alike.
client_w=960 client_h=720
: >samples.txt
# Under the capture's null device the sound is played as fast as Wine mixes
# it, not in real time (measured here: about three times as fast), and the
# picture follows the sound: the resets are timed by how much of the track
# was played, and captures go on until the player has ended.
track=$(( $(stat -c %s ref.wav) - 44 ))
i=0 resets=0
while kill -0 "$E2E_PID" 2>/dev/null && ! e2e_log dvLog.txt | grep -q "Played long.avi to its end"; do
  before=$(stat -c %s play.raw 2>/dev/null || echo 0)
  if { [ $resets = 0 ] && [ "$before" -ge $((track / 3)) ]; } || { [ $resets = 1 ] && [ "$before" -ge $((track / 2)) ]; }; then
    e2e_focus "$w"
    xdotool key F1
    resets=$((resets + 1))
    echo "reset $before" >>samples.txt
    note "F1 with $((before / 192000)) s of sound played"
  fi
  timeout 5 import -window "$w" "shot-$i.png" 2>/dev/null || { sleep 0.1; continue; }
  after=$(stat -c %s play.raw 2>/dev/null || echo 0)
  echo "$before $after $i" >>samples.txt
  i=$((i + 1))
done
e2e_wait_exit 30 || fail "the player did not end"
e2e_clean_exit
e2e_log dvLog.txt | grep -qF "Played long.avi to its end ($seconds.000 s)" || fail "the player did not play to the end: $(e2e_log dvLog.txt | tail -3)"
[ "$(e2e_log dvLog.txt | grep -c 'Resetting the Direct3D device')" = 2 ] ||
  fail "expected two device resets: $(e2e_log dvLog.txt | grep -i reset)"
! e2e_log dvWarning.txt | grep -q . || fail "warnings: $(e2e_log dvWarning.txt)"

# Frames read from the windowed captures (a full-screen one is another size).
while read -r before after n; do
  if [ "$before" = reset ]; then echo "reset $after"; continue; fi
  read -r sw sh <<<"$(identify -format '%w %h' "shot-$n.png" 2>/dev/null)" || continue
  border=$(((sw - client_w) / 2)) frame=-1
  if [ "$border" -ge 0 ] && [ "$border" -le 16 ] && [ $((sh - client_h - border)) -ge 0 ] &&
    [ $((sh - client_h - border)) -le 48 ]; then
    frame=$(python3 "$tools/video_gen.py" number "shot-$n.png" "${client_w}x${client_h}+$border+$((sh - client_h - border))")
  fi
  echo "$before $after $frame"
done <samples.txt >frames.txt
note "$(grep -vc ' -1$' frames.txt) of $(grep -vc '^reset' frames.txt) captures read (full screen, between F1 and F1, is skipped)"
out=$(python3 "$tools/video_sync.py" play.raw frames.txt $fps) || fail "picture and sound: $out"
note "picture and sound: $out"
# The sound waits through each reset: the capture is silent meanwhile. Each
# piece between silences is matched on its own against ffmpeg's decoding of
# the track, and the pieces must follow on from each other and add up to it.
python3 - <<'PY' || fail "could not split the capture"
import struct
data = open("play.raw", "rb").read()
frames = len(data) // 4
block = 480  # 10 ms
pieces, start, quiet = [], None, 0
for b in range(frames // block):
    chunk = struct.unpack_from("<%dh" % (2 * block), data, 4 * block * b)
    loud = max(chunk) > 2500 or min(chunk) < -2500
    if loud and start is None:
        start = b
    if loud:
        quiet = 0
    elif start is not None:
        quiet += 1
        if quiet == 5:  # 50 ms of silence ends a piece
            pieces.append((start, b - 4))
            start = None
if start is not None:
    pieces.append((start, frames // block))
for i, (first, end) in enumerate(pieces):
    open("piece-%d.raw" % i, "wb").write(data[4 * block * first:4 * block * end])
PY
total=0 expected_start=0
for piece in $(ls piece-*.raw | sort -t- -k2 -n); do
  out=$(sound_match "$piece" ref.wav --min-corr 0.98 --level 0:0.5) || fail "the sound played ($piece): $out"
  # The piece's place in the track: the reference's start lies -offset seconds before it.
  at=$(sed -n 's/.*offset=\([-0-9.]*\).*/\1/p' <<<"$out")
  length=$(sed -n 's/.* length=\([0-9.]*\).*/\1/p' <<<"$out")
  python3 -c "import sys; sys.exit(0 if abs(-$at - $expected_start) <= 0.1 else 1)" ||
    fail "$piece starts at $(python3 -c "print(-$at)") s of the track, not where the one before ended ($expected_start s)"
  note "$piece: from $(python3 -c "print('%.3f' % -$at)") s of the track, $out"
  expected_start=$(python3 -c "print(-$at + $length)")
done
python3 -c "import sys; sys.exit(0 if abs($expected_start - $seconds) <= 0.1 else 1)" ||
  fail "the pieces of sound end at $expected_start s of the $seconds s track"
note "the sound played: $(ls piece-*.raw | wc -l) pieces (split by the resets' waits), each ffmpeg's decoding of its part of the track, together the whole track"
note "ok"
