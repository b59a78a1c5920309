#!/usr/bin/env bash
# Frame-loop benchmark: the test program (bench/ProgramBench.cpp: the real
# AppInit, AppUpdate, AppRender) against a like-for-like loop
# (bench/LikeForLike.cpp: no engine code, the same device calls and the same
# per-frame platform calls) and the one-clear loop (bench/BareLoop.cpp: the
# platform's ceiling), all windowed at the same size, vertical sync off, on
# the same virtual display, in three console states: closed, open over a full
# history, and open after a few short typed lines (bench/BenchConsole.h).
# Every round runs, per state, the like-for-like loop and the program back to
# back (their order swapped every other round), so each round gives one ratio
# per state under the same load. Prints the median of the rounds' ratios with
# their quartiles and range, and the median's own 95 % interval (order
# statistics) against the gap between the median and the goal, which decides
# the verdict:
#   engine overhead, per console state: program / like-for-like frame rate (>= 0.97),
#     and the same by the processes' own processor time per frame, which the
#     machine's load disturbs less (it leaves out the display server's work)
#   platform price of the mandated work: like-for-like / one-clear frame rate
# then, from single runs: the program's per-step profile, the start-up timeline
# of AppInit and dvCCore::Init, the start-up ratio (program's first presented
# frame - 2.4 s) / like-for-like's (<= 1.3) and the peak working set ratio
# (<= 1.1).
# With DV_BENCH_PIN=1 every timed run is pinned to one processor (the last),
# with Mesa's software rasteriser working in the program's own thread
# (LP_NUM_THREADS=0): eight runs of the same loop in a row gave frame rates
# 16 % apart unpinned on these 2 cores and 3.5 % apart pinned. The program's
# other threads then share that processor with its frame loop, so whatever
# they cost counts against its frame rate, which on a machine with a spare
# core it does not; so unpinned is the default.
# Every timed run is also counted from outside: Wine's own Present trace
# (WINEDEBUG channel fps, one "approx N fps" reading about every second) gives
# each run's frame rate without the programs' clocks; the script prints both
# and how far apart they are.
# It first checks that both programs make the same device and font calls per
# frame in each state (recorded with the tests' recording proxy, texts with
# their lengths and rectangles); with RUNS 0 it stops there.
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

states="closed open typed"
goal=0.97
pin=(env)
pinned="unpinned"
if [ "${DV_BENCH_PIN:-0}" = 1 ]; then
  pin=(env LP_NUM_THREADS=0 taskset -c "$(($(nproc) - 1))")
  pinned="each run pinned to processor $(($(nproc) - 1)), Mesa rendering in the program's thread"
fi

# stats: reads numbers, one a line; prints "n median q1 q3 min max lo hi"
# (quartiles interpolated between the sorted values; lo..hi the median's own
# interval of at least 95 % confidence, order statistics r and n + 1 - r with
# the largest r that the binomial distribution allows, which needs no
# assumption about how the values are spread; 0 0 with fewer than 6 values).
stats() {
  sort -g | awk '{ v[n++] = $1 }
    function q(p,  h, i) { h = (n - 1) * p; i = int(h); return v[i] + (h - i) * (v[i + 1] - v[i]) }
    END { if (n == 0) { print "0 0 0 0 0 0 0 0"; exit }
          c = 0; term = 0.5 ^ n; r = 0
          for (j = 0; j < n; j++) { c += term; if (c > 0.025) break; r = j + 1; term = term * (n - j) / (j + 1) }
          lo = r ? v[r - 1] : 0; hi = r ? v[n - r] : 0
          v[n] = v[n - 1]
          printf "%d %.6f %.6f %.6f %.6f %.6f %.6f %.6f\n", n, q(0.5), q(0.25), q(0.75), v[0], v[n - 1], lo, hi }'
}
# run NAME ROUND COMMAND...: appends NAME's results to results.txt as
# "NAME ROUND KEY VALUE" lines, with the outside count as
# outside_frames_per_second: the median of Wine's Present readings after the
# first (which spans the start-up).
run() {
  local name=$1 round=$2; shift 2
  rm -f bench-result.txt
  WINEDEBUG=-all,trace+fps "${pin[@]}" wine "$@" >/dev/null 2>present-trace.txt ||
    { echo "$name failed" >&2; exit 1; }
  # The programs write text-mode lines: without the carriage return the
  # values compare as numbers in awk.
  sed "s/\r\$//; s/^/$name $round /" bench-result.txt >>results.txt
  tr -d '\r' <present-trace.txt |
    awk '/trace:fps:wined3d_cs_exec_present/ { if (seen++) print $NF + 0 }' | stats |
    awk -v n="$name" -v r="$round" '$1 > 0 { printf "%s %s outside_frames_per_second %s\n", n, r, $2 }' >>results.txt
}

# The baseline must make the program's calls, or the ratio means nothing.
echo "device and font calls per frame (recording proxy), program against like-for-like"
for state in $states; do
  wine "$bin/ProgramBench.exe" 1 "$state" calls >/dev/null 2>&1 && mv calls.txt "program-$state.calls"
  wine "$bin/LikeForLike.exe" "$width" "$height" 1 "$state" calls >/dev/null 2>&1 \
    && mv calls.txt "like-$state.calls"
  if [ -s "program-$state.calls" ] && cmp -s "program-$state.calls" "like-$state.calls"; then
    printf '  console %-6s: identical, %d calls, %d texts of %d characters in all\n' "$state" \
      "$(wc -l <"program-$state.calls")" "$(grep -c DrawTextA "program-$state.calls")" \
      "$(awk '$2 == "format" {n += $9} END {print n + 0}' "program-$state.calls")"
  else
    echo "  console $state: the calls differ (program <, like-for-like >):"
    diff "program-$state.calls" "like-$state.calls" | head -20
  fi
done
[ "$runs" -gt 0 ] || { cd / && rm -rf "$dir"; exit 0; }

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
started=$(date +%s)
best_start=
for round in $(seq "$runs"); do
  run bare "$round" "$bin/BareLoop.exe" "$width" "$height" "$frames"
  line=
  for state in $states; do
    if [ $((round % 2)) -eq 1 ]; then
      run "like-$state" "$round" "$bin/LikeForLike.exe" "$width" "$height" "$frames" "$state"
      run "$state" "$round" "$bin/ProgramBench.exe" "$frames" "$state"
    else
      run "$state" "$round" "$bin/ProgramBench.exe" "$frames" "$state"
      run "like-$state" "$round" "$bin/LikeForLike.exe" "$width" "$height" "$frames" "$state"
    fi
    start=$(awk -v n="$state" -v r="$round" '$1 == n && $2 == r && $3 == "startup_seconds" {print $4}' results.txt)
    if [ -z "$best_start" ] || awk -v a="$start" -v b="$best_start" 'BEGIN {exit !(a < b)}'; then
      best_start=$start; tr -d '\r' <timeline.txt >best-timeline.txt
    fi
    line+=$(awk -v n="$state" -v r="$round" '$2 == r && $3 == "frames_per_second" {
        if ($1 == n) p = $4; if ($1 == "like-" n) l = $4 } END { printf " %s %.3f", n, p / l }' results.txt)
  done
  echo "  round $round of $runs:$line (load $(cut -d' ' -f1 /proc/loadavg))" >&2
done
rounds_seconds=$(( $(date +%s) - started ))
for state in $states; do
  run "profile-$state" 0 "$bin/ProgramBench.exe" "$frames" "$state" profile
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# The program's window must be active (an inactive one sleeps 50 ms a frame)
# and its console open in the open states; both programs' windows must be in
# the foreground.
awk '(($1 == "closed" || $1 == "open" || $1 == "typed") && (($3 == "window_active" && $4 != 1) ||
      ($3 == "console_open" && $4 != ($1 != "closed")))) || ($3 == "window_foreground" && $4 != 1) {
      printf "  warning: round %s, %s: %s %s\n", $2, $1, $3, $4 }' results.txt

# values NAME KEY: NAME's KEY of every round
values() { awk -v n="$1" -v k="$2" '$1 == n && $3 == k && $2 > 0 { print $4 }' results.txt; }
# ratios A B KEY: A's KEY / B's KEY of each round
ratios() {
  awk -v a="$1" -v b="$2" -v k="$3" '$3 == k && $2 > 0 { if ($1 == a) x[$2] = $4; if ($1 == b) y[$2] = $4 }
    END { for (r in x) if (r in y && y[r] > 0) print x[r] / y[r] }' results.txt
}
# lowest NAME... KEY: the smallest KEY of any of the names' runs
lowest() {
  local key=${*: -1}
  awk -v names="${*:1:$#-1}" -v k="$key" 'BEGIN { split(names, list, " "); for (i in list) want[list[i]] = 1 }
    want[$1] && $3 == k { if (v == "" || $4 + 0 < v + 0) v = $4 } END { print v }' results.txt
}

printf 'frame loop, %d frames, %d alternating rounds (%d s), %dx%d windowed, no vsync, %s\n' \
  "$frames" "$runs" "$rounds_seconds" "$width" "$height" "$pinned"
printf '  machine load (1, 5, 15 min) before %s, after %s, on %d cores\n' \
  "$load_before" "$load_after" "$(nproc)"
echo "  frames/s, median of the rounds (min..max):"
label() {
  case $1 in
    bare) echo "one-clear loop" ;;
    like-*) echo "like-for-like, console $(label "${1#like-}")" ;;
    closed) echo "closed" ;;
    open) echo "open, full history" ;;
    typed) echo "open, typed lines" ;;
  esac
}
# medians KEY NAME...: each name's KEY, median of the rounds (min..max, runs)
medians() {
  local key=$1 name who; shift
  for name in "$@"; do
    case $name in bare | like-*) who=$(label "$name") ;; *) who="program, console $(label "$name")" ;; esac
    values "$name" "$key" | stats |
      awk -v who="$who" '{ printf "    %-41s: %7.2f (%.2f..%.2f, %d runs)\n", who, $2, $5, $6, $1 }'
  done
}
medians frames_per_second bare like-closed closed like-open open like-typed typed
# judge WHO: reads the stats of a ratio, prints the median with the rounds'
# spread and the median's own 95 % interval, and judges the goal by that
# interval: met when all of it is at or above the goal, missed when all of it
# is below, otherwise not decided (more rounds narrow it).
judge() {
  awk -v who="$1" -v goal="$goal" '{
    gap = $2 - goal
    printf "  %-26s: median %.3f, quartiles %.3f..%.3f, min..max %.3f..%.3f over %d rounds\n",
      who, $2, $3, $4, $5, $6, $1
    if ($1 < 6) { printf "  %-26s  gap to the goal %+.3f; too few rounds for the median'"'"'s interval; goal not decided\n", "", gap; next }
    half = ($8 - $7) / 2
    verdict = ($7 >= goal) ? "met" : (($8 < goal) ? "missed" : "not decided (the interval holds the goal)")
    printf "  %-26s  the median'"'"'s 95 %% interval %.3f..%.3f (half-width %.3f); gap to the goal %+.3f; half-width smaller than the gap: %s; goal %s\n",
      "", $7, $8, half, gap, (half < (gap < 0 ? -gap : gap)) ? "yes" : "no", verdict }'
}
echo "engine overhead ratio, program / like-for-like frame rate of the same round (goal >= $goal):"
for state in $states; do
  ratios "$state" "like-$state" frames_per_second | stats | judge "console $(label "$state")"
done
echo "  processor time per frame, median of the rounds (min..max), ms:"
medians cpu_ms_per_frame like-closed closed like-open open like-typed typed
echo "the same ratio by processor time (like-for-like / program ms per frame; the process's threads only):"
for state in $states; do
  ratios "like-$state" "$state" cpu_ms_per_frame | stats | judge "console $(label "$state")"
done
echo "the same frame rates counted from outside (Wine's Present trace, median of each run's readings after the first):"
medians outside_frames_per_second like-closed closed like-open open like-typed typed
echo "  outside count / the program's own count, per run (1 means they agree):"
awk '$3 == "frames_per_second" && $2 > 0 { own[$1, $2] = $4 } $3 == "outside_frames_per_second" { out[$1, $2] = $4 }
  END { for (k in out) if (k in own && own[k] > 0) print out[k] / own[k] }' results.txt | stats |
  awk '{ printf "    median %.3f, min..max %.3f..%.3f over %d runs\n", $2, $5, $6, $1 }'
echo "engine overhead ratio by the outside count (program / like-for-like of the same round):"
for state in $states; do
  ratios "$state" "like-$state" outside_frames_per_second | stats | judge "console $(label "$state")"
done
ratios like-closed bare frames_per_second | stats |
  awk '{ printf "platform price of the mandated work: %.3f (like-for-like / one-clear, console closed, median; quartiles %.3f..%.3f)\n", $2, $3, $4 }'

printf 'where the program'"'"'s frame goes (ms per frame, performance counter around each step, one run each)\n'
awk '$1 ~ /^profile-/ && $3 ~ /^step_ms_/ {
    sub(/^step_ms_/, "", $3); v[$3, $1] = $4; if (!($3 in seen)) { seen[$3] = 1; order[n++] = $3 } }
  END { printf "  %-16s %9s %9s %9s\n", "step", "closed", "full", "typed"
        for (i = 0; i < n; i++) printf "  %-16s %9.3f %9.3f %9.3f\n", order[i], v[order[i], "profile-closed"],
          v[order[i], "profile-open"], v[order[i], "profile-typed"] }' \
  results.txt
echo "start-up timeline of the program's fastest start (seconds since process start; step time)"
awk '{ printf "  %8.3f  %7.3f  %s\n", $1, (NR == 1 ? 0 : $1 - last), substr($0, index($0, " ") + 1); last = $1 }' \
  best-timeline.txt
# The start-up of every run of a program counts, whatever its console.
prog_start=$(lowest closed open typed startup_seconds)
like_start=$(lowest like-closed like-open like-typed startup_seconds)
awk -v ps="$prog_start" -v ls="$like_start" 'BEGIN {
  printf "  first presented frame: program %.3f s, like-for-like %.3f s\n", ps, ls
  printf "start-up ratio: %.3f ((program - 2.4 s) / like-for-like, goal <= 1.3)\n", (ps - 2.4) / ls
}'
awk -v pm="$(lowest open peak_working_set_mib)" -v lm="$(lowest like-open peak_working_set_mib)" \
    -v pc="$(lowest closed peak_working_set_mib)" -v lc="$(lowest like-closed peak_working_set_mib)" 'BEGIN {
  printf "  peak working set, console open: program %.1f MiB, like-for-like %.1f MiB\n", pm, lm
  printf "  peak working set, console closed: program %.1f MiB, like-for-like %.1f MiB (ratio %.3f)\n", pc, lc, pc / lc
  printf "memory ratio: %.3f (program / like-for-like, console open, goal <= 1.1)\n", pm / lm
}'
cd / && rm -rf "$dir"
