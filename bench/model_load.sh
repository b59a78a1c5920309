#!/usr/bin/env bash
# Model loading speed: dvCModelManager::Load of a generated .glb of about one
# million triangles with two 256x256 textures (tools/model_gen.py, written
# once into the build folder), against
#   the floor for the same bytes: the file read whole, and vertex and index
#   buffers of the model's sizes made and filled with memcpy (goal: Load at
#   most 1.5 times the floor); also that floor with the file mapped instead
#   of read, as Load takes a file from disk, and
#   D3DX's own .x loader, D3DXLoadMeshFromXA, on the same geometry written as
#   binary .x (goal: Load faster than D3DX),
# in ROUNDS alternating rounds under Wine on a private virtual display
# (bench/ModelLoad.cpp). Prints each way's median with its spread, and the
# ratios of the medians with the spread of the per-round ratios; also the two
# textures made alone (which the floor leaves out and Load cannot) and Load
# against the floor plus them.
# Usage: bash bench/model_load.sh [ROUNDS [TRIANGLES]]
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"
dv_fixed_layout "$@"   # every Wine process with one address layout (lib.sh)

rounds=${1:-7}
triangles=${2:-1000000}
dv_install_packages || exit 1
DV_BUILD_TESTS=OFF dv_build x86_64 ModelLoad || exit 1
exe=$DV_BUILD/x86_64/bin/ModelLoad.exe

# The models are made once per generator version and size.
gen=$DV_ROOT/tools/model_gen.py
models=$DV_BUILD/x86_64/bench-models/$triangles
if [ ! -s "$models/counts.txt" ] || [ "$gen" -nt "$models/counts.txt" ]; then
  mkdir -p "$models"
  echo "== writing the models ($triangles triangles) into $models"
  python3 "$gen" grid "$models/grid.glb" "$models/grid.x" "$triangles" >"$models/counts.tmp" &&
    mv "$models/counts.tmp" "$models/counts.txt" || exit 1
fi
vertices=$(awk '$1 == "vertices" {print $2}' "$models/counts.txt")
faces=$(awk '$1 == "triangles" {print $2}' "$models/counts.txt")

trap 'dv_stop_env' EXIT
trap 'exit 130' INT TERM
dv_start_env || exit 1
cd "$models" || exit 1
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
out=$(wine "$exe" grid.glb grid.x "$vertices" "$faces" "$rounds" grid_base.png grid_normal.png |
  tr -d '\r') ||
  { echo "$out"; echo "ModelLoad failed; its log:"; tr -d '\r' <dvError.txt; exit 1; }
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

printf 'model: grid.glb %s (%s vertices, %s triangles, 2 textures), grid.x %s\n' \
  "$(du -h grid.glb | cut -f1)" "$vertices" "$faces" "$(du -h grid.x | cut -f1)"
tr -d '\r' <dvLog.txt | grep -m1 "Loading model: " | sed 's/^ */load line: /'
echo "$rounds rounds, alternating order, after one warm-up round; load average $load_before before, $load_after after (/proc/loadavg, $(nproc) cores)"
awk '
  function median(a, n,   i, j, t, b) {
    for (i = 1; i <= n; i++) b[i] = a[i]
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (b[j] < b[i]) { t = b[i]; b[i] = b[j]; b[j] = t }
    return n % 2 ? b[(n + 1) / 2] : (b[n / 2] + b[n / 2 + 1]) / 2
  }
  function spread(a, n,   i, lo, hi) {
    lo = hi = a[1]
    for (i = 2; i <= n; i++) { if (a[i] < lo) lo = a[i]; if (a[i] > hi) hi = a[i] }
    return sprintf("%.3f .. %.3f", lo, hi)
  }
  { n = NF - 1; for (i = 2; i <= NF; i++) t[$1, i - 1] = $i }
  END {
    split("load floor mapped d3dx images", names, " ")
    label["load"] = "dvCModelManager::Load (.glb)     "
    label["floor"] = "floor: read + memcpy into buffers"
    label["mapped"] = "floor, the file mapped, not read "
    label["d3dx"] = "D3DXLoadMeshFromXA (binary .x)   "
    label["images"] = "the two textures alone (D3DX)    "
    for (k = 1; k <= 5; k++) {
      for (i = 1; i <= n; i++) a[i] = t[names[k], i]
      m[names[k]] = median(a, n)
      printf "%s median %.3f s, spread %s s\n", label[names[k]], m[names[k]], spread(a, n)
    }
    for (i = 1; i <= n; i++) a[i] = t["load", i] / t["floor", i]
    printf "ratio Load / floor: %.2f (per round %s; goal at most 1.5: %s)\n",
      m["load"] / m["floor"], spread(a, n), (m["load"] <= 1.5 * m["floor"] ? "met" : "missed")
    for (i = 1; i <= n; i++) a[i] = t["load", i] / t["mapped", i]
    printf "ratio Load / floor with the file mapped: %.2f (per round %s)\n",
      m["load"] / m["mapped"], spread(a, n)
    for (i = 1; i <= n; i++) a[i] = t["load", i] / (t["floor", i] + t["images", i])
    printf "ratio Load / (floor + the textures alone): %.2f (per round %s)\n",
      m["load"] / (m["floor"] + m["images"]), spread(a, n)
    for (i = 1; i <= n; i++) a[i] = t["d3dx", i] / t["load", i]
    printf "ratio D3DX / Load: %.2f (per round %s; goal above 1, Load faster: %s)\n",
      m["d3dx"] / m["load"], spread(a, n), (m["d3dx"] > m["load"] ? "met" : "missed")
  }' <<<"$out"
