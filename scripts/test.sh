#!/usr/bin/env bash
# Builds both Windows targets and runs every test through CTest; the x86_64
# test programs run under Wine on a private virtual display.
# Extra arguments go to ctest (for example -R Settings, -L unit).
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

dv_install_packages || exit 1
dv_say "building x86_64 (program and tests)"
dv_build x86_64 || exit 1
dv_say "building i686 (compiled only: these machines cannot run 32-bit code)"
dv_build i686 || exit 1

dv_say "installing the engine into build/<arch>/sdk and building samples/ against it"
for arch in x86_64 i686; do
  dv_stage_sdk $arch && dv_build_samples $arch || exit 1
done

dv_say "building the native fuzz targets"
bash "$DV_ROOT/scripts/fuzz.sh" --build >"$DV_BUILD/fuzz-build.log" 2>&1 \
  || { cat "$DV_BUILD/fuzz-build.log"; exit 1; }

trap 'dv_stop_env' EXIT
trap 'exit 130' INT TERM
dv_start_env || exit 1
dv_say "running the tests on DISPLAY=$DISPLAY"
ctest --test-dir "$DV_BUILD/x86_64" --output-on-failure -j "$DV_JOBS" "$@"
