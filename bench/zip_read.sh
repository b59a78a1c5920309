#!/usr/bin/env bash
# Member reading speed: the file system reads every member of a generated
# archive (1,000 members of 20-80 KB, about 50 MB, half of them deflated;
# under Wine, best of 5 runs, into one buffer) next to Info-ZIP's
# "unzip -p" extracting the same archive to /dev/null in the same run (best
# of 5 runs, process start included), with the ratio of the two: above 1, the
# engine is faster.
# Usage: bash bench/zip_read.sh [MEMBERS]
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"

members=${1:-1000}
runs=5
dv_install_packages || exit 1
DV_BUILD_TESTS=OFF dv_build x86_64 ZipRead || exit 1
exe=$DV_BUILD/x86_64/bin/ZipRead.exe

trap 'dv_stop_env' EXIT
trap 'exit 130' INT TERM
dv_start_env use-display || exit 1
dir=$(mktemp -d "$DV_BUILD/x86_64/bench.XXXXXX")
cd "$dir" || exit 1

out=$(wine "$exe" bench.zip "$members" "$runs" | tr -d '\r') || { echo "$out"; exit 1; }
bytes=$(awk '$1 == "bytes" {print $2}' <<<"$out")
ours=$(awk '$1 == "seconds" {print $2}' <<<"$out")

extracted=$(unzip -p bench.zip | wc -c)
[ "$extracted" -eq "$bytes" ] || { echo "unzip -p gave $extracted of $bytes bytes" >&2; exit 1; }
best=
for _ in $(seq $runs); do
  start=$(date +%s%N)
  unzip -p bench.zip >/dev/null
  ns=$(( $(date +%s%N) - start ))
  if [ -z "$best" ] || [ "$ns" -lt "$best" ]; then best=$ns; fi
done
theirs=$(awk -v ns="$best" 'BEGIN {printf "%.6f", ns / 1e9}')

printf 'archive: %d members, %d bytes (%s)\n' "$members" "$bytes" "$(du -h bench.zip | cut -f1)"
awk -v s="$ours" -v b="$bytes" 'BEGIN {printf "dvCFileSystem::ReadFile: %.3f s, %.0f MB/s\n", s, b / s / 1e6}'
awk -v s="$theirs" -v b="$bytes" 'BEGIN {printf "unzip -p              : %.3f s, %.0f MB/s\n", s, b / s / 1e6}'
awk -v a="$ours" -v b="$theirs" 'BEGIN {printf "ratio (unzip time / ReadFile time): %.3f\n", b / a}'
cd / && rm -rf "$dir"
