#!/usr/bin/env bash
# Start-up: the layered "Splash" window shows for about two seconds before any
# engine member starts, and is gone before the main window appears; then the
# CPU information is logged with its labels and names this machine's vendor.
source "$(dirname "$0")/e2e-lib.bash"

e2e_settings "FullScreen 0" "Width 640" "Height 480"
start=$(date +%s%N)
e2e_start
elapsed_ms() { echo $((($(date +%s%N) - start) / 1000000)); }

splash_first= splash_last= main_at= logged_during_splash=
while [ "$(elapsed_ms)" -lt 60000 ]; do
  # One xdotool call per look: the titles of this program's visible windows.
  names=$(xdotool search --onlyvisible --pid "$E2E_PID" --name . getwindowname %@ 2>/dev/null)
  t=$(elapsed_ms)
  if grep -qx 'Splash' <<<"$names"; then
    if [ -z "$splash_first" ]; then
      splash_first=$t
      grep -qs 'dvCCPUInfo' "$E2E_DIR/dvLog.txt" && logged_during_splash=1
    fi
    splash_last=$t
  fi
  if grep -qx "$E2E_CAPTION" <<<"$names"; then
    main_at=$t
    grep -qx 'Splash' <<<"$names" && fail "the splash is still shown beside the main window"
    break
  fi
  kill -0 "$E2E_PID" 2>/dev/null || fail "the program ended during start-up"
  sleep 0.05
done
note "splash seen from ${splash_first:-never} to ${splash_last:-never} ms, main window at ${main_at:-never} ms"
[ -n "$splash_first" ] || fail "no window titled Splash appeared"
[ -n "$main_at" ] || fail "no main window"
[ -z "$logged_during_splash" ] || fail "the CPU information started while the splash was shown"
# Fade in, hold and fade out take 2 s; allow for the polling interval.
[ $((splash_last - splash_first)) -ge 1500 ] || fail "splash shown for only $((splash_last - splash_first)) ms"
[ "$main_at" -ge 2000 ] || fail "start-up took only $main_at ms"

e2e_wait_log dvLog.txt "CPU has 3DNow2:" 20 || fail "no CPU lines in dvLog.txt"
labels=$(e2e_log dvLog.txt | grep '^CPU ' | sed 's/^\(CPU [^:]*: *\).*/\1|/')
expected="CPU Manufacturer:       |
CPU Name:               |
CPU Speed:              |
CPU Number of Cores:    |
CPU L1 Cache Size:      |
CPU L2 Cache Size:      |
CPU L3 Cache Size:      |
CPU has FPU:            |
CPU has HyperThreading: |
CPU has MMX:            |
CPU has AmdMMX:         |
CPU has SSE:            |
CPU has SSE2:           |
CPU has SSE3:           |
CPU has SSSE3:          |
CPU has SSE4Rev1:       |
CPU has SSE4Rev2:       |
CPU has SSE4RevA:       |
CPU has SSE5:           |
CPU has 3DNow:          |
CPU has 3DNow2:         |"
[ "$labels" = "$expected" ] || fail "CPU lines differ from the expected labels: $labels"
vendor=$(awk -F': ' '/^vendor_id/ {print $2; exit}' /proc/cpuinfo)
logged=$(e2e_log dvLog.txt | sed -n 's/^CPU Manufacturer: *//p')
note "vendor logged '$logged', /proc/cpuinfo '$vendor'"
[ "$logged" = "$vendor" ] || fail "CPU Manufacturer is '$logged', the machine's vendor is '$vendor'"
e2e_log dvLog.txt | grep -q '^CPU Speed: *[1-9][0-9]*MHz$' || fail "no plausible CPU speed"
note "ok"
