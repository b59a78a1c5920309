#!/usr/bin/env bash
# Frame-loop benchmark: the test program (bench/ProgramBench.cpp: the real
# AppInit, AppUpdate, AppRender) against a like-for-like loop
# (bench/LikeForLike.cpp: no engine code, the same device calls and the same
# per-frame platform calls) and the one-clear loop (bench/BareLoop.cpp: the
# platform's ceiling), all windowed at the same size, vertical sync off, on
# the same virtual display, in three console states: closed, open over a full
# history, and open after a few short typed lines (bench/BenchConsole.h).
# Two measurements, per console state:
# - Taking turns, which decides the verdict: the like-for-like loop and the
#   program both alive, running in blocks of BLOCK frames one after the other
#   (bench/BenchTurns.h), TURNS program blocks each between two like-for-like
#   blocks. Each program block gives one ratio against the mean of its two
#   neighbours, which see the same machine: its speed drifts by tens of per
#   cent within minutes here (eight runs of the same loop in a row went from
#   25.6 down to 21.9 frames/s), and runs seconds apart did not cancel that.
# - Separate runs: RUNS rounds, each running the like-for-like loop and the
#   program for FRAMES frames back to back (their order swapped every other
#   round), for the frame rates themselves, the processor time and an outside
#   count: every one of these runs runs under Wine's own Present trace
#   (WINEDEBUG channel fps, one "approx N fps" reading about every second),
#   which gives its frame rate without the programs' clocks.
# For every ratio it prints the median with quartiles and range and the
# median's own 95 % interval (order statistics); the verdict comes from that
# interval against the goal:
#   engine overhead, per console state: program / like-for-like frame rate (>= 0.97),
#     and the same by the processes' own processor time per frame, which the
#     machine's load disturbs less (it leaves out the display server's work)
#   platform price of the mandated work: like-for-like / one-clear frame rate
# then, from single runs: the program's per-step profile, the start-up timeline
# of AppInit and dvCCore::Init, the start-up ratio (program's first presented
# frame - 2.4 s) / like-for-like's (<= 1.3) and the peak working set ratio
# (<= 1.1).
# With DV_BENCH_PIN=1 every timed run is pinned to one processor (the last).
# The program's other threads then share that processor with its frame loop,
# and, taking turns, with the like-for-like loop's blocks too; on a machine
# with a spare core they do neither, so unpinned is the default.
# It first checks that both programs make the same device and font calls per
# frame in each state (recorded with the tests' recording proxy, texts with
# their lengths and rectangles); with RUNS 0 it stops there.
# Usage: [DV_BENCH_TURNS=100] [DV_BENCH_BLOCK=10] [DV_BENCH_PIN=1]
#        bash bench/frame_loop.sh [FRAMES] [RUNS] [WIDTH HEIGHT]
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"
dv_fixed_layout "$@"   # every Wine process with one address layout (lib.sh)

frames=${1:-100}
runs=${2:-6}
width=${3:-1280}
height=${4:-1024}
turns=${DV_BENCH_TURNS:-100}
block=${DV_BENCH_BLOCK:-10}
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
# Mesa's software rasteriser renders in the calling thread unless the caller
# says otherwise: its worker threads, contending with the display server and
# Wine's for these 2 cores, doubled the blocks' spread.
export LP_NUM_THREADS=${LP_NUM_THREADS:-0}
pin=(env)
pinned="unpinned, LP_NUM_THREADS=$LP_NUM_THREADS"
if [ "${DV_BENCH_PIN:-0}" = 1 ]; then
  pin=(env taskset -c "$(($(nproc) - 1))")
  pinned="each run pinned to processor $(($(nproc) - 1)), LP_NUM_THREADS=$LP_NUM_THREADS"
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

# take_turns STATE: the like-for-like loop and the program alive together,
# taking turns (bench/BenchTurns.h): TURNS program blocks of BLOCK frames, each
# between two like-for-like blocks. Appends "turn-STATE" and
# "turn-like-STATE" rows numbered by block.
take_turns() {
  local state=$1 leader
  rm -rf bench-result.txt like && mkdir like
  (cd like && exec "${pin[@]}" wine "$bin/LikeForLike.exe" "$width" "$height" "$block" "$state" \
    turns "$turns") >/dev/null 2>&1 &
  leader=$!
  "${pin[@]}" wine "$bin/ProgramBench.exe" "$block" "$state" turns "$turns" >/dev/null 2>&1 ||
    { echo "program failed taking turns, console $state" >&2; exit 1; }
  wait "$leader" || { echo "like-for-like failed taking turns, console $state" >&2; exit 1; }
  local name file
  for name in "turn-$state" "turn-like-$state"; do
    file=bench-result.txt; [ "$name" = "turn-$state" ] || file=like/bench-result.txt
    tr -d '\r' <"$file" | awk -v n="$name" '$1 ~ /^block_/ { print n, ++seen[$1], $1, $2; next }
      $1 == "turn_misses" || $1 == "console_open" { print n, 0, $1, $2 }' >>results.txt
  done
}
turns_started=$(date +%s)
for state in $states; do take_turns "$state"; done
turns_seconds=$(( $(date +%s) - turns_started ))
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# The program's window must be active (an inactive one sleeps 50 ms a frame)
# and its console open in the open states; both programs' windows must be in
# the foreground; taking turns, every turn must begin with both.
awk '{ state = $1; sub(/^turn-/, "", state) }
  ((state == "closed" || state == "open" || state == "typed") && (($3 == "window_active" && $4 != 1) ||
    ($3 == "console_open" && $4 != (state != "closed")))) || ($3 == "window_foreground" && $4 != 1) ||
    ($3 == "turn_misses" && $4 != 0) {
      printf "  warning: round %s, %s: %s %s\n", $2, $1, $3, $4 }' results.txt

# values NAME KEY: NAME's KEY of every round
values() { awk -v n="$1" -v k="$2" '$1 == n && $3 == k && $2 > 0 { print $4 }' results.txt; }
# ratios A B KEY: A's KEY / B's KEY of each round
ratios() {
  awk -v a="$1" -v b="$2" -v k="$3" '$3 == k && $2 > 0 { if ($1 == a) x[$2] = $4; if ($1 == b) y[$2] = $4 }
    END { for (r in x) if (r in y && y[r] > 0) print x[r] / y[r] }' results.txt
}
# turn_ratios STATE KEY: per program block, its KEY over the mean of the
# like-for-like blocks just before and after it (which cancels a drift of the
# machine's speed that is steady over the three blocks), or the inverse for
# processor time per frame, so that a ratio above 1 always favours the program.
turn_ratios() {
  awk -v p="turn-$1" -v l="turn-like-$1" -v k="$2" '$3 == k && $2 > 0 { if ($1 == p) x[$2] = $4; if ($1 == l) y[$2] = $4 }
    END { for (i = 1; (i in x) && ((i + 1) in y); i++) { m = (y[i] + y[i + 1]) / 2
            if (m > 0 && x[i] > 0) print (k ~ /cpu/) ? m / x[i] : x[i] / m } }' results.txt
}
# neighbours: reads the ratios in block order and prints how strongly
# neighbouring ones correlate. Two neighbours share a like-for-like block, so
# they are not quite independent, which the median's interval assumes: with
# a correlation r between neighbours only, the true interval is about
# sqrt(1 + 2 r) times as wide.
neighbours() {
  awk '{ v[n++] = $1; s += $1 } END { if (n < 3) exit; m = s / n
      for (i = 0; i < n; i++) { d = v[i] - m; q += d * d; if (i) c += d * (v[i - 1] - m) }
      r = q > 0 ? c / q : 0
      printf "  %-26s  neighbouring blocks'"'"' ratios correlate %+.2f: the interval is about %.2f times as wide\n",
        "", r, sqrt(1 + 2 * (r > 0 ? r : 0)) }'
}
# lowest NAME... KEY: the smallest KEY of any of the names' runs
lowest() {
  local key=${*: -1}
  awk -v names="${*:1:$#-1}" -v k="$key" 'BEGIN { split(names, list, " "); for (i in list) want[list[i]] = 1 }
    want[$1] && $3 == k { if (v == "" || $4 + 0 < v + 0) v = $4 } END { print v }' results.txt
}

printf 'frame loop, %dx%d windowed, no vsync, %s\n' "$width" "$height" "$pinned"
echo "  multisampling: the program and the like-for-like loop as the test program creates its device (non-maskable," \
  "quality MultiSampleQuality 0: 4 samples per pixel under Wine here); the one-clear loop none"
printf '  separate runs: %d frames each, %d alternating rounds (%d s)\n' "$frames" "$runs" "$rounds_seconds"
printf '  taking turns: per console state, %d program blocks of %d frames, each between two like-for-like blocks (%d s)\n' \
  "$turns" "$block" "$turns_seconds"
printf '  machine load (1, 5, 15 min) before %s, after %s, on %d cores\n' \
  "$load_before" "$load_after" "$(nproc)"
echo "  frames/s of the separate runs, median of the rounds (min..max):"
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
# judge WHO UNIT [spread]: reads the stats of a ratio, prints the median with
# the spread of its UNITs and the median's own 95 % interval, and judges the
# goal by that interval: met when all of it is at or above the goal, missed
# when all of it is below, otherwise not decided (more of them narrow it).
# With "spread" it prints the figures and no verdict.
judge() {
  awk -v who="$1" -v unit="$2" -v only="${3:-}" -v goal="$goal" '{
    gap = $2 - goal
    printf "  %-26s: median %.3f, quartiles %.3f..%.3f, min..max %.3f..%.3f over %d %s\n",
      who, $2, $3, $4, $5, $6, $1, unit
    if ($1 < 6) { printf "  %-26s  gap to the goal %+.3f; too few %s for the median'"'"'s interval\n", "", gap, unit; next }
    half = ($8 - $7) / 2
    verdict = ($7 >= goal) ? "met" : (($8 < goal) ? "missed" : "not decided (the interval holds the goal)")
    printf "  %-26s  the median'"'"'s 95 %% interval %.3f..%.3f (half-width %.3f); gap to the goal %+.3f", "", $7, $8, half, gap
    if (only == "spread") { printf "\n"; next }
    printf "; half-width smaller than the gap: %s; goal %s\n", (half < (gap < 0 ? -gap : gap)) ? "yes" : "no", verdict }'
}
echo "engine overhead ratio, taking turns: each program block / the like-for-like blocks either side (goal >= $goal):"
for state in $states; do
  turn_ratios "$state" block_frames_per_second | stats | judge "console $(label "$state")" blocks
  turn_ratios "$state" block_frames_per_second | neighbours
done
echo "the same by processor time per frame (the like-for-like's either side / the program's; the process's threads only):"
for state in $states; do
  turn_ratios "$state" block_cpu_ms_per_frame | stats | judge "console $(label "$state")" blocks spread
done
echo "the ratio from the separate runs, program / like-for-like of the same round:"
for state in $states; do
  ratios "$state" "like-$state" frames_per_second | stats | judge "console $(label "$state")" rounds spread
done
echo "  processor time per frame of the separate runs, median of the rounds (min..max), ms:"
medians cpu_ms_per_frame like-closed closed like-open open like-typed typed
echo "the separate runs' frame rates counted from outside (Wine's Present trace, median of each run's readings after the first):"
medians outside_frames_per_second like-closed closed like-open open like-typed typed
echo "  outside count / the program's own count, per run (1 means they agree):"
awk '$3 == "frames_per_second" && $2 > 0 { own[$1, $2] = $4 } $3 == "outside_frames_per_second" { out[$1, $2] = $4 }
  END { for (k in out) if (k in own && own[k] > 0) print out[k] / own[k] }' results.txt | stats |
  awk '{ printf "    median %.3f, min..max %.3f..%.3f over %d runs\n", $2, $5, $6, $1 }'
echo "the separate runs' ratio by the outside count (program / like-for-like of the same round):"
for state in $states; do
  ratios "$state" "like-$state" outside_frames_per_second | stats | judge "console $(label "$state")" rounds spread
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
