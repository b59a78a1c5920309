#!/usr/bin/env bash
# The CTest test outside_renderer_oracle (label models): an outside renderer,
# three.js's glTF loader and WebGL renderer in Chromium (headless, WebGL 2
# on SwiftShader, driven by playwright-core; tests/oracle/outside_renderer.js
# says how), draws the glTF files of the model viewer's reference fixtures
# (tests/e2e/model_reference.sh: real assimp-testmodels files, posed
# characters, generated material files) from the camera and at the size the
# viewer's --shot gets, and tools/outside_compare.py lays each pair over the
# other:
#   - outlines: intersection over union at least 0.99, in every mode;
#   - colours on the pixels both cover: within the mode's tolerance (MODES).
# Alone: ctest --test-dir build/x86_64 -R outside_renderer, or bash this
# script with the program's path, under scripts/test.sh's Wine and display.
#   - nodejs and npm come from Debian, and so does Chromium (scripts/lib.sh
#     installs them; the browser is the one on PATH, never a download);
#   - three and playwright-core, pinned, are installed once into
#     build/node/renderer/ (a folder of their own beside the validator's, so
#     that the two tests never run npm in one folder at once).
# The .x fixtures of the set (the assimp cubes, the generated signpost) are
# not drawn: three.js reads no .x; the generated grid is drawn from the
# glTF twin that tools/model_gen.py writes with it.
set -uo pipefail
source "$(dirname "$0")/../e2e/e2e-lib.bash"
source "$(dirname "$0")/../../scripts/lib.sh"

THREE_VERSION=0.187.0
PLAYWRIGHT_VERSION=1.66.1
NODE_DIR=$DV_BUILD/node/renderer

# MODE | three.js colour | three.js light | the viewer's options | mean | far % | cases | lit level | lit IoU
# The tolerance of the colours: at most MEAN levels (of 255) of mean
# difference per channel over the shared pixels, at most FAR % of them more
# than 24 levels apart. Both sides draw as glTF means ("gltf": base colour
# and emissive textures decoded from sRGB, linear light, the picture encoded
# to sRGB, blending in linear light). Measured here (docs/proof.md, "Colours
# as glTF means them"): lit pictures differ by a mean of 0 to 10.1 levels
# per case, 0 to 9.2 % of the shared pixels more than 24 apart (highlights:
# the engine's normalised Blinn-Phong against three.js's GGX; surfaces and
# BoxTextured the most), and the lit tolerance holds those with a little
# room. Unlit pictures (the viewer's --unlit: base colour alone) are held to
# a mean of 4 levels and 2 % of the shared pixels more than 24 apart.
# The lights mode draws the light cases (a floor lit by its file's point and
# spot lights alone: the viewer's --file-lights, three.js's "file" light with
# the extension's recommended falloffs) and holds, besides the colours, the
# lit areas (shared pixels brighter than LIT LEVEL in any channel) to an
# intersection over union of at least LIT IOU. Measured here in stored
# values (docs/proof.md, "Lights against the outside renderer"): a mean of
# 0.28 to 0.34 levels, no shared pixel more than 7 apart, lit areas 0.973 to
# 0.979 alike (the engine's a little larger: it lights per vertex, and
# between two vertices a straight line lies above the falloff's curve); the
# floor drawn outside mirrored, its lights with it, gives a mean of 17.7
# levels and 0.22.
MODES=(
  "lit-gltf|gltf|lit||12|10|model_cases"
  "unlit-gltf|gltf|unlit|--unlit|4|2|model_cases"
  "lights-gltf|gltf|file|--file-lights|2|1|light_cases|40|0.95"
)
# MODE-CASE | mean | far %: a case held to a looser tolerance than its
# mode's, and why. Measured here: the unlit BoxTextured (a 211 x 211 logo
# whose sampler is NEAREST_MIPMAP_LINEAR) shows the logo's edges about a
# pixel apart from three.js's, mean 6.4 levels and 10.8 % of the shared
# pixels more than 24 apart. The cause is in the mip levels: with the mip
# filter off on both sides it agrees (mean 0.05, 0.10 %); keeping the
# picture at 211 x 211 rather than D3DX's 256 x 256 makes it no better (7.7,
# 12.0 %), nor D3DX's triangle filter for the levels. Every other case
# meets the unlit tolerance.
EXCEPTIONS=(
  "unlit-gltf-BoxTextured|8|14"
)

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  dv_install_packages nodejs npm || fail "nodejs and npm are needed"
fi
chromium_exe=$(command -v chromium) || { dv_install_packages chromium && chromium_exe=$(command -v chromium); } ||
  fail "Debian's chromium is needed"
installed() {
  grep -q "\"version\": *\"$2\"" "$NODE_DIR/node_modules/$1/package.json" 2>/dev/null
}
if ! installed three "$THREE_VERSION" || ! installed playwright-core "$PLAYWRIGHT_VERSION"; then
  note "installing three@$THREE_VERSION and playwright-core@$PLAYWRIGHT_VERSION into $NODE_DIR"
  mkdir -p "$NODE_DIR"
  # No browser download: playwright-core has none of its own to fetch, and
  # the one it drives is given by path.
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm install --prefix "$NODE_DIR" --no-audit --no-fund --save-exact \
    "three@$THREE_VERSION" "playwright-core@$PLAYWRIGHT_VERSION" >"$NODE_DIR/npm-install.log" 2>&1 ||
    { cat "$NODE_DIR/npm-install.log"; fail "npm could not install the renderer"; }
fi

e2e_use_model_viewer
root=$(cd "$(dirname "$0")/../.." && pwd)
tools=$root/tools
gltf=/usr/share/assimp/models/glTF2
for kind in materials surfaces anim-skin anim-node anim-morph anim-instance anim-clips anim-character cube; do
  python3 "$tools/model_gen.py" "$kind" "$E2E_DIR/$kind.glb" >/dev/null || fail "could not write $kind.glb"
done
python3 "$tools/model_gen.py" grid "$E2E_DIR/grid.glb" "$E2E_DIR/grid.x" 800 >/dev/null ||
  fail "could not write grid.glb"
python3 "$tools/model_gen.py" lit-floor "$E2E_DIR/lit-floor.glb" >/dev/null || fail "could not write lit-floor.glb"

# NAME | FILE | --camera (none: the viewer's own framing) | --clip N --time S
# The cameras are e2e_model_reference's (one nudged off a tie).
model_cases=(
  "BoxTextured|$gltf/BoxTextured-glTF/BoxTextured.gltf|1.5,1.2,2.5,0,0,0,40|"
  "boxTexcoords|$gltf/BoxTexcoords-glTF/boxTexcoords.gltf|-3,2,4,0.2,0,0,45|"
  "2CylinderEngine|$gltf/2CylinderEngine-glTF-Binary/2CylinderEngine.glb|500,300,700,0,-40,0,50|"
  "TextureTransformTest|$gltf/textureTransform/TextureTransformTest.gltf||"
  "simple_skin|$gltf/simple_skin/simple_skin.gltf|0.4,1,3,-0.25,0.75,0,50|0 1.0"
  "grid|$E2E_DIR/grid.glb|0,2,-3,0,0,0,45|"
  "cube|$E2E_DIR/cube.glb|1.5,1.2,2.5,0,0,0,40|"
  # Nudged from e2e_model_reference's 0.07,-0.4,4.5,0.07,-0.4,0: at this size
  # that camera puts two squares' edges on pixel centres (a tie).
  "materials|$E2E_DIR/materials.glb|0.0713,-0.4031,4.5,0.0713,-0.4031,0,45|"
  "surfaces|$E2E_DIR/surfaces.glb|0,3,3.2,0,0,0.2,70|"
  "anim-skin|$E2E_DIR/anim-skin.glb|1.5,3,4,0.7,2.2,0,40|0 0.7"
  "anim-node|$E2E_DIR/anim-node.glb|2,0.5,2.5,0.5,-0.85,-0.25,40|0 0.35"
  "anim-morph|$E2E_DIR/anim-morph.glb|1.5,1.5,4,1.25,0.5,0.3,45|0 1.5"
  "anim-instance|$E2E_DIR/anim-instance.glb|6,5,6,1.2,2.1,-1.9,45|0 0.8"
  "anim-clips|$E2E_DIR/anim-clips.glb|0.3,0.5,3,0.3,0.5,0,45|0 0.5"
  "anim-character|$E2E_DIR/anim-character.glb|0.3,1.2,3.4,0,0.95,0,40|0 0.5"
)
# The floor seen from above and in front, every light's pool in view; and
# from low down, where the spot's tilted cone lies long on the floor.
light_cases=(
  "lit-floor|$E2E_DIR/lit-floor.glb|0,7,6,0,0,-0.5,60|"
  "lit-floor-low|$E2E_DIR/lit-floor.glb|-1,1.6,6.5,1.5,0,-1,55|"
)
size=320x240
width=${size%x*} height=${size#*x}

# The engine's pictures, every mode's from one start of the viewer; the
# outside renderer's, every mode's from one start of the browser.
shots=() jobs=()
for m in "${MODES[@]}"; do
  IFS='|' read -r mode colour light viewer_options _ _ list _ <<<"$m"
  declare -n cases=$list
  for c in "${cases[@]}"; do
    IFS='|' read -r name file camera pose <<<"$c"
    read -r clip seconds <<<"$pose"
    args=(--shot "$file" "$mode-$name.png" --size "$size")
    [ -n "$camera" ] && args+=(--camera "$camera")
    [ -n "$pose" ] && args+=(--clip "$clip" --time "$seconds")
    # shellcheck disable=SC2206 # the mode's options split on spaces
    [ -n "$viewer_options" ] && args+=($viewer_options)
    shots+=("${args[@]}")
    jobs+=("$(printf '{"name": "%s", "file": "%s", "out": "%s", "width": %d, "height": %d, "camera": %s, "clip": %d, "time": %s, "colour": "%s", "light": "%s"}' \
      "$mode-$name" "$file" "$E2E_DIR/$mode-$name-outside.png" "$width" "$height" \
      "$([ -n "$camera" ] && echo "[$camera]" || echo null)" "${clip:--1}" "${seconds:-0}" "$colour" "$light")")
  done
done
# The checks of the check: the engine's motor, drawn outside mirrored in X,
# must not pass for the engine's picture; nor must the lit floor drawn
# outside mirrored in X (its lights with it) pass for the engine's.
IFS='|' read -r mode colour light _ <<<"${MODES[0]}"
jobs+=("$(printf '{"name": "mirrored", "file": "%s", "out": "%s", "width": %d, "height": %d, "camera": [500,300,700,0,-40,0,50], "clip": -1, "time": 0, "colour": "%s", "light": "%s", "mirror": true}' \
  "$gltf/2CylinderEngine-glTF-Binary/2CylinderEngine.glb" "$E2E_DIR/mirrored-outside.png" "$width" "$height" "$colour" "$light")")
IFS='|' read -r _ colour light _ <<<"${MODES[2]}"
jobs+=("$(printf '{"name": "mirrored-lights", "file": "%s", "out": "%s", "width": %d, "height": %d, "camera": [0,7,6,0,0,-0.5,60], "clip": -1, "time": 0, "colour": "%s", "light": "%s", "mirror": true}' \
  "$E2E_DIR/lit-floor.glb" "$E2E_DIR/mirrored-lights-outside.png" "$width" "$height" "$colour" "$light")")
{ echo "["; (IFS=$'\n'; echo "${jobs[*]}") | sed '$!s/$/,/'; echo "]"; } >"$E2E_DIR/jobs.json"

e2e_shots "${shots[@]}"
mkdir -p "$E2E_DIR/profile"
node "$root/tests/oracle/outside_renderer.js" --node "$NODE_DIR" --chromium "$chromium_exe" \
  --jobs "$E2E_DIR/jobs.json" --profile "$E2E_DIR/profile" >"$E2E_DIR/renderer.txt" 2>&1
renderer_rc=$?
cat "$E2E_DIR/renderer.txt"
[ $renderer_rc = 0 ] || fail "the outside renderer did not draw every picture (exit code $renderer_rc)"

failed=() total=0
for m in "${MODES[@]}"; do
  IFS='|' read -r mode _ _ _ mean far list lit_level lit_iou <<<"$m"
  declare -n cases=$list
  lit=()
  [ -n "$lit_level" ] && lit=(--lit-level "$lit_level" --min-lit-iou "$lit_iou")
  for c in "${cases[@]}"; do
    total=$((total + 1))
    name=${c%%|*}
    case_mean=$mean case_far=$far
    for x in "${EXCEPTIONS[@]}"; do
      [[ ${x%%|*} == "$mode-$name" ]] && IFS='|' read -r _ case_mean case_far <<<"$x"
    done
    if result=$(python3 "$tools/outside_compare.py" "$E2E_DIR/$mode-$name.png" "$E2E_DIR/$mode-$name-outside.png" \
                  --min-iou 0.99 --mean "$case_mean" --far-percent "$case_far" "${lit[@]}" \
                  --diff "$E2E_DIR/$mode-$name-diff.png"); then
      note "$mode $name: $result"
    else
      failed+=("$mode-$name")
      echo "$mode $name DIFFERS: $result" >&2
      echo "  engine:  $E2E_DIR/$mode-$name.png" >&2
      echo "  outside: $E2E_DIR/$mode-$name-outside.png" >&2
      echo "  both (grey, brighter where colours differ; engine only red, outside only blue): $E2E_DIR/$mode-$name-diff.png" >&2
    fi
  done
done
mode=${MODES[0]%%|*}
if result=$(python3 "$tools/outside_compare.py" "$E2E_DIR/$mode-2CylinderEngine.png" "$E2E_DIR/mirrored-outside.png" \
              --min-iou 0.99); then
  fail "the motor drawn mirrored passes for the engine's picture: $result"
fi
note "the motor drawn mirrored outside, against the engine's picture (must differ): $result"
IFS='|' read -r mode _ _ _ mean far _ lit_level lit_iou <<<"${MODES[2]}"
if result=$(python3 "$tools/outside_compare.py" "$E2E_DIR/$mode-lit-floor.png" "$E2E_DIR/mirrored-lights-outside.png" \
              --min-iou 0.99 --mean "$mean" --far-percent "$far" --lit-level "$lit_level" --min-lit-iou "$lit_iou"); then
  fail "the lit floor drawn mirrored passes for the engine's picture: $result"
fi
note "the lit floor drawn mirrored outside, against the engine's picture (must differ): $result"
[ ${#failed[@]} = 0 ] || fail "${#failed[@]} of $total pictures differ: ${failed[*]}"
note "ok: $total pictures agree with the outside renderer's"
