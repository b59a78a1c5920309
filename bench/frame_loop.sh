#!/usr/bin/env bash
# Frame-loop benchmark: the test program (bench/ProgramBench.cpp: the real
# AppInit, AppUpdate, AppRender) against a like-for-like loop
# (bench/LikeForLike.cpp: no engine code, the same device calls per frame)
# and the one-clear loop (bench/BareLoop.cpp: the platform's ceiling), all
# windowed at the same size, vertical sync off, on the same virtual display,
# in alternating rounds. Prints, each figure the best of RUNS:
#   engine overhead, console closed: program / like-for-like frame rate (>= 0.97)
#   engine overhead, console open over a full history: the same (>= 0.97)
#   platform price of the mandated work: like-for-like / one-clear frame rate
#   start-up timeline of AppInit and dvCCore::Init, and the start-up ratio
#     (program's first presented frame - 2.4 s) / like-for-like's (<= 1.3)
#   peak working set: program / like-for-like (<= 1.1)
# It first checks that both programs make the same device and font calls per
# frame (recorded with the tests' recording proxy), and profiles each step of
# the program's update and render passes.
# Usage: bash bench/frame_loop.sh [FRAMES] [RUNS] [WIDTH HEIGHT]
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"

frames=${1:-200}
runs=${2:-3}
width=${3:-1280}
height=${4:-1024}
dv_install_packages || exit 1
DV_BUILD_TESTS=OFF dv_build x86_64 ProgramBench LikeForLike BareLoop || exit 1
bin=$DV_BUILD/x86_64/bin

trap 'dv_stop_env' EXIT
trap 'exit 130' INT TERM
# What a desktop user sees: no 2 s wait for an absent window manager.
DV_WINE_UNMANAGED=1 dv_start_env || exit 1
dir=$(mktemp -d "$DV_BUILD/x86_64/bench.XXXXXX")
cd "$dir" || exit 1
printf '[Global]\nWidth %d\nHeight %d\nFullScreen 0\nEnableVSync 0\n' "$width" "$height" >Settings.ini

# run NAME COMMAND...: appends NAME's results to results.txt
run() {
  local name=$1; shift
  rm -f bench-result.txt
  wine "$@" >/dev/null 2>&1 || { echo "$name failed" >&2; exit 1; }
  sed "s/^/$name /" bench-result.txt >>results.txt
}

# The baseline must make the program's calls, or the ratio means nothing.
echo "device and font calls per frame (recording proxy), program against like-for-like"
for mode in closed open; do
  wine "$bin/ProgramBench.exe" 1 "$mode" calls >/dev/null 2>&1 && mv calls.txt "program-$mode.calls"
  wine "$bin/LikeForLike.exe" "$width" "$height" 1 "$mode" calls >/dev/null 2>&1 \
    && mv calls.txt "like-$mode.calls"
  if [ -s "program-$mode.calls" ] && cmp -s "program-$mode.calls" "like-$mode.calls"; then
    printf '  console %-6s: identical, %d calls\n' "$mode" "$(wc -l <"program-$mode.calls")"
  else
    echo "  console $mode: the calls differ (program <, like-for-like >):"
    diff "program-$mode.calls" "like-$mode.calls" | head -20
  fi
done

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
best_start=
for round in $(seq "$runs"); do
  run bare "$bin/BareLoop.exe" "$width" "$height" "$frames"
  run like-closed "$bin/LikeForLike.exe" "$width" "$height" "$frames" closed
  run closed "$bin/ProgramBench.exe" "$frames" closed
  start=$(awk '$1 == "closed" && $2 == "startup_seconds" {v = $3} END {print v}' results.txt)
  if [ -z "$best_start" ] || awk -v a="$start" -v b="$best_start" 'BEGIN {exit !(a < b)}'; then
    best_start=$start; cp timeline.txt best-timeline.txt
  fi
  run like-open "$bin/LikeForLike.exe" "$width" "$height" "$frames" open
  run open "$bin/ProgramBench.exe" "$frames" open
  echo "  round $round of $runs done (load $(cut -d' ' -f1 /proc/loadavg))" >&2
done
run profile-closed "$bin/ProgramBench.exe" "$frames" closed profile
run profile-open "$bin/ProgramBench.exe" "$frames" open profile
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# best NAME KEY max|min
best() {
  awk -v n="$1" -v k="$2" -v how="$3" '$1 == n && $2 == k {
      if (v == "" || (how == "max" ? $3 > v : $3 < v)) v = $3 } END { print v }' results.txt
}
# The start-up of every run of a program counts, whatever its console.
best_of_two() {
  awk -v a="$1" -v b="$2" -v k="$3" '($1 == a || $1 == b) && $2 == k {
      if (v == "" || $3 < v) v = $3 } END { print v }' results.txt
}
bare_fps=$(best bare frames_per_second max)
like_closed_fps=$(best like-closed frames_per_second max)
like_open_fps=$(best like-open frames_per_second max)
closed_fps=$(best closed frames_per_second max)
open_fps=$(best open frames_per_second max)
like_start=$(best_of_two like-closed like-open startup_seconds)
prog_start=$(best_of_two closed open startup_seconds)
like_mem=$(best like-open peak_working_set_mib min)
prog_mem=$(best open peak_working_set_mib min)
like_mem_closed=$(best like-closed peak_working_set_mib min)
prog_mem_closed=$(best closed peak_working_set_mib min)

printf 'frame loop, %d frames, best of %d alternating rounds, %dx%d windowed, no vsync\n' \
  "$frames" "$runs" "$width" "$height"
printf '  machine load (1, 5, 15 min) before %s, after %s, on %d cores\n' \
  "$load_before" "$load_after" "$(nproc)"
awk -v bf="$bare_fps" -v lc="$like_closed_fps" -v lo="$like_open_fps" -v cf="$closed_fps" \
    -v of="$open_fps" 'BEGIN {
  printf "  one-clear loop                : %7.2f frames/s\n", bf
  printf "  like-for-like, console closed : %7.2f frames/s\n", lc
  printf "  program, console closed       : %7.2f frames/s\n", cf
  printf "  like-for-like, console open   : %7.2f frames/s\n", lo
  printf "  program, console open         : %7.2f frames/s\n", of
  printf "engine overhead ratio, console closed: %.3f (program / like-for-like, goal >= 0.97)\n", cf / lc
  printf "engine overhead ratio, console open  : %.3f (program / like-for-like, goal >= 0.97)\n", of / lo
  printf "platform price of the mandated work  : %.3f (like-for-like / one-clear, console closed)\n", lc / bf
}'
printf 'where the program'"'"'s frame goes (ms per frame, performance counter around each step)\n'
awk '$1 ~ /^profile-/ && $2 ~ /^step_ms_/ {
    sub(/^step_ms_/, "", $2); v[$2, $1] = $3; if (!($2 in seen)) { seen[$2] = 1; order[n++] = $2 } }
  END { printf "  %-16s %9s %9s\n", "step", "closed", "open"
        for (i = 0; i < n; i++) printf "  %-16s %9.3f %9.3f\n", order[i], v[order[i], "profile-closed"], v[order[i], "profile-open"] }' \
  results.txt
echo "start-up timeline of the program's fastest start (seconds since process start; step time)"
awk '{ printf "  %8.3f  %7.3f  %s\n", $1, (NR == 1 ? 0 : $1 - last), substr($0, index($0, " ") + 1); last = $1 }' \
  best-timeline.txt
awk -v ps="$prog_start" -v ls="$like_start" 'BEGIN {
  printf "  first presented frame: program %.3f s, like-for-like %.3f s\n", ps, ls
  printf "start-up ratio: %.3f ((program - 2.4 s) / like-for-like, goal <= 1.3)\n", (ps - 2.4) / ls
}'
awk -v pm="$prog_mem" -v lm="$like_mem" -v pc="$prog_mem_closed" -v lc="$like_mem_closed" 'BEGIN {
  printf "  peak working set, console open: program %.1f MiB, like-for-like %.1f MiB\n", pm, lm
  printf "  peak working set, console closed: program %.1f MiB, like-for-like %.1f MiB (ratio %.3f)\n", pc, lc, pc / lc
  printf "memory ratio: %.3f (program / like-for-like, console open, goal <= 1.1)\n", pm / lm
}'
cd / && rm -rf "$dir"
