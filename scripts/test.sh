#!/usr/bin/env bash
# Builds both Windows targets and runs every test through CTest; the x86_64
# test programs run under Wine on a private virtual display.
# Extra arguments go to ctest (for example -R Settings, -L unit).
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# Each step says when it starts (the time since the command started): with
# CTest's per-test times (build/x86_64/Testing/Temporary/LastTest.log) that
# is where the run's time went.
say() { dv_say "[$((SECONDS / 60))m$((SECONDS % 60))s] $*"; }

say "checking the packages"
dv_install_packages || exit 1
say "building x86_64 (program and tests)"
dv_build x86_64 || exit 1
say "building i686 (compiled only: these machines cannot run 32-bit code)"
dv_build i686 || exit 1

say "installing the engine into build/<arch>/sdk and building samples/ against it"
for arch in x86_64 i686; do
  dv_stage_sdk $arch && dv_build_samples $arch || exit 1
done

say "building the native fuzz targets"
bash "$DV_ROOT/scripts/fuzz.sh" --build >"$DV_BUILD/fuzz-build.log" 2>&1 \
  || { cat "$DV_BUILD/fuzz-build.log"; exit 1; }

trap 'dv_stop_env' EXIT
trap 'exit 130' INT TERM
say "starting Xvfb, the Wine server and the desktop"
dv_start_env || exit 1
# One desktop for the whole run, its explorer's streams on /dev/null: see
# dv_hold_desktop in scripts/lib.sh.
dv_hold_desktop "$DV_BUILD/x86_64/bin/DesktopHolder.exe" || exit 1
# Twice as many tests at once as the build runs jobs: a unit test mostly
# waits, and the tests that compute take one processor each of the resource
# spec (see tests/CMakeLists.txt).
jobs=${DV_TEST_JOBS:-$((DV_JOBS * 2))}
say "running the tests on DISPLAY=$DISPLAY, up to $jobs at once"
ctest --test-dir "$DV_BUILD/x86_64" --output-on-failure -j "$jobs" "$@"
rc=$?
say "done (exit code $rc)"
exit $rc
