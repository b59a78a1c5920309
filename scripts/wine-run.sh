#!/usr/bin/env bash
# Runs one Windows test program under Wine in a fresh working directory, so
# that parallel test processes never share log files or fixtures.
# Usage: wine-run.sh PROGRAM.exe [ARGS...]
set -u
exe=$1; shift
base=${DV_TEST_RUN_DIR:-${TMPDIR:-/tmp}}
mkdir -p "$base"
dir=$(mktemp -d "$base/run.XXXXXX")
cd "$dir" || exit 1
wine "$exe" "$@"
rc=$?
# A crash: Wine's debugger left its report in the working directory.
if [ -s crash-backtrace.txt ]; then
  echo "---- the program crashed; the debugger's report:" >&2
  tr -d '\r' <crash-backtrace.txt >&2
fi
# Keep the folder of a failing run for inspection.
if [ $rc -eq 0 ]; then rm -rf "$dir"; else echo "(working directory kept: $dir)" >&2; fi
exit $rc
