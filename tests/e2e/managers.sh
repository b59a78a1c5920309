#!/usr/bin/env bash
# The resource managers over a whole run: started in the core's order, shut
# down in the exact reverse, with nothing left behind to report.
source "$(dirname "$0")/e2e-lib.bash"

managers="dvCShaderManager dvCTextureManager dvCLightManager dvCWorldManager dvCModelManager dvCAnimationManager"

e2e_settings "FullScreen 0" "Width 640" "Height 480"
e2e_start
w=$(e2e_window 60) || fail "no window appeared"
e2e_ready || fail "start-up did not end"
e2e_focus "$w"
xdotool keydown alt key F4 keyup alt
e2e_wait_exit 15 || fail "program did not end after Alt+F4"
[ "$E2E_RC" = 0 ] || fail "exit code $E2E_RC"

pick() { grep -oE "^$1 dvC(Shader|Texture|Light|World|Model|Animation)Manager$" | sed "s/^$1 //"; }
init=$(e2e_log dvLog.txt | pick Initializing | tr '\n' ' ' | sed 's/ $//')
down=$(e2e_log dvLog.txt | pick "Shutting down" | tac | tr '\n' ' ' | sed 's/ $//')
note "initialised: $init"
[ "$init" = "$managers" ] || fail "managers initialised as: $init"
[ "$down" = "$managers" ] || fail "managers not shut down in reverse: $down"
# Nothing was created, so nothing may be reported or left in the containers.
if e2e_log dvError.txt | grep -E "Found not destroyed|Can't free linked array"; then
  fail "resources left at shut-down"
fi
note "ok"
