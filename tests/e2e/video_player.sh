#!/usr/bin/env bash
# The video player's pictures against ffmpeg's: test videos made by Debian's
# ffmpeg (tools/video_gen.py: each frame shows its own number as blocks, the
# sound a tone whose pitch changes each second) in every codec the system
# decodes here (uncompressed, Microsoft Video 1, Cinepak) with PCM and IMA
# ADPCM sound. --info names each stream as ffprobe does; --shot at t shows
# frame floor(t x rate), and its picture is ffmpeg's own decoding of that
# frame within a stated mean difference per codec; a video in an archive
# plays as one on disk, and its copy in the temporary folder goes with it;
# every bad file gives one error line naming it and its reason, and nothing
# is left undestroyed.
source "$(dirname "$0")/e2e-lib.bash"
gen=$(cd "$(dirname "$0")/../../tools" && pwd)/video_gen.py

build=$(cd "$(dirname "$E2E_EXE")/../.." && pwd)
sample=$build/x86_64/samples/VideoPlayer
[ -f "$sample/VideoPlayer.exe" ] || fail "no $sample/VideoPlayer.exe (scripts/test.sh builds it against the staged install)"
mkdir -p "$E2E_DIR/bin"
cp "$sample/VideoPlayer.exe" "$sample/zlib1.dll" "$(dirname "$E2E_EXE")/ProcessProbe.exe" "$E2E_DIR/bin/" ||
  fail "could not copy the player"
E2E_EXE=$E2E_DIR/bin/VideoPlayer.exe

cd "$E2E_DIR" || fail "no working directory"
python3 "$gen" make raw.avi rawvideo pcm_s16le || fail "ffmpeg could not make raw.avi"
python3 "$gen" make msvc.avi msvideo1 pcm_s16le --audio-rate 44100 --channels 2 || fail "ffmpeg could not make msvc.avi"
python3 "$gen" make cvid.avi cinepak adpcm_ima_wav --rate 25 --size 160x120 || fail "ffmpeg could not make cvid.avi"

# player ARGS...: runs the player, sets E2E_RC; fails on a crash or a hang.
player() {
  rm -f dvLog.txt dvError.txt dvWarning.txt stdout.txt
  e2e_start "$@"
  e2e_wait_exit 120 || fail "VideoPlayer $* did not end"
  e2e_no_crash
}

# ---- --info: as ffprobe reads the same files --------------------------------
# probe FILE: the lines --info should print, from ffprobe.
probe() {
  ffprobe -v error -show_streams -of flat "$1" | python3 -c '
import sys
s = {}
for line in sys.stdin:
    key, _, value = line.strip().partition("=")
    parts = key.split(".")
    s.setdefault(int(parts[2]), {})[parts[3]] = value.strip("\"")
names = {"0x0001": "PCM", "0x0011": "IMA ADPCM"}
for i in sorted(s):
    t = s[i]
    if t["codec_type"] == "video":
        num, den = (int(v) for v in t["r_frame_rate"].split("/"))
        tag = t["codec_tag_string"]
        tag = "DIB " if tag in ("[0][0][0][0]", "0x00000000") else tag
        print("video: %sx%s, %.6g fps, %s frames, codec %s" % (t["width"], t["height"], num / den, t["nb_frames"], tag))
    else:
        print("audio: %s, %s channels, %s Hz" % (names[t["codec_tag"]], t["channels"], t["sample_rate"]))
'
}
for f in raw msvc cvid; do
  player --info $f.avi
  [ "$E2E_RC" = 0 ] || fail "--info $f.avi: $(e2e_rc_text); errors: $(e2e_log dvError.txt)"
  expected=$(probe $f.avi)
  got=$(e2e_log stdout.txt)
  [ "$got" = "$expected" ] || fail "--info $f.avi printed:
$got
ffprobe says:
$expected"
  [ "$(e2e_log dvLog.txt | grep -cE '^(video|audio): ')" = "$(wc -l <<<"$expected")" ] ||
    fail "--info $f.avi: its lines are not in dvLog.txt"
  note "--info $f.avi: $(tr '\n' ';' <<<"$got")"
done

# ---- --shot: the right frame, and ffmpeg's picture of it ---------------------
# Mean absolute difference allowed, in levels of 255 over all channels:
# uncompressed frames and Microsoft Video 1 (the same 5-5-5 colours, widened
# alike) are exact; Cinepak's decoders may round its colour conversion apart.
declare -A tolerance=([raw]=0 [msvc]=0 [cvid]=0.5)
declare -A rate=([raw]=10 [msvc]=10 [cvid]=25)
times="0 0.05 0.1 0.99 1 2.5 3.75 3.999 9"
args=()
for f in raw msvc cvid; do
  for t in $times; do args+=(--shot $f.avi "$t" "$f-$t.png"); done
done
player "${args[@]}"
[ "$E2E_RC" = 0 ] || fail "--shot: $(e2e_rc_text); errors: $(e2e_log dvError.txt)"
for f in raw msvc cvid; do
  worst=0
  for t in $times; do
    out=$f-$t.png
    [ -f "$out" ] || fail "--shot $f.avi $t wrote no $out"
    [ "$(identify -format '%wx%h' "$out")" = "$(ffprobe -v error -select_streams v -show_entries stream=width,height -of csv=s=x:p=0 $f.avi)" ] ||
      fail "$out is $(identify -format '%wx%h' "$out"), not the video's size"
    frames=$(ffprobe -v error -select_streams v -show_entries stream=nb_frames -of csv=p=0 $f.avi)
    want=$(python3 -c "import math; print(min(math.floor($t * ${rate[$f]} + 1e-9), $frames - 1))")
    shown=$(python3 "$gen" number "$out")
    [ "$shown" = "$want" ] || fail "--shot $f.avi $t shows frame $shown, not $want"
    ffmpeg -v error -y -i $f.avi -vf "select=eq(n\\,$want)" -frames:v 1 -pix_fmt rgb24 "ref-$out" ||
      fail "ffmpeg could not decode frame $want of $f.avi"
    mae=$(compare -metric MAE "$out" "ref-$out" null: 2>&1 | sed 's/.*(\(.*\))/\1/')
    diff=$(python3 -c "print('%.4f' % ($mae * 255))")
    python3 -c "import sys; sys.exit(0 if $diff <= ${tolerance[$f]} else 1)" ||
      fail "--shot $f.avi $t (frame $want): mean difference $diff from ffmpeg's decoding, above ${tolerance[$f]}"
    worst=$(python3 -c "print(max($worst, $diff))")
  done
  note "--shot $f.avi at $(wc -w <<<"$times") times: the right frames; largest mean difference from ffmpeg $worst (allowed ${tolerance[$f]})"
done
! e2e_log dvError.txt | grep -q . || fail "--shot logged errors: $(e2e_log dvError.txt)"

# ---- from an archive ----------------------------------------------------------
mkdir -p data && cp cvid.avi packed.avi && python3 -c '
import zipfile
with zipfile.ZipFile("data/videos.zip", "w", zipfile.ZIP_DEFLATED) as z:
    z.write("packed.avi", "intro.avi")
' && rm packed.avi || fail "could not write the archive"
temp=$WINEPREFIX/drive_c/users/$(whoami)/AppData/Local/Temp
before=$(ls "$temp"/dvv* 2>/dev/null | wc -l)
player --shot intro.avi 2.5 packed.png
[ "$E2E_RC" = 0 ] || fail "--shot of an archive member: $(e2e_rc_text); errors: $(e2e_log dvError.txt)"
cmp -s <(convert packed.png rgb:-) <(convert cvid-2.5.png rgb:-) || fail "the archive member's frame differs from the file's"
after=$(ls "$temp"/dvv* 2>/dev/null | wc -l)
[ "$after" = "$before" ] || fail "the archive member's copy was left in the temporary folder: $(ls "$temp"/dvv*)"
note "data/videos.zip's intro.avi: frame 62 at 2.5 s as from disk; its copy in the temporary folder is gone"

# ---- bad input: one error line each ------------------------------------------
head -c $(($(stat -c %s raw.avi) / 2)) raw.avi >cut.avi
python3 - <<'EOF' || fail "could not write the broken files"
import struct
d = bytearray(open("raw.avi", "rb").read())
# No index: the idx1 chunk becomes JUNK and the header's has-index flag goes.
i = d.find(b"idx1"); d[i:i + 4] = b"JUNK"
a = d.find(b"avih"); flags = struct.unpack_from("<I", d, a + 8 + 12)[0]
struct.pack_into("<I", d, a + 8 + 12, flags & ~0x10)
open("noindex.avi", "wb").write(d)
EOF
ffmpeg -v error -y -f lavfi -i "color=c=black:s=64x48:r=10:d=1" -frames:v 0 -c:v rawvideo zero.avi &&
  ffmpeg -v error -y -f lavfi -i "color=c=black:s=64x48:r=10:d=1" -c:v mpeg4 -vtag XVID xvid.avi &&
  ffmpeg -v error -y -f lavfi -i "color=c=black:s=17000x4:r=10:d=0.3" -c:v rawvideo -pix_fmt bgr24 wide.avi &&
  ffmpeg -v error -y -f lavfi -i "color=c=black:s=64x48:r=10:d=1" -f lavfi -i "sine=d=1" -c:v cinepak -c:a adpcm_yamaha yamaha.avi ||
  fail "ffmpeg could not make the bad files"
echo "not a video" >text.avi
declare -A reasons=(
  [cut.avi]="it is cut short: "
  [noindex.avi]="it has no index"
  [zero.avi]="its video stream has no frames"
  [xvid.avi]="the system has no decoder for its codec 'XVID'"
  [wide.avi]="its frames of 17000 x 4 pixels are larger than the device's largest texture"
  [text.avi]="it is not an AVI file"
  [missing.avi]="there is no such file on disk or in the archives"
)
for f in cut.avi noindex.avi zero.avi xvid.avi wide.avi text.avi missing.avi; do
  player --info $f
  [ "$E2E_RC" = 1 ] || fail "--info $f: $(e2e_rc_text), expected 1"
  errors=$(e2e_log dvError.txt)
  [ "$(grep -c . <<<"$errors")" = 1 ] || fail "--info $f: expected one error line, got: $errors"
  grep -qF "Failed to open video: $f: ${reasons[$f]}" <<<"$errors" || fail "--info $f: $errors"
  e2e_log dvLog.txt | grep -q "Shutting down dvCPluginVideo" || fail "--info $f: the player did not end cleanly"
  note "$f: ${errors#* - }"
done
# A sound the system cannot convert: the video plays silent, with a warning.
player --shot yamaha.avi 0.5 yamaha.png
[ "$E2E_RC" = 0 ] || fail "--shot yamaha.avi: $(e2e_rc_text); errors: $(e2e_log dvError.txt)"
warning=$(e2e_log dvWarning.txt)
[ "$(grep -c . <<<"$warning")" = 1 ] && grep -qF "Video yamaha.avi plays silent: the system cannot convert its sound (format 0x0020)" <<<"$warning" ||
  fail "yamaha.avi: expected one warning, got: $warning"
! e2e_log dvError.txt | grep -q . || fail "yamaha.avi logged errors: $(e2e_log dvError.txt)"
note "yamaha.avi: ${warning#* - }"
note "ok"
