#!/usr/bin/env bash
# A size the device cannot be made at (full screen at width 0) ends the
# program cleanly: an error line, exit code 0, no frame loop.
source "$(dirname "$0")/e2e-lib.bash"

e2e_settings "Width 0"
e2e_start
e2e_wait_exit 60 || fail "program did not end"
[ "$E2E_RC" = 0 ] || fail "exit code $E2E_RC"
note "errors: $(e2e_log dvError.txt)"
e2e_log dvError.txt | grep -q "Failed to create the Direct3D device" || fail "no error line"
e2e_log dvLog.txt | grep -q "Shutting down dvCD3D" || fail "did not shut down"
note "ok"
