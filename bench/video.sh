#!/usr/bin/env bash
# Video playing speed: a 640 x 480, 30 frames-per-second Cinepak file with
# PCM sound (tools/video_gen.py, 10 s, written once into the build folder)
# played onto a quad over a 3D scene (100 of the Scene sample's cubes),
# 800x600 windowed without vertical sync (bench/VideoPlay.cpp), in ROUNDS
# (6) rounds of FRAMES (300) frames with the video playing and as many
# without, alternating which comes first. Prints
#   the frame loop's rate with the video playing / without it (the medians
#     of the rounds),
#   AVIFile's own AVIStreamGetFrame time alone on the same frames / the
#     engine's time per shown frame, upload included (forced with PreLoad,
#     which Wine makes at draw time instead: upload_ms_per_shown_frame
#     shows it): what the engine adds to the codec (goal at least 0.95);
#     each round times AVIFile alone on the frames the engine showed in it,
#     in the same frame loop, and the median of the rounds' quotients is
#     printed (a shared machine's load changes over a run),
#   heap allocations per frame while playing (goal 0; counted at the
#     program's imports of malloc, calloc and realloc).
# Frame rates under Xvfb (Mesa's software rasteriser) say nothing about a
# real display: only the ratios of the same run mean something.
# Usage: bash bench/video.sh [ROUNDS [FRAMES]]
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/bench-lib.bash"
dv_fixed_layout "$@"   # every Wine process with one address layout (lib.sh)

rounds=${1:-6}
frames=${2:-300}
video=$DV_BUILD/bench-video-640x480-cinepak.avi
if [ ! -f "$video" ]; then
  mkdir -p "$DV_BUILD"
  python3 "$DV_ROOT/tools/video_gen.py" make "$video.part" cinepak pcm_s16le --size 640x480 --rate 30 \
    --seconds 10 --audio-rate 44100 --channels 2 && mv "$video.part" "$video" || exit 1
fi
dv_bench_prepare VideoPlay
cp "$video" video.avi && cp "$DV_ROOT/samples/Scene/cube.glb" . || exit 1
out=$(wine "$DV_BUILD/x86_64/bin/VideoPlay.exe" video.avi cube.glb "$rounds" "$frames" | tr -d '\r') ||
  { echo "$out"; exit 1; }
echo "$out"
value() { awk -v k="$1" '$1 == k {print $2}' <<<"$out"; }
awk -v a="$(value fps_with_video)" -v b="$(value fps_without)" \
  'BEGIN {printf "ratio (frame loop with the video / without): %.3f\n", a / b}'
awk -v r="$(value decode_ratio)" \
  'BEGIN {printf "ratio (AVIStreamGetFrame alone / the engine per shown frame, median of the rounds): %.3f (goal at least 0.95: %s)\n", r, (r >= 0.95 ? "met" : "missed")}'
awk -v a="$(value allocations_per_frame)" \
  'BEGIN {printf "heap allocations per frame while playing: %.4f (goal 0: %s)\n", a, (a == 0 ? "met" : "missed")}'
cd / && rm -rf "$DV_BENCH_DIR"
