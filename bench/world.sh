#!/usr/bin/env bash
# World benchmark, its ray part: ray queries per second against a generated
# city of about 2 million triangles (bench/WorldRays.cpp says how it is
# made), the triangle tree beside a brute-force loop over the same triangles,
# natively (host compiler, -O2 by CMake's Release), on one thread, with the
# ratio of the two (goal: at least 1,000). The loop's rays are answered by
# the tree too, and every answer must agree.
# Usage: bash bench/world.sh [TREE_RAYS [BRUTE_RAYS]]
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"

tree_rays=${1:-1000000}
brute_rays=${2:-150}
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
