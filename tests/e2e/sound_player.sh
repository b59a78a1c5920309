#!/usr/bin/env bash
# The sound player sample (built against the installed package) plays real
# recordings (alsa-utils' speech files) in every format the engine reads, and
# what it plays, captured from ALSA, matches an outside decoding of the same
# file (sox; oggdec for Vorbis): correlation at least 0.99, level within 1 dB,
# length right; the volume, the pan, the pitch, the 3D position, a stream, a
# stream looping across its end and a sample from a data/ archive the same
# way. --info tells each format; a file that is no sound ends with one error
# line; with no sound device it fails cleanly.
source "$(dirname "$0")/e2e-lib.bash"
source "$(dirname "$0")/sound-capture.bash"

bin=$(dirname "$E2E_EXE")
build=$(cd "$bin/../.." && pwd)
sample=$build/x86_64/samples/SoundPlayer
[ -f "$sample/SoundPlayer.exe" ] ||
  fail "no $sample/SoundPlayer.exe (scripts/test.sh builds it against the staged install)"
mkdir -p "$E2E_DIR/bin"
cp "$sample/SoundPlayer.exe" "$sample/zlib1.dll" "$bin/ProcessProbe.exe" "$E2E_DIR/bin/" ||
  fail "could not copy the player"
E2E_EXE=$E2E_DIR/bin/SoundPlayer.exe
sound_python >/dev/null || fail "no python3 with numpy"

speech=/usr/share/sounds/alsa
[ -f "$speech/Front_Center.wav" ] || fail "no $speech/Front_Center.wav (alsa-utils)"
cd "$E2E_DIR" || fail "no working directory"

# The fixtures: one real recording (16-bit mono at 48 kHz) in every format.
src=$speech/Front_Center.wav
sox "$src" pcm16.wav
sox "$src" -b 8 -e unsigned-integer pcm8.wav
sox "$src" -b 24 pcm24.wav
sox "$src" -b 32 -e signed-integer pcm32.wav
sox "$src" -b 32 -e floating-point float32.wav
sox -M "$speech/Front_Left.wav" "$speech/Front_Right.wav" -r 22050 stereo22k.wav  # left and right differ
ffmpeg -v error -i "$src" -c:a adpcm_ima_wav ima.wav
ffmpeg -v error -i "$src" -c:a adpcm_ms msadpcm.wav
oggenc -Q -q 6 -o speech.ogg "$src"
sox "$speech/Front_Left.wav" "$speech/Front_Right.wav" "$speech/Rear_Left.wav" -r 44100 long.wav
for f in pcm16 pcm8 pcm24 pcm32 float32 stereo22k ima msadpcm; do [ -s $f.wav ] || fail "fixture $f.wav not made"; done
[ -s speech.ogg ] || fail "fixture speech.ogg not made"

# play NAME ARGS...: runs the player with a capture home; the capture is NAME.raw.
play() {
  local name=$1; shift
  rm -f dvError.txt
  HOME=$E2E_DIR/home-$name sound_capture_home "$E2E_DIR/home-$name" "$E2E_DIR/$name.raw"
  rm -f "$E2E_DIR/$name.raw"
  HOME=$E2E_DIR/home-$name e2e_start "$@"
  e2e_wait_exit 120 || fail "$name: the player did not end"
  e2e_no_crash
  [ "$E2E_RC" = 0 ] || fail "$name: $(e2e_rc_text); errors: $(e2e_log dvError.txt); $(e2e_log stdout.txt)"
  [ -s "$E2E_DIR/$name.raw" ] || fail "$name: nothing was captured"
}

# judge NAME REFERENCE CHECK...: the capture against the reference.
judge() {
  local name=$1 ref=$2; shift 2
  local out
  out=$(sound_match "$name.raw" "$ref" "$@") || fail "$name: $out"
  note "$name: $out"
}

# Every format at its own level.
for f in pcm16.wav pcm8.wav pcm24.wav pcm32.wav float32.wav stereo22k.wav ima.wav msadpcm.wav speech.ogg; do
  name=${f%.*}
  sound_reference "$f" "ref-$name.wav" || fail "sox/oggdec could not decode $f"
  play "$name" "$f" --volume 1
  judge "$name" "ref-$name.wav" --min-corr 0.99 --level 0 --length-tol 0.1
done
# Left and right kept apart: each channel of the stereo file alone.
out=$(sound_match stereo22k.raw ref-stereo22k.wav) && echo "$out" | grep -q "corr_l=0.99\|corr_l=1.0" &&
  echo "$out" | grep -q "corr_r=0.99\|corr_r=1.0" || fail "stereo channels not kept apart: $out"

# Volume, pan, pitch.
play volume pcm16.wav --volume 0.5
judge volume ref-pcm16.wav --min-corr 0.99 --level=-6.02
play pan-right pcm16.wav --pan 0.5
judge pan-right ref-pcm16.wav --min-corr 0.99 --balance 6.02
play pan-left pcm16.wav --pan -1
judge pan-left ref-pcm16.wav --min-corr 0.99 --louder left --level=-6.02:1.5
sound_reference pcm16.wav ref-pitch.wav speed 1.5 || fail "sox could not make the pitched reference"
play pitch pcm16.wav --pitch 1.5
judge pitch ref-pitch.wav --min-corr 0.99 --level 0 --length-tol 0.1

# 3D: on the right, on the left, in front (a listener at the origin looking along -Z).
play at-right pcm16.wav --at 3,0,0
judge at-right ref-pcm16.wav --min-corr 0.99 --louder right
play at-left pcm16.wav --at -3,0,0
judge at-left ref-pcm16.wav --min-corr 0.99 --louder left
# In front, and twice as far: centred, and 6 dB quieter (roll-off 1, the
# real world's: the level falls with the distance).
play at-front pcm16.wav --at 0,0,-3
judge at-front ref-pcm16.wav --min-corr 0.99 --balance 0
near=$(sound_match at-front.raw ref-pcm16.wav | sed -n 's/.*level_db=\([-0-9.]*\).*/\1/p')
play at-far pcm16.wav --at 0,0,-6
judge at-far ref-pcm16.wav --min-corr 0.99 --balance 0
far=$(sound_match at-far.raw ref-pcm16.wav | sed -n 's/.*level_db=\([-0-9.]*\).*/\1/p')
awk -v n="$near" -v f="$far" 'BEGIN { d = n - f; exit (d < 5.02 || d > 7.02) }' ||
  fail "at 3 and at 6 units: $near dB and $far dB, not 6 dB apart"

# Streams: a WAV and an Ogg file decoded while they play, and a loop across the end.
sound_reference long.wav ref-long.wav || fail "sox could not decode long.wav"
play stream-wav long.wav --stream --volume 1
judge stream-wav ref-long.wav --min-corr 0.99 --level 0 --length-tol 0.1
play stream-ogg speech.ogg --stream --volume 1
judge stream-ogg ref-speech.wav --min-corr 0.99 --level 0 --length-tol 0.1
# The capture device here takes sound faster than real time (about three
# times: ALSA's null device does not keep time), so four seconds of looping
# give more than four seconds of sound: at least three times round, each
# joined to the next without a gap or a click, as the file repeated says.
sox $(for i in $(seq 1 16); do echo pcm16.wav; done) looped.wav
sound_reference looped.wav ref-looped.wav || fail "sox could not make the looped reference"
play stream-loop pcm16.wav --stream --loop 4
judge stream-loop ref-looped.wav --min-corr 0.99 --level 0
loop_out=$(sound_match stream-loop.raw ref-looped.wav)
awk -v l="$(echo "$loop_out" | sed -n 's/.* length=\([0-9.]*\).*/\1/p')" 'BEGIN { exit !(l >= 4.0) }' ||
  fail "the loop played less than three times round: $loop_out"

# A frame loop that stalls for 250 ms every 20 frames does not run the
# stream's buffer dry: what is heard is the file, whole and in order.
cp "$bin/MusicStall.exe" "$E2E_DIR/bin/" || fail "no MusicStall.exe"
E2E_SOUND_PLAYER=$E2E_EXE
E2E_EXE=$E2E_DIR/bin/MusicStall.exe
play stall long.wav 250 20
grep -q "stalls [1-9]" stdout.txt || fail "stall: the loop never stalled: $(e2e_log stdout.txt)"
judge stall ref-long.wav --min-corr 0.99 --level 0 --length-tol 0.1
note "stall: $(e2e_log stdout.txt | tr -d '\n')"
E2E_EXE=$E2E_SOUND_PLAYER

# A sample found in an archive in data/, by its plain name, with one call.
mkdir -p data/inside && cp pcm16.wav data/inside/jump.wav
(cd data/inside && python3 -c "import zipfile; z=zipfile.ZipFile('../sounds.zip','w',zipfile.ZIP_DEFLATED); z.write('jump.wav'); z.close()")
rm -rf data/inside
play archive jump.wav --volume 1
judge archive ref-pcm16.wav --min-corr 0.99 --level 0 --length-tol 0.1
e2e_log dvLog.txt | grep -q "Creating sound sample: jump.wav" || fail "archive: no creation line"

# --info: one line each, the length as soxi measures it.
info() {
  rm -f stdout.txt
  e2e_start --info "$1"
  e2e_wait_exit 60 || fail "--info $1 did not end"
  e2e_no_crash
  [ "$E2E_RC" = 0 ] || fail "--info $1: $(e2e_rc_text) $(e2e_log stdout.txt)"
  local line; line=$(tr -d '\r' <stdout.txt)
  [ "$(echo "$line" | wc -l)" = 1 ] || fail "--info $1: not one line: $line"
  echo "$line" | grep -qF -- "$2" || fail "--info $1: '$line' does not say '$2'"
  local seconds; seconds=$(soxi -D "$1")
  echo "$line" | awk -v s="$seconds" '{ for (i = 1; i <= NF; i++) if ($(i+1) == "s") { d = $i - s; exit (d < -0.01 || d > 0.01) } exit 1 }' ||
    fail "--info $1: '$line', soxi says $seconds s"
  note "info: $line"
}
info pcm8.wav "1 channel, 48000 Hz, PCM 8-bit"
info pcm24.wav "1 channel, 48000 Hz, PCM 24-bit"
info float32.wav "1 channel, 48000 Hz, float 32-bit"
info stereo22k.wav "2 channels, 22050 Hz, PCM 16-bit"
info ima.wav "1 channel, 48000 Hz, IMA ADPCM"
info msadpcm.wav "1 channel, 48000 Hz, Microsoft ADPCM"
info speech.ogg "1 channel, 48000 Hz, Vorbis"

# Not sound at all, and a sound cut off in its header: one error line naming
# the file and the reason, exit code 1, a clean shut-down.
cp "$E2E_DIR/stdout.txt" notsound.wav
head -c 40 pcm16.wav >cut.wav
for bad in notsound.wav cut.wav; do
  rm -f dvError.txt
  e2e_start "$bad" --volume 1
  e2e_wait_exit 60 || fail "$bad: the player did not end"
  e2e_no_crash
  [ "$E2E_RC" = 1 ] || fail "$bad: $(e2e_rc_text), expected 1"
  lines=$(e2e_log dvError.txt | grep -c "Failed to load sound: $bad (")
  [ "$lines" = 1 ] && [ "$(e2e_log dvError.txt | grep -c .)" = 1 ] || fail "$bad: errors: $(e2e_log dvError.txt)"
  e2e_log dvLog.txt | grep -q "Shutting down dvCPluginSoundManager" || fail "$bad: no clean shut-down"
  note "$bad: $(e2e_log dvError.txt | sed 's/.* - //')"
done

# No sound device (a HOME whose ALSA has none): the error line, exit 1, no crash.
mkdir -p "$E2E_DIR/home-none"
printf 'pcm.!default { type hw card 9 }\n' >"$E2E_DIR/home-none/.asoundrc"
rm -f dvError.txt
HOME=$E2E_DIR/home-none e2e_start pcm16.wav --volume 1
e2e_wait_exit 60 || fail "no device: the player did not end"
e2e_no_crash
[ "$E2E_RC" = 1 ] || fail "no device: $(e2e_rc_text), expected 1"
e2e_log dvError.txt | grep -q "Failed to create DirectSound8" || fail "no device: errors: $(e2e_log dvError.txt)"
note "no device: $(e2e_log dvError.txt | sed 's/.* - //' | tr '\n' ' ')"
note "ok"
