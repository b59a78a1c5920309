#!/usr/bin/env bash
# Frame-loop benchmark: the test program against a bare Direct3D 9 loop
# (clear, one D3DX text, present) of the same size on the same virtual
# display, vertical sync off in both, in the same run. Prints:
#   frame rate ratio with the console closed (target >= 0.95)
#   frame rate ratio with the console open over a full history (>= 0.85)
#   start-up ratio: process start to first presented frame, the program's
#     minus the splash's fixed 2.1 s (<= 1.3)
#   peak working set ratio (<= 1.2)
# Each figure is the best of RUNS alternating runs of the two programs.
# Usage: bash bench/frame_loop.sh [FRAMES] [RUNS]
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"

frames=${1:-1000}
runs=${2:-3}
width=800
height=600
dv_install_packages || exit 1
DV_BUILD_TESTS=OFF dv_build x86_64 ProgramBench BareLoop || exit 1
bin=$DV_BUILD/x86_64/bin

trap 'dv_stop_env' EXIT
trap 'exit 130' INT TERM
dv_start_env || exit 1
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

for _ in $(seq "$runs"); do
  run bare "$bin/BareLoop.exe" "$width" "$height" "$frames"
  run closed "$bin/ProgramBench.exe" "$frames" closed
  run open "$bin/ProgramBench.exe" "$frames" open
done
run splash "$bin/ProgramBench.exe" 0 splash

# best NAME KEY max|min
best() {
  awk -v n="$1" -v k="$2" -v how="$3" '$1 == n && $2 == k {
      if (v == "" || (how == "max" ? $3 > v : $3 < v)) v = $3 } END { print v }' results.txt
}
bare_fps=$(best bare frames_per_second max)
closed_fps=$(best closed frames_per_second max)
open_fps=$(best open frames_per_second max)
bare_start=$(best bare startup_seconds min)
prog_start=$(best closed startup_seconds min)
bare_mem=$(best bare peak_working_set_mib min)
prog_mem=$(best open peak_working_set_mib min)
splash=$(best splash splash_seconds min)
update_ms=$(best closed update_ms_per_frame min)
render_ms=$(best closed render_ms_per_frame min)
open_render_ms=$(best open render_ms_per_frame min)

awk -v bf="$bare_fps" -v cf="$closed_fps" -v of="$open_fps" -v bs="$bare_start" \
    -v ps="$prog_start" -v bm="$bare_mem" -v pm="$prog_mem" -v sp="$splash" -v um="$update_ms" -v rm="$render_ms" \
    -v orm="$open_render_ms" -v f="$frames" -v r="$runs" 'BEGIN {
  printf "frame loop, %d frames, best of %d runs, %dx%d windowed, no vsync\n", f, r, '"$width"', '"$height"'
  printf "  bare loop            : %8.1f frames/s\n", bf
  printf "  program, console shut: %8.1f frames/s   ratio %.3f (target >= 0.95)\n", cf, cf / bf
  printf "  program, console open: %8.1f frames/s   ratio %.3f (target >= 0.85)\n", of, of / bf
  printf "  profile: update pass %.2f ms, render pass %.2f ms (console open: %.2f ms); bare frame %.2f ms\n", um, rm, orm, 1000 / bf
  printf "start-up to first presented frame\n"
  printf "  bare loop            : %8.3f s\n", bs
  printf "  program              : %8.3f s, %.3f s without the 2.1 s splash   ratio %.3f (target <= 1.3)\n", ps, ps - 2.1, (ps - 2.1) / bs
  printf "  profile: the splash alone takes %.3f s here; without it the start-up is %.3f s, ratio %.3f\n", sp, ps - sp, (ps - sp) / bs
  printf "peak working set\n"
  printf "  bare loop            : %8.1f MiB\n", bm
  printf "  program              : %8.1f MiB   ratio %.3f (target <= 1.2)\n", pm, pm / bm
}'
