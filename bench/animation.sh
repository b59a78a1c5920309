#!/usr/bin/env bash
# Animated drawing speed: INSTANCES (100) instances of a generated skinned
# character (tools/model_gen.py anim-character: 5,000 vertices, 9,750
# triangles, 40 joints, 2 to 4 influences per vertex, a 2 s looping clip;
# written once into the build folder), each playing from its own time, drawn
# every frame through one camera, 800x600 windowed without vertical sync,
# in three modes (bench/Animation.cpp):
#   device     instances skinned on the device (dvCModelManager::SkinOnProcessor
#              off): every instance's Advance, then its Draw
#   processor  the same, skinned on the processor (SkinOnProcessor on)
#   unskinned  the same meshes drawn as many times by dvCModelManager::Draw,
#              at rest, with no Advance: the floor
#   minimal    the device mode with the engine's skinning and material shaders
#              swapped for a minimal skinning shader made in the benchmark
#              (position, normal, one light, the vertex colour, no textures):
#              the same calls, only the shaders' cost differs
# each FRAMES (10) frames per round, in ROUNDS (15) rounds whose first mode
# changes every round: short rounds, because this machine's speed drifts by
# tens of per cent within a minute while other builds run, and the three
# modes of one round see the same machine. Prints each mode's median frame
# rate with its spread and processor time per frame, then
#   device / unskinned frame rate (goal at least 0.8),
#   device / processor frame rate (goal above 1),
#   device / minimal frame rate (goal at least 0.95: the character's plain
#   material draws with the plain shading's shaders, chosen at load),
#   the evaluation time (Advance alone) per character per frame, and
#   the heap allocations per frame while playing, in the device and processor
#   modes (goal 0; counted at the program's imports of malloc, calloc and
#   realloc, so the engine's and the program's, not those inside Wine's
#   Direct3D; the unskinned mode's are shown too),
# each ratio as the median of the per-round ratios with their spread, the
# median's own 95 % interval (order statistics, as bench/frame_loop.sh) and
# the ratio of the modes' medians beside it. The interval decides: goal met
# when all of it meets the goal, missed when none of it does, otherwise not
# decided (more rounds narrow it; at least 6 are needed). The same ratios by
# the process's processor time per frame follow, for their spread: the
# machine's load disturbs them less.
# It first prints the share of the picture each mode covers (nothing in view
# would make the ratios meaningless) and where the two skinning modes' first
# frames differ; the frames are kept as device.ppm, processor.ppm and
# unskinned.ppm in the scratch folder it names.
# All of it twice: without multisampling and with 4 samples per pixel, each
# stated in the output.
# Frame rates under Xvfb (Mesa's software rasteriser: a few frames per
# second for this scene here) say nothing about a real display: only the
# ratios of the same run mean something.
# Usage: bash bench/animation.sh [ROUNDS [FRAMES [INSTANCES]]]
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"
dv_fixed_layout "$@"   # every Wine process with one address layout (lib.sh)

rounds=${1:-15}
frames=${2:-10}
instances=${3:-100}
dv_install_packages || exit 1
DV_BUILD_TESTS=OFF dv_build x86_64 Animation || exit 1
exe=$DV_BUILD/x86_64/bin/Animation.exe

# The model is made once per generator version.
gen=$DV_ROOT/tools/model_gen.py
models=$DV_BUILD/x86_64/bench-models/character
if [ ! -s "$models/counts.txt" ] || [ "$gen" -nt "$models/counts.txt" ]; then
  mkdir -p "$models"
  echo "== writing the character into $models"
  python3 "$gen" anim-character "$models/character.glb" >"$models/counts.tmp" &&
    mv "$models/counts.tmp" "$models/counts.txt" || exit 1
fi

trap 'dv_stop_env' EXIT
trap 'exit 130' INT TERM
# What a desktop user sees: no 2 s wait for an absent window manager.
DV_WINE_UNMANAGED=1 dv_start_env || exit 1
dir=$(mktemp -d "$DV_BUILD/x86_64/bench.XXXXXX") && cd "$dir" || exit 1
cp "$models/character.glb" . || exit 1
# Mesa's software rasteriser renders in the calling thread, as in
# bench/frame_loop.sh: its worker threads would contend for the 2 cores.
export LP_NUM_THREADS=${LP_NUM_THREADS:-0}
for multisample in 0 4; do
(
mkdir -p "ms-$multisample" && cd "ms-$multisample" && cp ../character.glb . || exit 1
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
out=$(wine "$exe" --multisample "$multisample" character.glb "$instances" "$frames" "$rounds" | tr -d '\r') ||
  { echo "$out"; echo "Animation failed; its log:"; tr -d '\r' <dvError.txt 2>/dev/null; exit 1; }
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
echo
if [ "$multisample" = 0 ]; then echo "== no multisampling"; else echo "== multisampling $multisample samples per pixel"; fi

printf 'model: %s (%s vertices, %s triangles, %s joints), %s instances, 800x600 windowed, no vsync\n' \
  "character.glb" "$(awk '$1 == "vertices" {print $2}' "$models/counts.txt")" \
  "$(awk '$1 == "triangles" {print $2}' "$models/counts.txt")" \
  "$(awk '$1 == "joints" {print $2}' "$models/counts.txt")" "$instances"
tr -d '\r' <dvLog.txt | grep -m1 "Loading model: " | sed 's/^ */load line: /'
echo "$rounds rounds of $frames frames per mode, each mode first in turn, after one warm-up frame each;"
echo "  load average $load_before before, $load_after after (/proc/loadavg, $(nproc) cores), LP_NUM_THREADS=$LP_NUM_THREADS"
echo "  first frames kept in $PWD (device.ppm, processor.ppm, unskinned.ppm, minimal.ppm)"
awk '
  function median(a, n,   i, j, t, b) {
    for (i = 1; i <= n; i++) b[i] = a[i]
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (b[j] < b[i]) { t = b[i]; b[i] = b[j]; b[j] = t }
    return n % 2 ? b[(n + 1) / 2] : (b[n / 2] + b[n / 2 + 1]) / 2
  }
  function spread(a, n, format,   i, lo, hi) {
    lo = hi = a[1]
    for (i = 2; i <= n; i++) { if (a[i] < lo) lo = a[i]; if (a[i] > hi) hi = a[i] }
    return sprintf(format " .. " format, lo, hi)
  }
  # interval(a, n): sets lo and hi to the interval of the median, of at least 95 %
  # confidence: order statistics r and n + 1 - r for the largest r the
  # binomial distribution allows; returns 0 with too few values.
  function interval(a, n,   i, j, t, b, c, term, r) {
    for (i = 1; i <= n; i++) b[i] = a[i]
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (b[j] < b[i]) { t = b[i]; b[i] = b[j]; b[j] = t }
    c = 0; term = 0.5 ^ n; r = 0
    for (j = 0; j < n; j++) { c += term; if (c > 0.025) break; r = j + 1; term = term * (n - j) / (j + 1) }
    if (!r) return 0
    lo = b[r]; hi = b[n + 1 - r]
    return 1
  }
  # judge(name, ofMedians, goal, strict): judges the per-round ratios in a
  # (strict: the goal is "above", else "at least") and prints the line.
  function judge(name, ofMedians, goal, strict,   r, verdict) {
    r = median(a, n)
    lo = hi = ""
    if (!interval(a, n)) verdict = "not decided (too few rounds for the interval)"
    else if (strict ? lo > goal : lo >= goal) verdict = "goal met"
    else if (strict ? hi <= goal : hi < goal) verdict = "goal missed"
    else verdict = "not decided (the interval holds the goal)"
    printf "ratio %s: median of the rounds %.3f (spread %s", name, r, spread(a, n, "%.3f")
    if (lo != "") printf "; 95 %% interval %.3f .. %.3f", lo, hi
    printf "; of the medians %.3f); goal %s %s: %s\n", ofMedians, strict ? "above" : "at least", goal, verdict
  }
  function row(key,   i) { for (i = 1; i <= n; i++) a[i] = t[key, i] }
  function ratio(x, y,   i) { for (i = 1; i <= n; i++) a[i] = t[x, i] / t[y, i] }
  NF == 2 && $1 !~ /_(fps|cpu_ms|eval_us|allocs)$/ { one[$1] = $2; next }
  { n = NF - 1; for (i = 2; i <= NF; i++) t[$1, i - 1] = $i }
  END {
    printf "device vertex shader version: %s\n", one["vertex_shader"]
    printf "multisampling: %s\n", one["multisample"] == "none" ? "none" : one["multisample"] " samples per pixel"
    split("device processor unskinned minimal", modes, " ")
    for (k = 1; k <= 4; k++) {
      printf "first frame, %-9s: %.1f %% of the pixels drawn\n", modes[k], 100 * one[modes[k] "_coverage"]
      if (one[modes[k] "_coverage"] < 0.01) printf "  warning: the %s mode drew next to nothing: its figures mean little\n", modes[k]
    }
    printf "first frame, pixels where device and processor skinning differ: %.2f %%\n", 100 * one["skinning_difference"]
    printf "first frame, pixels where the engine'"'"'s shaders and the minimal one differ by more than 16 levels: %.2f %%\n", 100 * one["minimal_difference"]
    label["device"] = "device skinning   "
    label["processor"] = "processor skinning"
    label["unskinned"] = "unskinned (rest)  "
    label["minimal"] = "minimal shader    "
    for (k = 1; k <= 4; k++) {
      row(modes[k] "_fps"); m[modes[k]] = median(a, n)
      printf "%s median %.3f frames/s, spread %s;", label[modes[k]], m[modes[k]], spread(a, n, "%.3f")
      row(modes[k] "_cpu_ms")
      printf " processor time %.1f ms per frame (%s)\n", median(a, n), spread(a, n, "%.1f")
    }
    ratio("device_fps", "unskinned_fps"); judge("device skinning / unskinned", m["device"] / m["unskinned"], 0.8, 0)
    ratio("device_fps", "processor_fps"); judge("device skinning / processor skinning", m["device"] / m["processor"], 1, 1)
    ratio("device_fps", "minimal_fps"); judge("device skinning / minimal skinning shader", m["device"] / m["minimal"], 0.95, 0)
    print "  (the character'"'"'s material has no texture: the device mode draws it with the plain shading'"'"'s shaders)"
    # Processor time per frame: the other mode over the device mode, so
    # that above 1 favours device skinning as the frame rates do.
    ratio("unskinned_cpu_ms", "device_cpu_ms")
    printf "  by processor time per frame: device / unskinned median %.3f (spread %s)", median(a, n), spread(a, n, "%.3f")
    ratio("processor_cpu_ms", "device_cpu_ms")
    printf ", device / processor median %.3f (spread %s)\n", median(a, n), spread(a, n, "%.3f")
    for (k = 1; k <= 2; k++) {
      row(modes[k] "_eval_us")
      printf "evaluation (Advance) per character per frame, %s mode: median %.2f us (%s)\n",
        modes[k], median(a, n), spread(a, n, "%.2f")
    }
    worst = 0
    for (k = 1; k <= 4; k++) {
      row(modes[k] "_allocs")
      for (i = 1; k <= 2 && i <= n; i++) if (a[i] > worst) worst = a[i]
      printf "allocations per frame, %-9s: %s\n", modes[k], spread(a, n, "%.2f")
    }
    printf "allocations per frame while playing, most of any round, device or processor: %.2f (goal 0: %s)\n",
      worst, (worst == 0 ? "goal met" : "goal missed")
  }' <<<"$out"
) || exit 1
done
