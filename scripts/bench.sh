#!/usr/bin/env bash
# Builds the x86_64 benchmarks and runs them under Wine (same private
# environment as the tests). Usage: bash scripts/bench.sh [NAME...]
# With no name every bench/bench_*.cpp program runs, e.g. LzUnpack.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
dv_fixed_layout "$@"   # every Wine process with one address layout (lib.sh)

dv_install_packages || exit 1
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for f in "$DV_ROOT"/bench/bench_*.cpp; do
    n=$(basename "$f" .cpp); names+=("${n#bench_}")
  done
fi
targets=()
for n in "${names[@]}"; do targets+=("bench_$n"); done
dv_say "building ${targets[*]}"
dv_build x86_64 "${targets[@]}" || exit 1

trap 'dv_stop_env' EXIT
trap 'exit 130' INT TERM
dv_start_env || exit 1
rc=0
for t in "${targets[@]}"; do
  dv_say "$t"
  wine "$DV_BUILD/x86_64/bin/$t.exe" 2>/dev/null || rc=1
done
exit $rc
