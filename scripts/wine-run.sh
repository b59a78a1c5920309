#!/usr/bin/env bash
# Runs one Windows test program under Wine in a fresh working directory, so
# that parallel test processes never share log files or fixtures.
# Twice in full runs of the suite (different tests, 2026-12-16), and once in a
# later full run, a run ended within 0.05 s with exit code 1, before the
# program had printed anything, leaving nothing in its folder (and, the last
# time, nothing from Wine on its stderr); none recurred when run again.
# Holding one desktop for the whole run (scripts/lib.sh, dv_hold_desktop) was
# not shown to remove it (docs/proof.md, "The test suite's time"). A run that
# ends like that (non-zero, within a second, no output, no crash report) is
# run once more, and the output says so with what Wine printed the first
# time; a second failure is the result.
# Wine's own error messages stay on (WINEDEBUG=-all otherwise silences them):
# a run that ends like that should say why the next time it comes. In a test
# run they are one line per process (Vulkan not found).
# Usage: wine-run.sh PROGRAM.exe [ARGS...]
set -u
export WINEDEBUG=-all,err+all
exe=$1; shift
base=${DV_TEST_RUN_DIR:-${TMPDIR:-/tmp}}
mkdir -p "$base"

# The program's output and error streams go to files beside the working
# folder (never in it: tests look at what is there) and are shown when the
# program has ended. A Windows process that the program starts and that
# outlives it (explorer.exe did, before the harness held the desktop) then
# holds a file, never the pipe that CTest waits on to end the test.
attempt() {
  dir=$(mktemp -d "$base/run.XXXXXX")
  out=$dir.stdout
  err=$dir.stderr
  cd "$dir" || exit 1
  started=$(date +%s%N)
  wine "$exe" "$@" >"$out" 2>"$err"
  rc=$?
  elapsed_ms=$((($(date +%s%N) - started) / 1000000))
}

attempt "$@"
if [ $rc -ne 0 ] && [ $elapsed_ms -lt 1000 ] && [ ! -s "$out" ] && [ ! -e crash-backtrace.txt ]; then
  echo "(the run ended after $elapsed_ms ms with exit code $rc before the program printed anything;" \
    "running it once more; what Wine printed:)" >&2
  cat "$err" >&2
  rm -rf "$dir" "$out" "$err"
  attempt "$@"
fi
cat "$out"
cat "$err" >&2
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
