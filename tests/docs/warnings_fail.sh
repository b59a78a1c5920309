#!/usr/bin/env bash
# The reference's Doxyfile must turn a warning into a failed build: a header
# whose public member has no comment fails, the same header fully commented
# passes (so the failure comes from the missing comment, not the set-up).
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT

# run_doxygen HEADER-TEXT: exit code of Doxygen on that header; its stderr in $work/stderr.
run_doxygen() {
  rm -rf "$work/in" "$work/out"
  mkdir -p "$work/in" "$work/out"
  printf '%s\n' "$1" >"$work/in/dvProbe.h"
  (cd "$root" && { cat docs/Doxyfile
                   echo "INPUT = $work/in"
                   echo "OUTPUT_DIRECTORY = $work/out"; } | doxygen - >/dev/null 2>"$work/stderr")
}

header='/// \file
/// A probe for the reference build.
#pragma once
/// A probe class.
class dvCProbe {
 public:
  /// Does nothing.
  void Documented();
  METHOD
};'

fail=0
run_doxygen "${header/METHOD/}"
if [ $? -ne 0 ]; then
  echo "FAIL: a fully commented header did not build:" >&2; cat "$work/stderr" >&2; fail=1
fi
run_doxygen "${header/METHOD/void Undocumented();}"
if [ $? -eq 0 ]; then
  echo "FAIL: an undocumented public method did not fail the build" >&2; fail=1
elif ! grep -q 'Undocumented.*is not documented' "$work/stderr"; then
  echo "FAIL: the build failed without naming the undocumented method:" >&2
  cat "$work/stderr" >&2; fail=1
fi
[ $fail = 0 ] && echo "warnings fail the reference build"
exit $fail
