#!/usr/bin/env bash
# Scene drawing speed: OBJECTS (500) objects of the 20 generated models of
# tools/model_gen.py scene-set (written once into the build folder: each
# model its own mix of OPAQUE, MASK and BLEND materials, textured or not, with
# nearest, linear and mipmapped filters, double-sided and emissive ones; three
# skinned, one morphed and one moved by its nodes, each playing a looping
# clip), on a 25-wide grid in front of one camera, 800x600 windowed without
# vertical sync, in two modes (bench/SceneDraw.cpp):
#   engine    the engine's public API as a user draws a scene:
#             dvCModelManager::Queue for each object of a model without clips,
#             dvCModelInstance Advance then Queue for each object of one with
#             clips (skins on the device, the morphed one on the processor),
#             then one dvCModelManager::DrawQueued for the whole frame
#   baseline  the like-for-like loop: one engine frame's device calls,
#             recorded with every argument through the tests' recording proxy
#             (tests/unit/dvCRecordingDevice.h: states, textures, streams,
#             indices, declarations, shaders and their constants, transforms,
#             materials, lights, draws, and the bytes each lock of the dynamic
#             buffer wrote), made again every frame as a flat list on the real
#             device with copies of the objects they name (bench/BenchReplay.h):
#             no engine code, and nothing copied by hand from the engine's
#             drawing, so it follows whatever the engine draws
# each FRAMES (10) frames per round, in ROUNDS (50) rounds whose first mode
# changes every round: short rounds, because this machine's speed drifts by
# tens of per cent within a minute while other builds run, and the two modes
# of one round see the same machine; many of them, because a round's ratio
# swings widely when another build takes a processor (0.36 to 1.88 in one run), and
# the median's interval narrows only with their number. About two minutes
# here.
# It first shows that the baseline makes the engine's calls: the engine's
# recorded frame and the baseline's own first frame, recorded the same way,
# are written as text (every argument; objects by kind and order of first
# use, each described with a hash of its contents) and compared; and that
# they draw the same picture (the share of pixels that differ, which must be
# 0: calls the proxy cannot see, such as those a D3DX effect makes on the
# device it was made with, would be missing from both lists but show here;
# and the share of the picture the scene covers). Then it prints each mode's median frame
# rate with its spread and processor time per frame, the ratio engine /
# baseline (goal at least 0.95) as the median of the per-round ratios with the
# median's own 95 % interval (order statistics, as bench/animation.sh), which
# decides: goal met when all of it meets the goal, missed when none of it
# does, otherwise not decided (more rounds narrow it; at least 6 are needed);
# the same by processor time per frame; and per frame the draws and the state
# changes by kind (calls made, and how many of them set the value already
# set), from the recorded list.
# Then the same for 500 copies of one textured box (BoxTextured of
# assimp-testmodels), without and with multisampling (4 samples per pixel),
# where the baseline replays the engine's frame drawn one call per object
# (dvCModelManager::DrawOneByOne) while the engine draws the copies as
# instanced draws: the engine / baseline ratio there has the goal 1.65, with
# both modes' draws per frame and the timed engine frame's picture against
# the baseline's.
# Multisampling is stated for every case; the scene set draws without.
# The lists, pictures (engine.ppm, baseline.ppm) and the program's output stay
# in a folder per case in the scratch folder it names.
# Frame rates under Xvfb (Mesa's software rasteriser) say nothing about a real
# display: only the ratios of the same run mean something.
# Usage: bash bench/scene_draw.sh [ROUNDS [FRAMES [OBJECTS]]]
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"
dv_fixed_layout "$@"   # every Wine process with one address layout (lib.sh)

rounds=${1:-50}
frames=${2:-10}
objects=${3:-500}
goal=0.95
dv_install_packages || exit 1
DV_BUILD_TESTS=OFF dv_build x86_64 SceneDraw || exit 1
exe=$DV_BUILD/x86_64/bin/SceneDraw.exe

# The models are made once per generator version.
gen=$DV_ROOT/tools/model_gen.py
models=$DV_BUILD/x86_64/bench-models/scene
if [ ! -s "$models/models.txt" ] || [ "$gen" -nt "$models/models.txt" ]; then
  rm -rf "$models" && mkdir -p "$models"
  echo "== writing the scene set into $models"
  python3 "$gen" scene-set "$models" >"$models/models.tmp" &&
    mv "$models/models.tmp" "$models/models.txt" || exit 1
fi

trap 'dv_stop_env' EXIT
trap 'exit 130' INT TERM
# What a desktop user sees: no 2 s wait for an absent window manager.
DV_WINE_UNMANAGED=1 dv_start_env || exit 1
dir=$(mktemp -d "$DV_BUILD/x86_64/bench.XXXXXX") && cd "$dir" || exit 1
files=$(awk '{print $1}' "$models/models.txt")
# Mesa's software rasteriser renders in the calling thread, as in
# bench/frame_loop.sh: its worker threads would contend for the 2 cores.
export LP_NUM_THREADS=${LP_NUM_THREADS:-0}
multisampling() { [ "$1" = none ] && echo "no multisampling" || echo "multisampling $1 samples per pixel"; }

# measure NAME MULTISAMPLE OBJECTS GOAL GOAL_FOR FILE...: one run of SceneDraw
# in a folder of its own under the scratch folder (MULTISAMPLE 0: none), its
# figures printed; GOAL_FOR is said after the goal (for whom it is set). The
# FILEs are copied there; the .gltf, .glb and .x ones are the models.
measure() {
  local name=$1 multisample=$2 count=$3 goal=$4 goal_for=$5
  shift 5
  mkdir -p "$dir/$name" && cd "$dir/$name" || exit 1
  local f names=()
  for f in "$@"; do
    cp "$f" . || exit 1
    case $f in *.gltf | *.glb | *.x) names+=("${f##*/}") ;; esac  # a model; else what one reads
  done
  load_before=$(cut -d' ' -f1-3 /proc/loadavg)
  # shellcheck disable=SC2086  # no flag, or the one flag
  wine "$exe" --multisample "$multisample" $baseline_flag "$count" "$frames" "$rounds" "${names[@]}" >output.txt 2>errors.txt
  status=$?
  load_after=$(cut -d' ' -f1-3 /proc/loadavg)
  out=$(tr -d '\r' <output.txt)
  if [ $status -ne 0 ]; then
    echo "$out"; tr -d '\r' <errors.txt
    echo "SceneDraw failed; its log:"; tr -d '\r' <dvError.txt 2>/dev/null
    exit 1
  fi
  value() { awk -v k="$1" '$1 == k {print $2}' <<<"$out"; }
  printf '  %s objects on a %s grid (%s of them instances of the animated models), 800x600 windowed, no vsync, %s\n' \
    "$(value objects)" "$(value grid)" "$(value instances)" "$(multisampling "$(value multisample)")"
  echo "$rounds rounds of $frames frames per mode, each mode first in turn, after one warm-up frame each;"
  echo "  load average $load_before before, $load_after after (/proc/loadavg, $(nproc) cores), LP_NUM_THREADS=$LP_NUM_THREADS"
  echo "  device: Mesa's software rasteriser under Wine (vertex shader $(value vertex_shader)); files kept in $dir"

  # The baseline must make the engine's calls, or the ratio means nothing.
  echo "device calls of one frame (recording proxy), engine against baseline:"
  if [ -s engine.calls ] && cmp -s engine.calls baseline.calls; then
    printf '  identical: %d calls naming %d objects (every argument, locked bytes and object contents compared)\n' \
      "$(grep -vc '^object ' engine.calls)" "$(grep -c '^object ' engine.calls)"
  else
    echo "  the calls differ (engine <, baseline >):"
    diff engine.calls baseline.calls | head -20
  fi
  awk -v c="$(value engine_coverage)" -v d="$(value picture_difference)" 'BEGIN {
    printf "  pictures of the recorded frames: the scene covers %.1f %% of the engine'"'"'s; %.4f %% of the pixels differ\n", 100 * c, 100 * d
    if (c < 0.01) print "  warning: the engine drew next to nothing: the figures mean little"
    if (d > 0) print "  warning: the pictures differ: the baseline does not draw what the engine drew (calls the proxy did not see?)" }'
  if [ -n "$baseline_flag" ]; then
    echo "  the baseline replays the engine's frame drawn one mesh a call (DrawOneByOne); the timed engine frames draw like meshes together:"
  fi
  awk -v e="$(value engine_draws)" -v b="$(value baseline_draws)" -v d="$(value timed_picture_difference)" 'BEGIN {
    printf "  draws per frame as timed: engine %d, baseline %d; the timed engine frame differs from the baseline'"'"'s picture in %.4f %% of the pixels\n", e, b, 100 * d
    if (d > 0) print "  warning: the timed engine frame does not draw the baseline'"'"'s picture" }'

  awk -v goal="$goal" -v goal_for="$goal_for" '
    function median(a, n,   i, j, t, b) {
      for (i = 1; i <= n; i++) b[i] = a[i]
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (b[j] < b[i]) { t = b[i]; b[i] = b[j]; b[j] = t }
      return n % 2 ? b[(n + 1) / 2] : (b[n / 2] + b[n / 2 + 1]) / 2
    }
    function spread(a, n, format,   i, lo, hi) {
      lo = hi = a[1]
      for (i = 2; i <= n; i++) { if (a[i] < lo) lo = a[i]; if (a[i] > hi) hi = a[i] }
      return sprintf(format " .. " format, lo, hi)
    }
    # interval(a, n): sets lo and hi to the interval of the median, of at least 95 %
    # confidence: order statistics r and n + 1 - r for the largest r the
    # binomial distribution allows; returns 0 with too few values.
    function interval(a, n,   i, j, t, b, c, term, r) {
      for (i = 1; i <= n; i++) b[i] = a[i]
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (b[j] < b[i]) { t = b[i]; b[i] = b[j]; b[j] = t }
      c = 0; term = 0.5 ^ n; r = 0
      for (j = 0; j < n; j++) { c += term; if (c > 0.025) break; r = j + 1; term = term * (n - j) / (j + 1) }
      if (!r) return 0
      lo = b[r]; hi = b[n + 1 - r]
      return 1
    }
    function judge(name, ofMedians, goal,   r, verdict) {
      r = median(a, n)
      lo = hi = ""
      if (!interval(a, n)) verdict = "not decided (too few rounds for the interval)"
      else if (lo >= goal) verdict = "goal met"
      else if (hi < goal) verdict = "goal missed"
      else verdict = "not decided (the interval holds the goal)"
      printf "ratio %s: median of the rounds %.3f (spread %s", name, r, spread(a, n, "%.3f")
      if (lo != "") printf "; 95 %% interval %.3f .. %.3f", lo, hi
      printf "; of the medians %.3f); goal at least %s%s: %s\n", ofMedians, goal, goal_for, verdict
    }
    function row(key,   i) { for (i = 1; i <= n; i++) a[i] = t[key, i] }
    function ratio(x, y,   i) { for (i = 1; i <= n; i++) a[i] = t[x, i] / t[y, i] }
    $1 ~ /_(fps|cpu_ms)$/ { n = NF - 1; for (i = 2; i <= NF; i++) t[$1, i - 1] = $i }
    END {
      label["engine"] = "engine  "; label["baseline"] = "baseline"
      split("engine baseline", modes, " ")
      for (k = 1; k <= 2; k++) {
        row(modes[k] "_fps"); m[modes[k]] = median(a, n)
        printf "%s median %.3f frames/s, spread %s;", label[modes[k]], m[modes[k]], spread(a, n, "%.3f")
        row(modes[k] "_cpu_ms")
        printf " processor time %.1f ms per frame (%s)\n", median(a, n), spread(a, n, "%.1f")
      }
      ratio("engine_fps", "baseline_fps"); judge("engine / baseline frame rate", m["engine"] / m["baseline"], goal)
      ratio("baseline_cpu_ms", "engine_cpu_ms")
      printf "  by processor time per frame (baseline / engine, above 1 favours the engine): median %.3f (spread %s)\n",
        median(a, n), spread(a, n, "%.3f")
    }' <<<"$out"

  # Per frame, from the recorded list (the same for both modes when identical).
  # A call "sets the value already set" when its slot (the state, stage,
  # sampler, stream, register...) holds that value already: the list is read
  # twice and the second reading counts, as every frame follows another.
  echo "per frame (the recorded engine frame):"
  grep -v '^object ' engine.calls >frame.calls
  awk '
    BEGIN {
      kind["DrawIndexedPrimitive"] = kind["DrawPrimitive"] = kind["DrawPrimitiveUP"] = kind["DrawIndexedPrimitiveUP"] = "draws"
      kind["SetRenderState"] = "render states"; slots["SetRenderState"] = 1
      kind["SetSamplerState"] = "sampler states"; slots["SetSamplerState"] = 2
      kind["SetTextureStageState"] = "texture-stage states"; slots["SetTextureStageState"] = 2
      kind["SetTexture"] = "textures"; slots["SetTexture"] = 1
      kind["SetVertexShader"] = "vertex shaders"; kind["SetPixelShader"] = "pixel shaders"
      kind["SetVertexDeclaration"] = kind["SetFVF"] = "declarations and FVFs"
      kind["SetStreamSource"] = "stream sources"; slots["SetStreamSource"] = 1
      kind["SetIndices"] = "index buffers"
      kind["SetTransform"] = "transforms"; slots["SetTransform"] = 1
      kind["SetMaterial"] = "materials"
      kind["SetLight"] = kind["LightEnable"] = "lights (SetLight, LightEnable)"
      slots["SetLight"] = slots["LightEnable"] = 1
      split("F I B", types, " ")
      for (i = 1; i <= 3; i++) {
        kind["SetVertexShaderConstant" types[i]] = kind["SetPixelShaderConstant" types[i]] = "shader constants"
        slots["SetVertexShaderConstant" types[i]] = slots["SetPixelShaderConstant" types[i]] = 1
      }
      kind["VertexBuffer.Lock"] = kind["IndexBuffer.Lock"] = "buffer locks"
      n = split("draws|render states|sampler states|texture-stage states|textures|vertex shaders|pixel shaders|" \
                "declarations and FVFs|stream sources|index buffers|shader constants|transforms|materials|" \
                "lights (SetLight, LightEnable)|buffer locks", order, "|")
    }
    {
      name = $1
      key = name; for (i = 2; i <= 1 + slots[name]; i++) key = key " " $i
      value = ""; for (i = 2 + slots[name]; i <= NF; i++) value = value " " $i
      same = (key in state) && state[key] == value
      state[key] = value
    }
    NR != FNR && /\.Unlock / { locked += $(NF - 1) }
    NR != FNR {
      if (!(name in kind)) { if (name !~ /\.Unlock$/) other[name]++; next }
      k = kind[name]; calls[k]++
      if (same && name ~ /^Set/) repeated[k]++
      if (name == "DrawIndexedPrimitive") primitives += $7
      else if (name == "DrawPrimitive") primitives += $4
      else if (name == "DrawPrimitiveUP") primitives += $3
      else if (name == "DrawIndexedPrimitiveUP") primitives += $5
      if (k == "shader constants") registers += $3
    }
    END {
      for (i = 1; i <= n; i++) {
        k = order[i]; extra = ""
        if (k == "draws") extra = sprintf(" (%d primitives)", primitives)
        else if (k == "buffer locks") extra = sprintf(" (%d bytes written)", locked)
        else {
          if (k == "shader constants") extra = sprintf(" calls (%d registers)", registers)
          extra = extra sprintf(", %d setting the value already set", repeated[k])
        }
        printf "  %-31s %6d%s\n", k, calls[k], extra
      }
      line = ""; for (x in other) line = line sprintf(", %s %d", x, other[x])
      printf "  %-31s %s\n", "other calls", substr(line, 3)
    }' frame.calls frame.calls
}

echo "== the scene set, $(multisampling none)"

awk '{ n++; t += $2; if ($3 != "static") a[$3]++
       m = split($4, kinds, ","); for (i = 1; i <= m; i++) { k[kinds[i]]++; p++ } }
  END { printf "scene: %d models (%d triangles in all; animated: %d skinned, %d morphed, %d moved by nodes), %d primitives:",
          n, t, a["skinned"], a["morphed"], a["node-animated"], p
        split("opaque opaque+textured mask mask+textured blend blend+textured", order, " ")
        for (i = 1; i <= 6; i++) printf "%s %s %d", (i > 1 ? "," : ""), order[i], k[order[i]]
        printf "\n" }' "$models/models.txt" | sed 's/+/ /g'
# shellcheck disable=SC2086  # one argument per model file
baseline_flag=
measure scene-set 0 "$objects" "$goal" "" $(for f in $files; do echo "$models/$f"; done)

# 500 copies of one textured box (assimp-testmodels' BoxTextured: one mesh,
# one material with a texture): what a frame of many like props costs. The
# baseline replays the engine's frame drawn with one call per object
# (dvCModelManager::DrawOneByOne: what the engine did before it drew like
# meshes together, and what a user's peer engine does); the engine's timed
# frames draw the boxes as instanced draws. The goal is the margin measured
# for such a peer on this machine. Both without and with multisampling (4
# samples per pixel).
box=/usr/share/assimp/models/glTF2/BoxTextured-glTF
for multisample in 0 4; do
  echo
  echo "== 500 copies of BoxTextured, $(multisampling "$( [ $multisample = 0 ] && echo none || echo $multisample)")"
  baseline_flag=--baseline-one-by-one
  measure "boxes-$multisample" "$multisample" 500 1.65 " (like objects drawn together against one call each)" \
    "$box/BoxTextured.gltf" "$box/BoxTextured0.bin" "$box/CesiumLogoFlat.png"
done
