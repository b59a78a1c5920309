#!/usr/bin/env bash
# Builds the program and starts it. With $DISPLAY set it runs there until it
# is closed; without one it runs on a private virtual display for a few
# seconds, saves a capture of the screen and closes the program again.
# The program runs in build/x86_64/run/ (its Settings.ini, logs, screenshots).
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
dv_fixed_layout "$@"   # every Wine process with one address layout (lib.sh)

dv_install_packages || exit 1
DV_BUILD_TESTS=OFF dv_build x86_64 IsThePointerAlive || exit 1
exe=$DV_BUILD/x86_64/bin/IsThePointerAlive.exe
rundir=$DV_BUILD/x86_64/run
mkdir -p "$rundir"

trap 'dv_stop_env' EXIT
trap 'exit 130' INT TERM
if [ -n "${DISPLAY:-}" ]; then
  dv_start_env use-display || exit 1
  dv_say "starting the program on DISPLAY=$DISPLAY (working directory $rundir)"
  (cd "$rundir" && wine "$exe")
  exit $?
fi

# What a desktop user sees: no 2 s wait for an absent window manager.
DV_WINE_UNMANAGED=1 dv_start_env || exit 1
dv_say "no DISPLAY: running on a private virtual display ($DISPLAY)"
(cd "$rundir" && exec wine "$exe") &
prog=$!
sleep "${DV_RUN_SECONDS:-8}"
import -window root "$rundir/screen.png" 2>/dev/null \
  && dv_say "screen capture: $rundir/screen.png"
win=$(xdotool search --name "IS THE POINTER ALIVE?" 2>/dev/null | head -1)
if [ -n "$win" ]; then
  xdotool windowfocus --sync "$win" 2>/dev/null
  xdotool key Escape
fi
wait $prog
rc=$?
dv_say "program ended with exit code $rc; logs in $rundir (dvLog.txt, dvError.txt)"
exit $rc
