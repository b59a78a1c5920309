#!/usr/bin/env bash
# World benchmark, in two parts.
# Rays: ray queries per second against a generated city of about 2 million
# triangles (bench/WorldRays.cpp says how it is made), the triangle tree
# beside a brute-force loop over the same triangles, natively (host compiler,
# -O2 by CMake's Release), on one thread, with the ratio of the two (goal: at
# least 1,000). The loop's rays are answered by the tree too, and every answer
# must agree.
# Culling: the same city as a glTF level (tools/level_gen.py city: 10,000
# buildings, each its own node, 2,020,002 triangles) loaded with
# dvCWorldManager::Load and drawn under Wine while a camera moves over it
# (bench/WorldDraw.cpp), culled by the camera's planes against drawn whole,
# FRAMES frames per mode in ROUNDS rounds (the first mode changes every
# round), 800x600 and 320x240 windowed, no vertical sync, no
# multisampling: the frame rate culled / whole as the median of the rounds'
# ratios (goal at least 5) while about a tenth of the triangles is in view
# (the far plane, FAR, is set so: the share is printed, each triangle judged
# by its own box), the share in drawn sections, the culling's time per frame,
# the draws per frame of each mode and the heap allocations per culled frame
# (goal 0).
# Frame rates under Xvfb (Mesa's software rasteriser) say nothing about a real
# display: only the ratios of the same run mean something.
# Usage: bash bench/world.sh [TREE_RAYS [BRUTE_RAYS [FRAMES [ROUNDS [FAR]]]]]
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"

tree_rays=${1:-1000000}
brute_rays=${2:-150}
frames=${3:-10}
rounds=${4:-15}
far=${5:-450}
dir=$DV_BUILD/bench-native
dv_install_packages || exit 1
mkdir -p "$dir"
cmake -S "$DV_ROOT/bench/native" -B "$dir" -DCMAKE_BUILD_TYPE=Release >"$dir.configure.log" 2>&1 ||
  { cat "$dir.configure.log"; exit 1; }
cmake --build "$dir" -j "$DV_JOBS" --target WorldRays >"$dir.build.log" 2>&1 ||
  { cat "$dir.build.log"; exit 1; }

out=$("$dir/WorldRays" "$tree_rays" "$brute_rays") || { echo "$out"; echo "WorldRays failed" >&2; exit 1; }
get() { awk -v k="$1" '$1 == k {print $2}' <<<"$out"; }
printf 'city: %s triangles, tree of %s nodes, %s deep, built in %s s\n' \
  "$(get triangles)" "$(get nodes)" "$(get depth)" "$(get build_seconds)"
printf 'triangle tree: %s rays/s (%s rays, %s hits)\n' "$(get tree_rays_per_second)" "$(get tree_rays)" "$(get tree_hits)"
printf 'brute force  : %s rays/s (%s rays; every answer the same as the tree'"'"'s)\n' \
  "$(get brute_rays_per_second)" "$(get brute_rays)"
awk -v a="$(get tree_rays_per_second)" -v b="$(get brute_rays_per_second)" \
  'BEGIN {printf "ratio (tree rays/s / brute-force rays/s): %.0f\n", a / b}'

# ---- culling ---------------------------------------------------------------------------
DV_BUILD_TESTS=OFF dv_build x86_64 WorldDraw >"$DV_BUILD/x86_64-worlddraw.log" 2>&1 ||
  { cat "$DV_BUILD/x86_64-worlddraw.log"; exit 1; }
exe=$DV_BUILD/x86_64/bin/WorldDraw.exe
levels=$DV_BUILD/x86_64/bench-models/levels
if [ ! -s "$levels/city.glb" ] || [ "$DV_ROOT/tools/level_gen.py" -nt "$levels/city.glb" ]; then
  mkdir -p "$levels" && python3 "$DV_ROOT/tools/level_gen.py" city "$levels/city.glb" || exit 1
fi
trap 'dv_stop_env' EXIT
trap 'exit 130' INT TERM
DV_WINE_UNMANAGED=1 dv_start_env || exit 1
dir=$(mktemp -d "$DV_BUILD/x86_64/bench.XXXXXX") && cd "$dir" || exit 1
cp "$levels/city.glb" . || exit 1
export LP_NUM_THREADS=${LP_NUM_THREADS:-0}  # Mesa renders in the calling thread
# measure SIZE: one run of WorldDraw at that back-buffer size, its figures printed.
measure() {
  wine "$exe" city.glb "$frames" "$rounds" "$far" "$1" >output.txt 2>errors.txt
  local status=$?
  out=$(tr -d '\r' <output.txt)
  if [ $status -ne 0 ]; then
    echo "$out"; tr -d '\r' <errors.txt; tr -d '\r' <dvError.txt 2>/dev/null
    echo "WorldDraw failed" >&2; exit 1
  fi
  echo "-- $1 windowed, no vertical sync, no multisampling, far plane $far:"
  printf 'city as a level: %s triangles in %s sections, loaded in %s s\n' \
    "$(get triangles)" "$(get sections)" "$(get load_seconds)"
  printf 'in view: %.1f %% of the triangles (each by its own box), %.1f %% in drawn sections (over one lap of the path)\n' \
    "$(awk -v s="$(get in_view_share)" 'BEGIN {print 100 * s}')" "$(awk -v s="$(get drawn_share)" 'BEGIN {print 100 * s}')"
  printf 'culling: %s us per frame (dvCWorldManager::Cull, %s sections)\n' "$(get cull_us)" "$(get sections)"
  printf 'draws per frame: %s culled, %s whole\n' "$(get draws_culled)" "$(get draws_whole)"
  printf 'heap allocations per culled frame: %s (goal 0)\n' "$(get allocations_per_frame)"
  awk '
    function median(a, n,   i, j, t, b) {
      for (i = 1; i <= n; i++) b[i] = a[i]
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (b[j] < b[i]) { t = b[i]; b[i] = b[j]; b[j] = t }
      return n % 2 ? b[(n + 1) / 2] : (b[n / 2] + b[n / 2 + 1]) / 2
    }
    $1 == "culled_fps" { n = NF - 1; for (i = 2; i <= NF; i++) c[i - 1] = $i }
    $1 == "whole_fps" { for (i = 2; i <= NF; i++) w[i - 1] = $i }
    END {
      for (i = 1; i <= n; i++) { r[i] = c[i] / w[i]; if (i == 1 || r[i] < lo) lo = r[i]; if (i == 1 || r[i] > hi) hi = r[i] }
      printf "culled median %.2f frames/s, whole median %.2f frames/s (%d rounds of %s frames)\n", median(c, n), median(w, n), n, frames
      m = median(r, n)
      printf "ratio (culled / whole frame rate): median of the rounds %.2f (spread %.2f .. %.2f); goal at least 5: %s\n",
        m, lo, hi, (m >= 5 ? "goal met" : "goal missed")
    }' frames="$frames" <<<"$out"
}
measure 800x600
measure 320x240
echo "(machine load $(cut -d' ' -f1-3 /proc/loadavg), files in $dir)"
