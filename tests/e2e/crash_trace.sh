#!/usr/bin/env bash
# A crash leaves a trace in both places people look: the program's own error
# line in dvError.txt and, where a handler runs, the debugger's report with
# the backtrace, which the harness shows on stderr; the crashed process ends
# by itself with a non-zero exit code, with no dialog to wait on and no frozen
# process left behind. One case per kind of crash, each in a fresh folder:
#   null   a write through a null pointer: the filter's line, then the debugger;
#   stack  a stack overflow in the main thread: Windows runs the filter on the
#          guaranteed stack; Wine ends the thread with no handler run, and the
#          watchdog writes its line and ends the process;
#   heap   a fault while the C runtime's heap is corrupted: the filter's line,
#          written without the heap;
#   return a normal end while another thread still runs: no line, exit code 0
#          (the watchdog stays quiet).
# Then a repeated drill: the main thread's stack runs out inside a Direct3D
# call (a shim's Present, see OverflowInPresent.cpp) with the sound device's
# threads running, in fifteen runs that meet the end of the stack at different
# points. Where it ends decides who can write: the filter with stack enough,
# the filter dying halfway with too little (the watchdog must then write), or
# no handler at all with the process heap's lock left held by the dead thread
# (the watchdog must write without that lock). Every run must leave one line
# and end by itself with a non-zero exit code.
source "$(dirname "$0")/e2e-lib.bash"

CRASHER=$(dirname "$E2E_EXE")/CrashAfterInit.exe
[ -f "$CRASHER" ] || fail "no crash program at $CRASHER"
OVERFLOWER=$(dirname "$E2E_EXE")/OverflowInPresent.exe
[ -f "$OVERFLOWER" ] || fail "no drill program at $OVERFLOWER"
PROBE=$(dirname "$E2E_EXE")/ProcessProbe.exe

# crash_start PROGRAM ARGUMENT...: starts the program in E2E_DIR (made here),
# with a Windows process that writes its exit code (see e2e_wait_exit).
crash_start() {
  local program=$1; shift
  mkdir -p "$E2E_DIR"
  (cd "$E2E_DIR" && exec wine "$program" "$@" >"$E2E_DIR/stdout.txt" 2>"$E2E_DIR/stderr.txt") &
  E2E_PID=$!
  rm -f "$E2E_DIR/exitcode.txt"
  (cd "$E2E_DIR" && exec wine "$PROBE" --wait "$(basename "$program")" "Z:$E2E_DIR/exitcode.txt" \
    >/dev/null 2>&1) &
  E2E_WAITER=$!
}

FILTER_LINE='^dvCrashTrace::CrashFilter Line: +[0-9]+ - Unhandled exception'
ADDRESS='at [0-9a-f]+ \([A-Za-z0-9_.]+\+0x[0-9A-F]+\)$'
WATCHDOG_LINE='^dvCrashTrace::WatchMainThread Line: +[0-9]+ - Main thread ended unexpectedly \(its exit code 0x[0-9A-F]{8}\); ending the program with exit code 0x[0-9A-F]{8}$'
# mode | what the program logs before the crash | the error line ("" for none)
CASES=(
  "null|writing through a null pointer|$FILTER_LINE 0xC0000005 at [0-9a-f]+ \\(CrashAfterInit\\.exe\\+0x[0-9A-F]+\\)\$"
  "stack|overflowing the stack|($FILTER_LINE 0xC00000FD $ADDRESS|$WATCHDOG_LINE)"
  "heap|corrupting the heap|$FILTER_LINE 0x[0-9A-F]{8} $ADDRESS"
  # A normal end with another thread still running: no line, exit code 0.
  "return|returning from WinMain|"
)

BASE_DIR=$E2E_DIR
for entry in "${CASES[@]}"; do
  IFS='|' read -r mode logged line <<<"$entry"
  E2E_DIR=$BASE_DIR/$mode
  crash_start "$CRASHER" "$mode"
  # The debugger reads the symbols of every module first: slow on a busy machine.
  e2e_wait_exit 240 || fail "$mode: the program did not end"
  note "$mode: exit code $E2E_RC; error line: $(e2e_log dvError.txt)"
  e2e_log dvLog.txt | grep -q "Core initialised; $logged" || fail "$mode: the program did not get past the core's Init"
  if [ -z "$line" ]; then
    [ "$E2E_RC" = 0 ] || fail "$mode: $(e2e_rc_text)"
    [ -z "$(e2e_log dvError.txt)" ] || fail "$mode: an error line: $(e2e_log dvError.txt)"
    e2e_no_crash
    continue
  fi
  [ "$E2E_RC" != 0 ] || fail "$mode: a crashed program ended with exit code 0"
  e2e_log dvError.txt | grep -qE "$line" || fail "$mode: no crash line in dvError.txt: $(e2e_log dvError.txt)"
  [ "$(e2e_log dvError.txt | wc -l)" = 1 ] || fail "$mode: more than one error line"
done

# The drill: each kind of recursion with each of its shifts (the filter's
# line, the watchdog's after the filter died halfway, and the watchdog's with
# no handler run all come up among the records; the heap's lock held in most
# heap runs). A run that has not ended after two minutes is frozen: each
# takes about 6 s.
STACK_LINE="($FILTER_LINE 0xC00000FD $ADDRESS|$WATCHDOG_LINE)"
for drill in "record 10" "heap 5"; do
  read -r kind runs <<<"$drill"
  for shift in $(seq 0 $((runs - 1))); do
    run="$kind $shift/$runs"
    E2E_DIR=$BASE_DIR/present-$kind-$shift
    crash_start "$OVERFLOWER" "$kind" "$shift" "$runs"
    e2e_wait_exit 120 || fail "$run: the program did not end (frozen after its main thread died?)"
    note "$run: exit code $E2E_RC; error line: $(e2e_log dvError.txt)"
    e2e_log dvLog.txt | grep -q "Present 40: recursing until the stack runs out" ||
      fail "$run: the shim's 40th Present was not reached: $(e2e_log dvError.txt)"
    [ "$E2E_RC" != 0 ] || fail "$run: the crashed program ended with exit code 0"
    e2e_log dvError.txt | grep -qE "$STACK_LINE" || fail "$run: no crash line in dvError.txt"
    [ "$(e2e_log dvError.txt | wc -l)" = 1 ] || fail "$run: more than one error line"
  done
done

# The null write's report from the debugger, and what a failing test prints.
E2E_DIR=$BASE_DIR/null
grep -q "Unhandled page fault" "$E2E_DIR/stderr.txt" || fail "no fault line on stderr: $(head -20 "$E2E_DIR/stderr.txt")"
report=$(e2e_log crash-backtrace.txt)
grep -q "^Backtrace:" <<<"$report" || fail "no backtrace from the debugger: $(head -20 <<<"$report")"
grep -E "^=>0 " <<<"$report"
grep -qiE "^=>0 .* in crashafterinit" <<<"$report" || fail "the backtrace does not start in the crashing program"
shown=$(e2e_show_crash 2>&1)
grep -q "^Backtrace:" <<<"$shown" || fail "a failing test would not show the backtrace"
note "ok"
