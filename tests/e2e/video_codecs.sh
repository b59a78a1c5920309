#!/usr/bin/env bash
# The codecs the other video tests leave out, through the system's own
# decoders: Microsoft ADPCM sound (ACM) heard through an ALSA capture
# against ffmpeg's decoding of the track, MP3 sound named by --info, and RLE
# frames (msrle32) against ffmpeg's decoding of them. Debian's ffmpeg has no RLE encoder: the RLE file
# is written by tools/video_gen.py from the bitmap format's definition. An MP3
# track as ffmpeg writes it by default, with a byte rate of 0 in its format,
# plays silent after a warning.
source "$(dirname "$0")/e2e-lib.bash"
source "$(dirname "$0")/sound-capture.bash"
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

# player ARGS...: runs the player to its end, sets E2E_RC; fails on a crash or a hang.
player() {
  rm -f dvLog.txt dvError.txt dvWarning.txt stdout.txt
  e2e_start "$@"
  e2e_wait_exit 120 || fail "VideoPlayer $* did not end"
  e2e_no_crash
}

# ---- RLE frames ----------------------------------------------------------------
python3 "$gen" make rle.avi rle8 none || fail "could not write rle.avi"
player --info rle.avi
[ "$E2E_RC" = 0 ] || fail "--info rle.avi: $(e2e_rc_text): $(e2e_log dvError.txt)"
[ "$(e2e_log stdout.txt)" = "video: 192x144, 10 fps, 40 frames, codec mrle" ] || fail "--info rle.avi: $(e2e_log stdout.txt)"
times="0 1.37 3.999"
args=()
for t in $times; do args+=(--shot rle.avi "$t" "rle-$t.png"); done
player "${args[@]}"
[ "$E2E_RC" = 0 ] || fail "--shot rle.avi: $(e2e_rc_text): $(e2e_log dvError.txt)"
for t in $times; do
  want=$(python3 -c "import math; print(math.floor($t * 10 + 1e-9))")
  shown=$(python3 "$gen" number "rle-$t.png")
  [ "$shown" = "$want" ] || fail "--shot rle.avi $t shows frame $shown, not $want"
  ffmpeg -v error -y -i rle.avi -vf "select=eq(n\\,$want)" -frames:v 1 -pix_fmt rgb24 "ref-$t.png" ||
    fail "ffmpeg could not decode frame $want of rle.avi"
  mae=$(compare -metric MAE "rle-$t.png" "ref-$t.png" null: 2>&1 | sed 's/.*(\(.*\))/\1/')
  [ "$(python3 -c "print('%.4f' % ($mae * 255))")" = 0.0000 ] ||
    fail "--shot rle.avi $t (frame $want) differs from ffmpeg's decoding: mean $(python3 -c "print($mae * 255)")"
done
note "rle.avi (BI_RLE8, 'mrle'): the right frames at $(wc -w <<<"$times") times, each exactly ffmpeg's decoding"

# ---- Microsoft ADPCM and MP3 sound ------------------------------------------------
declare -A names=([adpcm_ms]="Microsoft ADPCM" [libmp3lame]=MP3)
# MP3 is named by --info; its sound is not heard yet (see docs/proof.md).
python3 "$gen" make sound-mp3.avi cinepak libmp3lame --size 64x48 --seconds 2 || fail "ffmpeg could not make sound-mp3.avi"
player --info sound-mp3.avi
grep -qxF "audio: MP3, 1 channels, 22050 Hz" <(e2e_log stdout.txt) || fail "--info sound-mp3.avi: $(e2e_log stdout.txt)"
# Its track is read as empty: played, it must say so rather than fall silent without a word.
rm -f dvLog.txt dvError.txt dvWarning.txt
sound_capture_home "$E2E_DIR/home-mp3" "$E2E_DIR/play-mp3.raw" || fail "no capture home"
HOME=$E2E_DIR/home-mp3 e2e_start --play sound-mp3.avi
e2e_wait_exit 120 || fail "--play sound-mp3.avi did not end"
e2e_clean_exit
e2e_log dvWarning.txt | grep -qF "Video sound-mp3.avi plays silent" || fail "sound-mp3.avi fell silent without a warning"
for codec in adpcm_ms; do
  f=sound-$codec.avi
  python3 "$gen" make $f cinepak $codec --size 64x48 --seconds 2 || fail "ffmpeg could not make $f"
  player --info $f
  grep -qxF "audio: ${names[$codec]}, 1 channels, 22050 Hz" <(e2e_log stdout.txt) || fail "--info $f: $(e2e_log stdout.txt)"
  ffmpeg -v error -y -i $f -vn -ar 48000 -af "pan=stereo|c0=c0|c1=c0" -c:a pcm_s16le ref-$codec.wav ||
    fail "ffmpeg could not decode the track of $f"
  rm -f dvLog.txt dvError.txt dvWarning.txt
  sound_capture_home "$E2E_DIR/home-$codec" "$E2E_DIR/play-$codec.raw" || fail "no capture home"
  HOME=$E2E_DIR/home-$codec e2e_start --play $f
  e2e_wait_exit 120 || fail "--play $f did not end"
  e2e_clean_exit
  e2e_log dvLog.txt | grep -qF "Played $f to its end" || fail "--play $f did not play to its end"
  ! e2e_log dvWarning.txt | grep -q . || fail "--play $f: $(e2e_log dvWarning.txt)"
  out=$(sound_match play-$codec.raw ref-$codec.wav --min-corr 0.98 --level 0:0.5) || fail "the sound of $f: $out"
  note "$f: ${names[$codec]} through ACM, heard: $out"
done

# ffmpeg's own default MP3 in AVI: its format says 0 bytes a second.
ffmpeg -v error -y -f lavfi -i "color=c=black:s=64x48:r=10:d=1" -f lavfi -i "sine=d=1" -c:v cinepak -c:a libmp3lame \
  mp3vbr.avi || fail "ffmpeg could not make mp3vbr.avi"
player --shot mp3vbr.avi 0.5 mp3vbr.png
[ "$E2E_RC" = 0 ] || fail "--shot mp3vbr.avi: $(e2e_rc_text)"
warning=$(e2e_log dvWarning.txt)
[ "$(grep -c . <<<"$warning")" = 1 ] &&
  grep -qF "Video mp3vbr.avi plays silent: its sound format (0x0055) is inconsistent" <<<"$warning" ||
  fail "mp3vbr.avi: expected one warning, got: $warning"
note "mp3vbr.avi: ${warning#* - }"
note "ok"
