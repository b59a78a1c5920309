#!/usr/bin/env bash
# Builds both Windows targets and runs every test through CTest; the x86_64
# test programs run under Wine on a private virtual display.
# Extra arguments go to ctest (for example -R Settings, -L unit).
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
dv_fixed_layout "$@"   # every Wine process with one address layout (lib.sh)

# Each step says when it starts (the time since the command started): with
# CTest's per-test times (build/x86_64/Testing/Temporary/LastTest.log) that
# is where the run's time went.
say() { dv_say "[$((SECONDS / 60))m$((SECONDS % 60))s] $*"; }

say "checking the packages"
dv_install_packages || exit 1

# The i686 program (compiled only: these machines cannot run 32-bit code) and
# the native fuzz targets build beside the x86_64 build, one job each, into
# build/i686-build.log and build/fuzz-build.log (shown when they fail): they
# take the processors whenever the x86_64 build waits on its last long files
# and its links, instead of each having such a tail of its own afterwards.
mkdir -p "$DV_BUILD"
timed() { local start=$SECONDS; "$@"; local rc=$?; echo "($((SECONDS - start)) s)"; return $rc; }
DV_JOBS=1 timed dv_build i686 >"$DV_BUILD/i686-build.log" 2>&1 &
i686_build=$!
DV_JOBS=1 timed bash "$DV_ROOT/scripts/fuzz.sh" --build >"$DV_BUILD/fuzz-build.log" 2>&1 &
fuzz_build=$!
trap 'kill $i686_build $fuzz_build 2>/dev/null' EXIT
say "building x86_64 (program and tests); i686 and the native fuzz targets beside it"
dv_build x86_64
x86_64_rc=$?
wait $i686_build; i686_rc=$?
wait $fuzz_build; fuzz_rc=$?
trap - EXIT
[ $i686_rc = 0 ] || { cat "$DV_BUILD/i686-build.log"; echo "The i686 build failed" >&2; }
[ $fuzz_rc = 0 ] || { cat "$DV_BUILD/fuzz-build.log"; echo "The fuzz targets' build failed" >&2; }
[ $x86_64_rc = 0 ] && [ $i686_rc = 0 ] && [ $fuzz_rc = 0 ] || exit 1
say "built (i686 took $(tail -1 "$DV_BUILD/i686-build.log" | tr -d '()'), the fuzz targets $(tail -1 "$DV_BUILD/fuzz-build.log" | tr -d '()'))"

say "installing the engine into build/<arch>/sdk and building samples/ against it"
for arch in x86_64 i686; do
  dv_stage_sdk $arch && dv_build_samples $arch || exit 1
done

trap 'dv_stop_env' EXIT
trap 'exit 130' INT TERM
say "starting Xvfb, the Wine server and the desktop"
dv_start_env || exit 1
# One desktop for the whole run, its explorer's streams on /dev/null: see
# dv_hold_desktop in scripts/lib.sh.
dv_hold_desktop "$DV_BUILD/x86_64/bin/DesktopHolder.exe" || exit 1
# Twice as many tests at once as the build runs jobs: a unit test mostly
# waits, and the tests that compute take one processor each of the resource
# file (see tests/schedule.cmake).
jobs=${DV_TEST_JOBS:-$((DV_JOBS * 2))}
say "running the tests on DISPLAY=$DISPLAY, up to $jobs at once"
# CTest prints a test's "Start" line when it starts the test and its result
# line when the test has ended: each gets the time to the millisecond, and
# every line goes to Testing/Temporary/Timeline.log. When a test fails,
# scripts/test_neighbours.py names from that log the tests that ran beside it,
# with the Wine error lines of their processes (scripts/wine-run.sh keeps
# those in the run folder's wine-errors.log).
timeline=$DV_BUILD/x86_64/Testing/Temporary/Timeline.log
mkdir -p "$(dirname "$timeline")"
rm -f "$DV_TEST_RUN_DIR/wine-errors.log"
ctest --test-dir "$DV_BUILD/x86_64" --output-on-failure -j "$jobs" "$@" 2>&1 |
  dv_stamp_lines "$timeline"
rc=${PIPESTATUS[0]}
if [ "$rc" != 0 ]; then
  python3 "$DV_ROOT/scripts/test_neighbours.py" "$timeline" "$DV_TEST_RUN_DIR/wine-errors.log"
fi
say "done (exit code $rc)"
exit $rc
