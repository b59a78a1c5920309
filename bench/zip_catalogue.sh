#!/usr/bin/env bash
# Zip catalogue speed: the engine's walk of a generated 20,000-member archive
# (under Wine, best of 5 runs, log lines included as the engine writes them,
# and again with the log switched off)
# next to Info-ZIP's "unzip -Z1" listing the same archive in the same run
# (best of 5 runs, process start included), with the ratio of the two.
# Usage: bash bench/zip_catalogue.sh [MEMBERS]
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/bench-lib.bash"
dv_fixed_layout "$@"   # every Wine process with one address layout (lib.sh)

members=${1:-20000}
runs=5
exe=$DV_BUILD/x86_64/bin/ZipCatalogue.exe
dv_bench_prepare ZipCatalogue

out=$(wine "$exe" bench.zip "$members" "$runs" | tr -d '\r') || { echo "$out"; exit 1; }
ours=$(awk '$1 == "members_per_second" {print $2}' <<<"$out")
quiet=$(awk '$1 == "members_per_second_without_log" {print $2}' <<<"$out")

listed=$(unzip -Z1 bench.zip | wc -l)
[ "$listed" -eq "$members" ] || { echo "unzip -Z1 listed $listed of $members members" >&2; exit 1; }
theirs=$(awk -v m="$members" -v s="$(dv_best_seconds "$runs" unzip -Z1 bench.zip)" 'BEGIN {printf "%.0f", m / s}')

printf 'dvCFileSystem walk    : %10s members/s\n' "$ours"
printf 'same, log switched off: %10s members/s\n' "$quiet"
printf 'unzip -Z1             : %10s members/s\n' "$theirs"
awk -v a="$ours" -v b="$theirs" 'BEGIN {printf "ratio (walk / unzip): %.3f\n", a / b}'
awk -v a="$quiet" -v b="$theirs" 'BEGIN {printf "ratio without log (walk / unzip): %.3f\n", a / b}'
cd / && rm -rf "$DV_BENCH_DIR"
