#!/usr/bin/env bash
# A video as a model material's base colour (a screen in a level): a 4 x 3
# quad model whose material gets the stream's picture through ShowOnMaterial,
# drawn by the model manager through a perspective camera that it fills
# (tests/e2e/programs/VideoOnModel). At each time the picture of the model
# shows the frame that is due, floor(t x rate), read from its number blocks,
# and is ffmpeg's own decoding of that frame within a small mean difference
# (the quad's texels land on the picture's pixels one to one, sampled
# nearest). The video is Microsoft Video 1 (its colours come back exactly).
source "$(dirname "$0")/e2e-lib.bash"
tools=$(cd "$(dirname "$0")/../../tools" && pwd)
cd "$E2E_DIR" || fail "no working directory"
E2E_EXE=$(dirname "$E2E_EXE")/VideoOnModel.exe
[ -f "$E2E_EXE" ] || fail "no $E2E_EXE"

fps=10 size=192x144
python3 "$tools/video_gen.py" make screen.avi msvideo1 none --size $size --rate $fps || fail "ffmpeg could not make screen.avi"
# The quad facing +Z, its texture's top left at its top left (glTF's v grows
# downwards), with a grey placeholder for the video to replace.
python3 - "$tools" <<'PY' || fail "could not write the quad model"
import sys
sys.path.insert(0, sys.argv[1])
import model_gen
positions = [-2, -1.5, 0, 2, -1.5, 0, 2, 1.5, 0, -2, 1.5, 0]
uvs = [0, 1, 1, 1, 1, 0, 0, 0]
grey = model_gen.png(2, 2, lambda x, y: (128, 128, 128))
model_gen.write_model("screen.glb", positions, [0, 0, 1] * 4, uvs, [0, 1, 2, 0, 2, 3], [grey])
PY

times="0 0.25 1.37 2.5 3.999"
args=()
for t in $times; do args+=("$t" "model-$t.png"); done
e2e_start screen.avi screen.glb ${size/x/ } "${args[@]}"
e2e_wait_exit 120 || fail "VideoOnModel did not end"
e2e_no_crash
[ "$E2E_RC" = 0 ] || fail "VideoOnModel: $(e2e_rc_text): $(e2e_log stderr.txt | grep VideoOnModel)"
! e2e_log dvError.txt | grep -q . || fail "errors: $(e2e_log dvError.txt)"
e2e_log dvLog.txt | grep -q "Destroying texture: screen.avi" || fail "the material did not give the picture back"

tolerance=1  # mean absolute difference allowed, levels of 255 over all channels
worst=0
for t in $times; do
  want=$(python3 -c "import math; print(math.floor($t * $fps + 1e-9))")
  said=$(e2e_log stdout.txt | awk -v t="$t" '$1 == t {print $3}')
  [ "$said" = "$want" ] || fail "at $t s the stream shows frame '$said', not $want"
  shown=$(python3 "$tools/video_gen.py" number "model-$t.png")
  [ "$shown" = "$want" ] || fail "the model's picture at $t s shows frame $shown, not $want"
  ffmpeg -v error -y -i screen.avi -vf "select=eq(n\\,$want)" -frames:v 1 -pix_fmt rgb24 "ref-$t.png" ||
    fail "ffmpeg could not decode frame $want"
  mae=$(compare -metric MAE "model-$t.png" "ref-$t.png" null: 2>&1 | sed 's/.*(\(.*\))/\1/')
  diff=$(python3 -c "print('%.4f' % ($mae * 255))")
  python3 -c "import sys; sys.exit(0 if $diff <= $tolerance else 1)" ||
    fail "the model's picture at $t s (frame $want): mean difference $diff from ffmpeg's decoding, above $tolerance"
  worst=$(python3 -c "print(max($worst, $diff))")
done
note "the model's picture at $(wc -w <<<"$times") times showed the due frames; largest mean difference from ffmpeg $worst (allowed $tolerance)"
note "ok"
