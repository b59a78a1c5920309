#!/usr/bin/env bash
# Zip catalogue speed: the engine's walk of a generated 20,000-member archive
# (under Wine, best of 5 runs, log lines included as the engine writes them,
# and again with the log switched off)
# next to Info-ZIP's "unzip -Z1" listing the same archive in the same run
# (best of 5 runs, process start included), with the ratio of the two.
# Usage: bash bench/zip_catalogue.sh [MEMBERS]
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"

members=${1:-20000}
runs=5
dv_install_packages || exit 1
DV_BUILD_TESTS=OFF dv_build x86_64 ZipCatalogue || exit 1
exe=$DV_BUILD/x86_64/bin/ZipCatalogue.exe

trap 'dv_stop_env' EXIT
trap 'exit 130' INT TERM
dv_start_env use-display || exit 1
dir=$(mktemp -d "$DV_BUILD/x86_64/bench.XXXXXX")
cd "$dir" || exit 1

out=$(wine "$exe" bench.zip "$members" "$runs" | tr -d '\r') || { echo "$out"; exit 1; }
ours=$(awk '$1 == "members_per_second" {print $2}' <<<"$out")
quiet=$(awk '$1 == "members_per_second_without_log" {print $2}' <<<"$out")

listed=$(unzip -Z1 bench.zip | wc -l)
[ "$listed" -eq "$members" ] || { echo "unzip -Z1 listed $listed of $members members" >&2; exit 1; }
best=
for _ in $(seq $runs); do
  start=$(date +%s%N)
  unzip -Z1 bench.zip >/dev/null
  ns=$(( $(date +%s%N) - start ))
  if [ -z "$best" ] || [ "$ns" -lt "$best" ]; then best=$ns; fi
done
theirs=$(awk -v m="$members" -v ns="$best" 'BEGIN {printf "%.0f", m / (ns / 1e9)}')

printf 'dvCFileSystem walk    : %10s members/s\n' "$ours"
printf 'same, log switched off: %10s members/s\n' "$quiet"
printf 'unzip -Z1             : %10s members/s\n' "$theirs"
awk -v a="$ours" -v b="$theirs" 'BEGIN {printf "ratio (walk / unzip): %.3f\n", a / b}'
awk -v a="$quiet" -v b="$theirs" 'BEGIN {printf "ratio without log (walk / unzip): %.3f\n", a / b}'
cd / && rm -rf "$dir"
