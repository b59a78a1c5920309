#!/usr/bin/env bash
# The test run's Wine processes, and the processes Wine starts in turn, have
# the kernel's address randomisation off (scripts/lib.sh, dv_fixed_layout):
# with it on, about one start in 5,600 ends with exit code 1 before the
# program runs. A cmd started here starts a second one, which waits for a
# line; both are looked at from outside (/proc/PID/personality: a Windows
# program cannot read its own, Wine's server opens files for it).
set -u
marker="set /p dvlayoutprobe="
fifo=$(mktemp -u "${TMPDIR:-/tmp}/layout.XXXXXX")
mkfifo "$fifo" || exit 1
wine cmd /c cmd /c "$marker" <"$fifo" >/dev/null 2>&1 &
outer=$!
exec 3>"$fifo"
cleanup() { exec 3>&-; wait "$outer" 2>/dev/null; rm -f "$fifo"; }
trap cleanup EXIT

pids=()
for _ in $(seq 1 300); do
  mapfile -t pids < <(pgrep -f "$marker")
  [ ${#pids[@]} -ge 2 ] && break
  kill -0 "$outer" 2>/dev/null || break
  sleep 0.1
done
if [ ${#pids[@]} -lt 2 ]; then
  echo "FAIL: the two cmd processes did not both start (found ${#pids[@]})" >&2
  exit 1
fi
fail=0
for pid in "${pids[@]}"; do
  value=$(cat "/proc/$pid/personality" 2>/dev/null)
  if [[ $value =~ ^[0-9a-fA-F]{8}$ ]] && (( 0x$value & 0x0040000 )); then   # ADDR_NO_RANDOMIZE
    echo "process $pid: personality $value, address randomisation off"
  else
    echo "FAIL: process $pid: personality '$value', address randomisation on" >&2
    fail=1
  fi
done
echo >&3
exit $fail
