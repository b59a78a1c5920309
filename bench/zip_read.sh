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
source "$(dirname "${BASH_SOURCE[0]}")/bench-lib.bash"
dv_fixed_layout "$@"   # every Wine process with one address layout (lib.sh)

members=${1:-1000}
runs=5
exe=$DV_BUILD/x86_64/bin/ZipRead.exe
dv_bench_prepare ZipRead

out=$(wine "$exe" bench.zip "$members" "$runs" | tr -d '\r') || { echo "$out"; exit 1; }
bytes=$(awk '$1 == "bytes" {print $2}' <<<"$out")
ours=$(awk '$1 == "seconds" {print $2}' <<<"$out")

extracted=$(unzip -p bench.zip | wc -c)
[ "$extracted" -eq "$bytes" ] || { echo "unzip -p gave $extracted of $bytes bytes" >&2; exit 1; }
theirs=$(dv_best_seconds "$runs" unzip -p bench.zip)

printf 'archive: %d members, %d bytes (%s)\n' "$members" "$bytes" "$(du -h bench.zip | cut -f1)"
awk -v s="$ours" -v b="$bytes" 'BEGIN {printf "dvCFileSystem::ReadFile: %.3f s, %.0f MB/s\n", s, b / s / 1e6}'
awk -v s="$theirs" -v b="$bytes" 'BEGIN {printf "unzip -p              : %.3f s, %.0f MB/s\n", s, b / s / 1e6}'
awk -v a="$ours" -v b="$theirs" 'BEGIN {printf "ratio (unzip time / ReadFile time): %.3f\n", b / a}'
cd / && rm -rf "$DV_BENCH_DIR"
