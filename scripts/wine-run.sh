#!/usr/bin/env bash
# Runs one Windows test program under Wine in a fresh working directory, so
# that parallel test processes never share log files or fixtures.
# Twice in full runs of the suite (different tests, 2026-12-16), a run ended
# within 0.05 s with exit code 1, before the program had printed anything,
# leaving nothing in its folder; neither recurred when run again, alone or
# beside others (over a thousand runs). A run that ends like that (non-zero,
# within a second, no output, no crash report) is run once more, and the
# output says so; a second failure is the result.
# Usage: wine-run.sh PROGRAM.exe [ARGS...]
set -u
exe=$1; shift
base=${DV_TEST_RUN_DIR:-${TMPDIR:-/tmp}}
mkdir -p "$base"

# The program's output goes to a file beside the working folder (never in
# it: tests look at what is there) and is shown when the program has ended.
attempt() {
  dir=$(mktemp -d "$base/run.XXXXXX")
  out=$dir.stdout
  cd "$dir" || exit 1
  started=$(date +%s%N)
  wine "$exe" "$@" >"$out"
  rc=$?
  elapsed_ms=$((($(date +%s%N) - started) / 1000000))
}

attempt "$@"
if [ $rc -ne 0 ] && [ $elapsed_ms -lt 1000 ] && [ ! -s "$out" ] && [ ! -e crash-backtrace.txt ]; then
  echo "(the run ended after $elapsed_ms ms with exit code $rc before the program printed anything;" \
    "running it once more)" >&2
  rm -rf "$dir" "$out"
  attempt "$@"
fi
cat "$out"
rm -f "$out"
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
