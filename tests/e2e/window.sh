#!/usr/bin/env bash
# The main window: windowed 800x600 centred with its caption; Alt+F4 ends the
# program cleanly. Every engine member and plug-in starts in the program's
# fixed order (the core's members, the window, then the plug-ins) and shuts
# down in the exact reverse.
source "$(dirname "$0")/e2e-lib.bash"

e2e_settings "FullScreen 0" "Width 800" "Height 600"
e2e_start
w=$(e2e_window 60) || fail "no window appeared"
e2e_wait_geometry "$w" "* * 800 600" || fail "client area is not 800x600: $(e2e_geometry "$w")"
read -r x y cw ch < <(e2e_geometry "$w")
note "client area at $x,$y size ${cw}x$ch"
# Centred: the outer frame is centred, so the client area sits a little below
# and right of the exact centre; allow the frame's size.
cx=$((x + cw / 2)); cy=$((y + ch / 2))
[ $((cx - 640)) -ge -10 ] && [ $((cx - 640)) -le 10 ] || fail "not centred horizontally ($cx)"
[ $((cy - 512)) -ge -40 ] && [ $((cy - 512)) -le 40 ] || fail "not centred vertically ($cy)"

e2e_ready || fail "start-up did not end"
e2e_focus "$w"
xdotool keydown alt key F4 keyup alt
e2e_wait_exit 15 || fail "program did not end after Alt+F4"
[ "$E2E_RC" = 0 ] || fail "exit code $E2E_RC"

order="dvCCPUInfo dvCD3D dvCFileSystem
  dvCCameraManager dvCShaderManager dvCTextureManager dvCLightManager
  dvCWorldManager dvCModelManager dvCAnimationManager
  dvCPluginWindow
  dvCPluginConsole dvCPluginDebug dvCPluginFontManager dvCPluginInput
  dvCPluginProfiler dvCPluginQuadManager dvCPluginSoundManager
  dvCPluginSpriteManager dvCPluginTimer dvCPluginUVAnimation dvCPluginVideo"
order=$(echo $order)
init=$(echo $(e2e_log dvLog.txt | sed -n 's/^Initializing //p'))
down=$(echo $(e2e_log dvLog.txt | sed -n 's/^Shutting down //p' | tac))
note "initialised: $init"
[ "$init" = "$order" ] || fail "start-up order: $init"
[ "$down" = "$order" ] || fail "shut-down order is not the reverse of start-up: $down"
[ ! -s "$E2E_DIR/dvError.txt" ] || fail "errors logged: $(e2e_log dvError.txt)"
note "ok"
