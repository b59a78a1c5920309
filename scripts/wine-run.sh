#!/usr/bin/env bash
# Runs one Windows test program under Wine in a fresh working directory, so
# that parallel test processes never share log files or fixtures.
# Wine's own error messages stay on (WINEDEBUG=-all otherwise silences them),
# so that a run Wine ends before the program has run says why. In a test run
# they are one line per process (Vulkan not found).
# Usage: wine-run.sh PROGRAM.exe [ARGS...]
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
dv_fixed_layout "$@"   # as under scripts/test.sh, also when CTest is started by hand
export WINEDEBUG=-all,err+all
exe=$1; shift
base=${DV_TEST_RUN_DIR:-${TMPDIR:-/tmp}}
mkdir -p "$base"
dir=$(mktemp -d "$base/run.XXXXXX")
cd "$dir" || exit 1

# The program's output and error streams go to files beside the working
# folder (never in it: tests look at what is there) and are shown when the
# program has ended. A Windows process that the program starts and that
# outlives it (explorer.exe did, before the harness held the desktop) then
# holds a file, never the pipe that CTest waits on to end the test.
out=$dir.stdout
err=$dir.stderr
started=$(date +%s%N)
wine "$exe" "$@" >"$out" 2>"$err"
rc=$?
elapsed_ms=$((($(date +%s%N) - started) / 1000000))
cat "$out"
cat "$err" >&2
# Wine's error lines of every test process, with the process's start and end,
# for naming what went wrong beside a test that fails (scripts/test.sh).
if [ -n "${DV_TEST_RUN_DIR:-}" ] && grep -aq ':err:' "$err"; then
  span="$(date -d "@${started:0:-9}.${started: -9:3}" +%T.%3N)-$(date +%T.%3N)"
  grep -a ':err:' "$err" | tr -d '\r' |
    sed "s|^|$span $(basename "$exe") ${1:-}: |" >>"$DV_TEST_RUN_DIR/wine-errors.log"
fi
rm -f "$out" "$err"
# A crash: Wine's debugger left its report in the working directory.
if [ -s crash-backtrace.txt ]; then
  echo "---- the program crashed; the debugger's report:" >&2
  tr -d '\r' <crash-backtrace.txt >&2
fi
# Keep the folder of a failing run for inspection.
if [ $rc -eq 0 ]; then
  rm -rf "$dir"
else
  echo "(exit code $rc after $elapsed_ms ms; working directory kept: $dir)" >&2
fi
exit $rc
