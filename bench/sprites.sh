#!/usr/bin/env bash
# Sprite drawing speed: COUNT (10,000) sprites a frame from two atlas
# textures (16 frames each) and 14 single textures, over 4 layers, every
# seventh turned, point-filtered, 800x600 windowed without vertical sync,
# in three modes on one device (bench/SpriteBench.cpp):
#   engine    the sprite manager: Draw for each sprite, one Render in the 2D
#             camera's pass, each layer grouped by texture (SetSortByTexture)
#   ordered   the same with the default rule (overlapping sprites of a layer
#             keep the order of the calls), for information
#   baseline  the like-for-like loop through D3DX's ID3DXSprite, a Begin
#             (alpha blending, sorted by texture, as D3DX allows) and End per
#             layer, a transform and a Draw for each sprite
# each FRAMES (5) frames per round after a warm-up frame, in ROUNDS (10)
# rounds whose first mode changes every round (this machine's speed drifts
# while other builds run; the modes of one round see the same machine).
# Prints each mode's median frame rate and processor time per frame, the
# ratio engine / baseline as the median of the per-round ratios with their
# spread (goal at least 1.25), the same for ordered / baseline, the engine's
# draws and texture changes per frame, heap allocations per frame in every
# mode (goal 0 for the engine; counted at the program's imports of malloc,
# calloc and realloc, which the statically linked engine goes through), and
# the share of pixels in which the engine's first frame differs from
# ID3DXSprite's. Frame rates under Xvfb (Mesa's software rasteriser) say
# nothing about a real display: only the ratios of one run mean something.
# Usage: bash bench/sprites.sh [ROUNDS [FRAMES [COUNT]]]
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"
dv_fixed_layout "$@"   # every Wine process with one address layout (lib.sh)

rounds=${1:-10}
frames=${2:-5}
count=${3:-10000}
goal=1.25
dv_install_packages || exit 1
DV_BUILD_TESTS=OFF dv_build x86_64 SpriteBench || exit 1
exe=$DV_BUILD/x86_64/bin/SpriteBench.exe

trap 'dv_stop_env' EXIT
trap 'exit 130' INT TERM
DV_WINE_UNMANAGED=1 dv_start_env || exit 1
dir=$(mktemp -d "$DV_BUILD/x86_64/bench.XXXXXX") && cd "$dir" || exit 1
export LP_NUM_THREADS=${LP_NUM_THREADS:-0}
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
out=$(wine "$exe" "$count" "$frames" "$rounds" | tr -d '\r') ||
  { echo "$out"; echo "SpriteBench failed; its log:"; tr -d '\r' <dvError.txt 2>/dev/null; exit 1; }
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
echo "$out" >"$dir/rounds.txt"

echo "$count sprites (2 atlases, 14 single textures, 4 layers, 1 in 7 turned), 800x600 windowed, no vsync"
echo "$rounds rounds of $frames frames per mode, each mode first in turn, after one warm-up frame each;"
echo "  load average $load_before before, $load_after after (/proc/loadavg, $(nproc) cores); per round: $dir/rounds.txt"
echo "$out" | awk -v goal="$goal" '
  function median(a, n,   i, j, t, b) {
    for (i = 1; i <= n; i++) b[i] = a[i]
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (b[j] < b[i]) { t = b[i]; b[i] = b[j]; b[j] = t }
    return n % 2 ? b[(n + 1) / 2] : (b[n / 2] + b[n / 2 + 1]) / 2
  }
  function ratios(x, y,   i, lo, hi) {
    lo = hi = t[x, 1] / t[y, 1]
    for (i = 1; i <= n; i++) { a[i] = t[x, i] / t[y, i]; if (a[i] < lo) lo = a[i]; if (a[i] > hi) hi = a[i] }
    spread = sprintf("%.3f .. %.3f", lo, hi)
    return median(a, n)
  }
  function most(key,   i, m) { m = t[key, 1]; for (i = 2; i <= n; i++) if (t[key, i] > m) m = t[key, i]; return m }
  NF == 2 { one[$1] = $2; next }
  { n = NF - 1; for (i = 2; i <= NF; i++) t[$1, i - 1] = $i }
  END {
    split("engine ordered baseline", modes, " ")
    for (m = 1; m <= 3; m++) {
      for (i = 1; i <= n; i++) a[i] = t[modes[m] "_fps", i]
      f = median(a, n)
      for (i = 1; i <= n; i++) a[i] = t[modes[m] "_cpu_ms", i]
      printf "%-8s median %.2f frames/s, %.1f ms of processor a frame; heap allocations a frame: at most %.2f\n",
        modes[m], f, median(a, n), most(modes[m] "_allocs")
    }
    r = ratios("engine_fps", "baseline_fps")
    printf "ratio engine / baseline: median of the rounds %.3f (spread %s); goal at least %s: %s\n",
      r, spread, goal, (r >= goal ? "goal met" : "goal missed")
    r = ratios("ordered_fps", "baseline_fps")
    printf "ratio ordered / baseline: median of the rounds %.3f (spread %s), for information\n", r, spread
    printf "engine per frame: %.1f draws, %.1f texture changes (ordered: %.1f draws)\n",
      one["engine_draws_per_frame"], one["engine_texture_changes_per_frame"], one["ordered_draws_per_frame"]
    printf "engine heap allocations a frame: at most %.2f; goal 0: %s\n", most("engine_allocs"),
      (most("engine_allocs") == 0 ? "goal met" : "goal missed")
    printf "first frames: %.4f %% of the pixels differ between engine and ID3DXSprite (%.1f %% of the picture covered)\n",
      one["pixels_differing"] * 100, one["pixels_covered"] * 100
  }'
