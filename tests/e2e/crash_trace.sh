#!/usr/bin/env bash
# A crash leaves a trace in both places people look: the program's own error
# line in dvError.txt (code, address, module and offset) and the debugger's
# report with the backtrace, which the harness shows on stderr; the crashed
# process ends by itself, with no dialog to wait on.
source "$(dirname "$0")/e2e-lib.bash"

CRASHER=$(dirname "$E2E_EXE")/CrashAfterInit.exe
[ -f "$CRASHER" ] || fail "no crash program at $CRASHER"
(cd "$E2E_DIR" && exec wine "$CRASHER" >"$E2E_DIR/stdout.txt" 2>"$E2E_DIR/stderr.txt") &
E2E_PID=$!
# The debugger reads the symbols of every module first: slow on a busy machine.
e2e_wait_exit 240 || fail "the crashed program did not end"
note "exit code $E2E_RC; error line: $(e2e_log dvError.txt)"
[ "$E2E_RC" != 0 ] || fail "a crashed program ended with exit code 0"
e2e_log dvLog.txt | grep -q "writing through a null pointer" || fail "the program did not get past the core's Init"
e2e_log dvError.txt | grep -qE "^CrashFilter Line: +[0-9]+ - Unhandled exception 0xC0000005 at [0-9A-Fa-f]+ \(CrashAfterInit\.exe\+0x[0-9A-F]+\)$" \
  || fail "no crash line in dvError.txt: $(e2e_log dvError.txt)"
[ "$(e2e_log dvError.txt | wc -l)" = 1 ] || fail "more than one error line"
grep -q "Unhandled page fault" "$E2E_DIR/stderr.txt" || fail "no fault line on stderr: $(head -20 "$E2E_DIR/stderr.txt")"
report=$(e2e_log crash-backtrace.txt)
grep -q "^Backtrace:" <<<"$report" || fail "no backtrace from the debugger: $(head -20 <<<"$report")"
grep -E "^=>0 " <<<"$report"
grep -qiE "^=>0 .* in crashafterinit" <<<"$report" || fail "the backtrace does not start in the crashing program"
# What a failing test prints: the same report.
shown=$(e2e_show_crash 2>&1)
grep -q "^Backtrace:" <<<"$shown" || fail "a failing test would not show the backtrace"
note "ok"
