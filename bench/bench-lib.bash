# Shared by the archive benchmarks (zip_catalogue.sh, zip_read.sh): source
# it after scripts/lib.sh.

# dv_bench_prepare TARGET: installs and builds the benchmark program, starts
# Wine without a display of its own and enters a fresh scratch folder.
dv_bench_prepare() {
  dv_install_packages || exit 1
  DV_BUILD_TESTS=OFF dv_build x86_64 "$1" || exit 1
  trap 'dv_stop_env' EXIT
  trap 'exit 130' INT TERM
  dv_start_env use-display || exit 1
  DV_BENCH_DIR=$(mktemp -d "$DV_BUILD/x86_64/bench.XXXXXX") && cd "$DV_BENCH_DIR" || exit 1
}

# dv_best_seconds RUNS COMMAND...: the fastest of RUNS runs of the command
# (output discarded), process start included, in seconds.
dv_best_seconds() {
  local runs=$1 best= start ns; shift
  for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    "$@" >/dev/null
    ns=$(( $(date +%s%N) - start ))
    if [ -z "$best" ] || [ "$ns" -lt "$best" ]; then best=$ns; fi
  done
  awk -v ns="$best" 'BEGIN {printf "%.6f", ns / 1e9}'
}
