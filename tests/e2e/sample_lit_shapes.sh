#!/usr/bin/env bash
# samples/LitShapes as a user builds it (scripts/test.sh builds it out of
# tree against the staged install): `LitShapes.exe --shot OUT.png` draws a
# plane, a box and a sphere made in code, lit by a point light, a spot light
# and a dim blue directional light of the light manager, and writes the
# frame. The floor's colour at three of its vertices, worked out here from
# KHR_lights_punctual's formulas and the sample's camera (an independent
# projection, not the engine's), must be what the picture shows there:
#   under the point light (-2, 0, 0): 0.8 x 2 / pi x (1 - (1/5)^4) / 1^2,
#   towards the eye (-2, 0, 1.5): the same at 1.80 units, N.L 0.555,
#   far off (3, 0, 3): out of the point light's range and the spot's cone,
# each plus the directional light, (0.8 + 0.04) x 0.5 / pi x N.L 0.894 x
# (0.3, 0.4, 1); the sum is linear light, which the picture holds encoded as
# sRGB. Exit code 0, a clean shut-down, nothing logged as an error.
source "$(dirname "$0")/e2e-lib.bash"

build=$(cd "$(dirname "$E2E_EXE")/../.." && pwd)
sample=$build/x86_64/samples/LitShapes
[ -f "$sample/LitShapes.exe" ] ||
  fail "no $sample/LitShapes.exe (scripts/test.sh builds it against the staged install)"
cp "$sample/LitShapes.exe" "$sample/zlib1.dll" "$(dirname "$E2E_EXE")/ProcessProbe.exe" "$E2E_DIR/" ||
  fail "could not copy the sample"
E2E_EXE=$E2E_DIR/LitShapes.exe

e2e_start --shot shapes.png
e2e_wait_exit 120 || fail "the sample did not end after its picture"
e2e_clean_exit
[ -s "$E2E_DIR/shapes.png" ] || fail "no picture written: $(e2e_log dvError.txt)"
[ ! -s "$E2E_DIR/dvError.txt" ] || fail "errors logged: $(e2e_log dvError.txt)"
convert "$E2E_DIR/shapes.png" -depth 8 "$E2E_DIR/shapes.ppm" || fail "cannot read the picture"

python3 - "$E2E_DIR/shapes.ppm" <<'PY' || fail "the floor's light is not where and what the lights give"
import math, sys

data = open(sys.argv[1], "rb").read()
parts = data.split(maxsplit=4)
width, height, pixels = int(parts[1]), int(parts[2]), parts[4]

# The sample's camera: eye (0, 5, 7) looking at the origin, +Y up, 55 degrees
# vertically, 800 x 600; right-handed, so +X shows to the right.
eye, target = (0.0, 5.0, 7.0), (0.0, 0.0, 0.0)
def sub(a, b): return [a[i] - b[i] for i in range(3)]
def dot(a, b): return sum(a[i] * b[i] for i in range(3))
def cross(a, b): return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]
def unit(a): return [c / math.sqrt(dot(a, a)) for c in a]
forward = unit(sub(target, eye))
right = unit(cross(forward, [0, 1, 0]))
up = cross(right, forward)
t = math.tan(math.radians(55) / 2)
def pixel(p):
    d = sub(p, eye)
    x, y, z = dot(d, right), dot(d, up), dot(d, forward)
    return (width / 2 * (1 + x / z / t / (width / height)), height / 2 * (1 - y / z / t))

def expected(p):
    lamp, intensity, reach = (-2.0, 1.0, 0.0), 2.0, 5.0
    to = sub(lamp, p)
    d = math.sqrt(dot(to, to))
    window = max(0.0, 1 - (d / reach) ** 4) if d < reach else 0.0
    point = 0.8 * intensity / math.pi * window / d ** 2 * max(0.0, to[1] / d)
    sky = (0.8 + 0.04) * 0.5 / math.pi * dot([0, 1, 0], unit([-0.3, 1.0, 0.4]))
    # Linear light, written as sRGB (IEC 61966-2-1's encoding).
    def encoded(v):
        v = min(1.0, v)
        return 12.92 * v if v <= 0.0031308 else 1.055 * v ** (1 / 2.4) - 0.055
    return [255 * encoded(point + sky * c) for c in (0.3, 0.4, 1.0)]

worst = 0
for p in ((-2.0, 0.0, 0.0), (-2.0, 0.0, 1.5), (3.0, 0.0, 3.0)):
    sx, sy = pixel(p)
    x, y = int(sx), int(sy)  # the pixel whose square holds the point
    seen = [pixels[3 * (y * width + x) + c] for c in range(3)]
    want = expected(p)
    apart = max(abs(seen[c] - want[c]) for c in range(3))
    worst = max(worst, apart)
    print("-- floor at %s, pixel (%d, %d): seen %s, worked out (%.0f, %.0f, %.0f), %d apart"
          % (p, x, y, seen, want[0], want[1], want[2], apart))
sys.exit(0 if worst <= 6 else 1)
PY
note "ok"
