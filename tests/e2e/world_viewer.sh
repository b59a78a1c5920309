#!/usr/bin/env bash
# The world viewer's tool modes on generated levels (tools/level_gen.py),
# judged by answers computed from the files alone (tools/level_reference.py,
# tools/gltf_silhouette.py; none of the engine's code):
# - --info: the sections, triangles, lights and moving nodes, the load line;
# - --shot from cameras inside the town: every glTF node the reference finds
#   with a corner inside the view volume is in a drawn section, some sections
#   are culled, and the picture's silhouette agrees with a rasterisation of
#   the whole file (IoU >= 0.98): culling drops nothing visible;
# - --ray: every answer equals the nearest ray-triangle hit over the file's
#   triangles (distance and point within 1e-4 of the level's size, the same
#   normal), misses included;
# - bad input (a cut file, degenerate triangles, a million tiny ones, a zero,
#   NaN or unreadable ray, a camera looking straight down): exit 1 after one
#   error line, or the documented answer; never a crash.
source "$(dirname "$0")/e2e-lib.bash"
e2e_use_sample WorldViewer
tools=$(cd "$(dirname "$0")/../../tools" && pwd)
python3 "$tools/level_gen.py" town "$E2E_DIR/town.gltf" 3 400 || fail "could not write the town"
python3 "$tools/level_gen.py" town-still "$E2E_DIR/still.gltf" 7 120 || fail "could not write the still town"
python3 "$tools/level_gen.py" degenerate "$E2E_DIR/degenerate.gltf" || fail "could not write the degenerate level"
python3 "$tools/level_gen.py" tiny "$E2E_DIR/tiny.glb" || fail "could not write the tiny level"
head -c 2000 "$E2E_DIR/town.gltf" >"$E2E_DIR/cut.gltf"

# run NAME EXPECTED_RC ARGS...: the viewer's run, its stdout in NAME.out
run() {
  local name=$1 want=$2; shift 2
  rm -f "$E2E_DIR/dvError.txt"
  e2e_start "$@"
  e2e_wait_exit 120 || fail "$name did not end"
  e2e_no_crash
  [ "$E2E_RC" = "$want" ] || fail "$name: $(e2e_rc_text), expected $want; errors: $(e2e_log dvError.txt)"
  tr -d '\r' <"$E2E_DIR/stdout.txt" >"$E2E_DIR/$name.out"
  ! e2e_log dvError.txt | grep -q "Found not destroyed" || fail "$name leaked: $(e2e_log dvError.txt)"
}

# ---- --info ------------------------------------------------------------------------
run info 0 --info town.gltf
grep -qE '^sections [0-9]+, triangles 4802, lights 0, moving 1$' "$E2E_DIR/info.out" ||
  fail "--info town.gltf: $(cat "$E2E_DIR/info.out")"
grep -q '^ *Loading world: town.gltf ([0-9]* sections, 4802 triangles, ' "$E2E_DIR/info.out" ||
  fail "--info town.gltf printed no load line: $(cat "$E2E_DIR/info.out")"
[ ! -s "$E2E_DIR/dvError.txt" ] || fail "--info town.gltf logged errors: $(e2e_log dvError.txt)"
note "--info town.gltf: $(head -1 "$E2E_DIR/info.out")"

# ---- --shot: culling against the plane equations, the silhouette against a rasterisation
size=200x150
culled_some=0
for camera in "0,3,-20,0,2,0,60" "-20,2,-20,10,1,10,50" "25,12,0,-5,0,0,45" "0,40,-40,0,0,0,40"; do
  run shot 0 --shot town.gltf shot.png --camera "$camera" --size $size
  line=$(head -1 "$E2E_DIR/shot.out")
  read -r drawn culled total places near far < <(sed -nE \
    's/^drawn ([0-9]+) sections, culled ([0-9]+) of ([0-9]+), places drawn ([0-9]+) culled [0-9]+, near ([^ ]+) far ([^ ]+)$/\1 \2 \3 \4 \5 \6/p' \
    <<<"$line")
  [ -n "$far" ] || fail "--shot $camera: no counts line: $line"
  [ $((drawn + culled)) = "$total" ] || fail "--shot $camera: $line"
  [ "$culled" -gt 0 ] && culled_some=$((culled_some + 1))
  inview=$(python3 "$tools/level_reference.py" inview "$E2E_DIR/town.gltf" "$camera" 200 150 "$near" "$far") ||
    fail "level_reference.py inview failed"
  drawnNodes=" $(sed -n 's/^nodes drawn://p' "$E2E_DIR/shot.out") "
  for node in ${inview#nodes in view:}; do
    # The spinner (node 401) is a placed model, drawn unless culled by its bounds.
    if [ "$node" = 401 ]; then
      [ "$places" = 1 ] || fail "--shot $camera: the spinner is in view but its place was culled ($line)"
      continue
    fi
    [[ "$drawnNodes" == *" $node "* ]] || fail "--shot $camera: node $node is in view but not drawn ($line)"
  done
  iou=$(python3 "$tools/gltf_silhouette.py" "$E2E_DIR/town.gltf" "$E2E_DIR/shot.png" --camera "$camera" --min 0.98 \
    --diff "$E2E_DIR/diff.png") || fail "--shot $camera: the silhouette differs: $iou"
  note "--shot $camera: $line; $(wc -w <<<"${inview#nodes in view:}") nodes in view, all drawn; $iou"
done
[ "$culled_some" -ge 3 ] || fail "only $culled_some of the four cameras culled anything"

# ---- --ray: the nearest hit against a ray-triangle test over the file -------------
rays=()
while read -r r; do rays+=("$r"); done < <(python3 - <<'PY'
import math, random
rng = random.Random(5)
for i in range(40):
    o = (rng.uniform(-34, 34), rng.uniform(0.2, 20), rng.uniform(-34, 34))
    if i % 4 == 0:
        d = (0, -1, 0)
    elif i % 4 == 1:
        a = rng.uniform(0, 2 * math.pi); d = (math.cos(a), 0, math.sin(a))
    else:
        d = (rng.uniform(-1, 1), rng.uniform(-1, 1), rng.uniform(-1, 1))
    print(','.join('%.6g' % v for v in o + d))
PY
)
run ray 0 --ray still.gltf "${rays[@]}"
[ "$(wc -l <"$E2E_DIR/ray.out")" = "${#rays[@]}" ] || fail "--ray: $(wc -l <"$E2E_DIR/ray.out") lines for ${#rays[@]} rays"
python3 "$tools/level_reference.py" ray "$E2E_DIR/still.gltf" "${rays[@]}" >"$E2E_DIR/ray.ref" ||
  fail "level_reference.py ray failed"
checked=0 hits=0
for i in "${!rays[@]}"; do
  engine=$(sed -n "$((i + 1))p" "$E2E_DIR/ray.out")
  ref=$(sed -n "$((i + 1))p" "$E2E_DIR/ray.ref")
  verdict=$(python3 - "$engine" "$ref" <<'PY'
import sys
engine, ref = sys.argv[1].split(), sys.argv[2].split()
tolerance = 1e-4 * 64  # the level's size: its floor is 64 across
margin = float(ref[ref.index('margin') + 1])
if margin < 10 * tolerance:
    print('skip')  # the reference itself says the answer is within rounding of changing
elif ref[0] == 'no':
    print('ok' if engine == ['no', 'hit'] else 'bad')
elif engine[0] != 'distance':
    print('bad')
else:
    e = [float(v) for v in (engine[1], engine[3], engine[4], engine[5], engine[7], engine[8], engine[9])]
    r = [float(v) for v in (ref[1], ref[3], ref[4], ref[5], ref[7], ref[8], ref[9])]
    close = all(abs(a - b) <= tolerance for a, b in zip(e[:4], r[:4])) and all(abs(a - b) <= 1e-3 for a, b in zip(e[4:], r[4:]))
    print('hit' if close else 'bad')
PY
)
  [ "$verdict" = bad ] && fail "--ray ${rays[$i]}: the viewer says '$engine', the reference '$ref'"
  [ "$verdict" = skip ] || checked=$((checked + 1))
  [ "$verdict" = hit ] && hits=$((hits + 1))
done
[ "$checked" -ge 30 ] && [ "$hits" -ge 10 ] || fail "--ray: only $checked rays checked ($hits hits)"
note "--ray: $checked of ${#rays[@]} rays as the reference answers them ($hits hits, the rest misses)"

# ---- bad input ---------------------------------------------------------------------
# NAME RC ARGS...; an exit 1 must leave one error line.
while IFS='|' read -r name want args; do
  eval "set -- $args"
  run "$name" "$want" "$@"
  if [ "$want" = 1 ]; then
    [ "$(e2e_log dvError.txt | grep -c .)" -ge 1 ] || fail "$name: exit 1 without an error line"
    note "$name: exit 1, $(e2e_log dvError.txt | head -1 | sed 's/^.* - //')"
  else
    note "$name: exit 0, $(head -1 "$E2E_DIR/$name.out")"
  fi
done <<'CASES'
cut|1|--info cut.gltf
missing|1|--info nothere.gltf
degenerate|0|--ray degenerate.gltf 0,5,0,0,-1,0
tiny|0|--ray tiny.glb 0.3,1,0.3,0,-1,0
zero_ray|1|--ray town.gltf 0,5,0,0,0,0
nan_ray|1|--ray town.gltf 0,5,0,nan,-1,0
words_ray|1|--ray town.gltf up
straight_down|1|--shot town.gltf x.png --camera 0,10,0,0,0,0,60
CASES
# same_numbers LINE EXPECTED: the same words, numbers equal within 1e-5.
same_numbers() {
  awk -v a="$1" -v b="$2" 'BEGIN { n = split(a, x, " "); if (n != split(b, y, " ")) exit 1
    for (i = 1; i <= n; i++) { d = x[i] - y[i]; if ((x[i] "" != y[i] "") && (d > 1e-5 || d < -1e-5)) exit 1 } }'
}
same_numbers "$(cat "$E2E_DIR/degenerate.out")" 'distance 4 point 0 1 0 normal 0 1 0' ||
  fail "--ray degenerate.gltf: $(cat "$E2E_DIR/degenerate.out"), expected the good triangle at y = 1"
same_numbers "$(cat "$E2E_DIR/tiny.out")" 'distance 1 point 0.3 0 0.3 normal 0 1 0' ||
  fail "--ray tiny.glb: $(cat "$E2E_DIR/tiny.out"), expected the floor of tiny triangles"
echo "PASS"
