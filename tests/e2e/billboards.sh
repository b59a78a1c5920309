#!/usr/bin/env bash
# Quads in the 3D pass, judged from outside: tests/e2e/programs/QuadShot
# draws scenes of billboards (facing the camera), axis billboards (turning
# about world Y), fixed quads and alpha-blended ones through the quad manager
# and writes the camera's view and projection matrices beside each picture;
# tools/billboard_projection.py puts every quadrant of every quad where those
# matrices and the quads' definitions say, and composites the blended ones far
# to near whatever the order they were queued in. Two cameras: nearly level,
# and looking down steeply (where an axis billboard stays upright and a full
# one leans back).
source "$(dirname "$0")/e2e-lib.bash"

bin=$(dirname "$E2E_EXE")
tools=$(cd "$(dirname "$0")/../../tools" && pwd)
cp "$bin/QuadShot.exe" "$bin/ProcessProbe.exe" "$bin/zlib1.dll" "$E2E_DIR/" || fail "could not copy QuadShot"
cd "$E2E_DIR" || fail "no working directory"
E2E_EXE=$E2E_DIR/QuadShot.exe

quads='billboard  0 1 0  2 2  0 0 0  0 0 0  FFFFFFFF opaque
billboard  -3.5 2.5 3  1.5 1  0 0 0  0 0 0  FFFFFFFF opaque
axis  3 1 0  1 3  0 0 0  0 1 0  FFFFFFFF test
fixed  -3.5 -0.8 -2  2 1  1 0 0.5  0 1 0.3  FFFFFFFF opaque
billboard  2.2 3.6 -3  1.5 1.5  0 0 0  0 0 0  80FFFFFF blend
billboard  1.6 3.4 0  2 2  0 0 0  0 0 0  80FFFFFF blend
billboard  -1 -2 1  1 1  0 0 0  0 0 0  C0FFFFFF additive'
printf 'camera 0 2 -10  0 1 0  60 320 240\n%s\n' "$quads" >level.txt
printf 'camera 1 9 -6  0 0 0  50 300 300\n%s\n' "$quads" >steep.txt

for scene in level steep; do
  e2e_start $scene.txt $scene.png $scene-camera.txt
  e2e_wait_exit 120 || fail "QuadShot $scene did not end"
  e2e_no_crash
  [ "$E2E_RC" = 0 ] || fail "QuadShot $scene: $(e2e_rc_text): $(cat stderr.txt)"
  result=$(python3 "$tools/billboard_projection.py" $scene.txt $scene-camera.txt $scene.png) ||
    fail "$scene: $result"
  note "$scene: $result"
done
echo PASS
