#!/usr/bin/env bash
# Counts how often Wine fails to start a process on this machine, with the
# kernel's address randomisation as it is by default and with it off
# (setarch -R, as the test command and the other scripts run Wine: see
# dv_fixed_layout in scripts/lib.sh). Each start asks Wine's loader for a
# program that does not exist: it goes through the same first steps as any
# start (the address space, the shared user data, the server) in about a
# sixth of a real program's time, and ends with exit code 53 ("failed to
# open"). Any other end is counted and what Wine printed is tallied.
# Usage: bash tools/wine_starts.sh [STARTS_PER_MODE] [AT_ONCE]
#   (defaults 42000 and the number of processors)
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"
starts=${1:-42000}
at_once=${2:-$(nproc 2>/dev/null || echo 2)}
dv_install_packages || exit 1
trap 'dv_stop_env' EXIT
trap 'exit 130' INT TERM
dv_start_env use-display || exit 1   # the prefix and server of the tests; no display needed
export WINEDEBUG=-all,err+all
arch=$(uname -m)
work=$(mktemp -d "${TMPDIR:-/tmp}/wine-starts.XXXXXX")

# one_mode NAME SETARCH_ARGS...: $starts starts, $at_once at a time.
one_mode() {
  local name=$1 w i rc; shift
  local began=$SECONDS
  rm -f "$work"/odd.*
  for w in $(seq 1 "$at_once"); do
    ( for i in $(seq $(( (starts + at_once - w) / at_once ))); do
        setarch "$arch" "$@" wine 'C:\dv-no-such-program.exe' >/dev/null 2>"$work/err.$w"
        rc=$?
        [ $rc = 53 ] || echo "exit code $rc: $(tr '\n' ' ' <"$work/err.$w")" >>"$work/odd.$w"
      done ) &
  done
  wait
  local odd
  odd=$(cat "$work"/odd.* 2>/dev/null | wc -l)
  echo "$name: $starts starts, $odd ended otherwise than 'failed to open' ($((SECONDS - began)) s)"
  cat "$work"/odd.* 2>/dev/null | sort | uniq -c | sed 's/^/   /'
}

dv_say "$starts starts per mode, $at_once at a time"
one_mode "randomised (the kernel's default)"
one_mode "fixed layout (setarch -R)" -R
rm -rf "$work"
