// Fuzzes the triangle tree and the walking body with arbitrary triangles,
// rays and moves, every float taken as its raw bits (NaN, infinities, huge,
// denormal and degenerate input included): nothing may crash, hang or read
// out of bounds, and every answer must be well formed.
//
// Input: a 16-bit triangle count (at most 2,048), then nine floats a
// triangle, then records of seven floats: a ray (origin, direction, length)
// and, from the same floats, a body's start and its walk for a few moves.
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "dvCTriangleTree.h"
#include "dvCWalkingBody.h"
#include "dvLog.h"

namespace {

bool Finite(const dvCVector3& v) { return isfinite(v.x) && isfinite(v.y) && isfinite(v.z); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogEnabled = false;  // bad input's error lines would only fill the disk
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  uint32_t count = (uint32_t)(data[0] | (data[1] << 8)) % 2049;
  data += 2, size -= 2;
  if ((size_t)count * 36 > size) count = (uint32_t)(size / 36);
  std::vector<dvCVector3> corners(3 * (size_t)count);
  if (count) memcpy(corners.data(), data, (size_t)count * 36);
  data += (size_t)count * 36, size -= (size_t)count * 36;

  dvCTriangleTree tree;
  tree.Clear();
  if (!tree.Build(corners.data(), 3 * count, nullptr, count)) abort();  // only bad indices refuse
  if (tree.NumTriangles + tree.NumLeftOut != count) abort();
  if (tree.Depth > 80) abort();

  for (int k = 0; size >= 28 && k < 64; ++k, data += 28, size -= 28) {
    float f[7];
    memcpy(f, data, sizeof(f));
    const dvCVector3 origin = {f[0], f[1], f[2]}, direction = {f[3], f[4], f[5]};
    dvCRayHit hit;
    if (tree.CastRay(origin, direction, f[6], &hit)) {
      if (!(hit.Distance >= 0.0f && hit.Distance <= f[6])) abort();
      if (hit.Primitive >= count) abort();
      const float n2 = hit.Normal.x * hit.Normal.x + hit.Normal.y * hit.Normal.y + hit.Normal.z * hit.Normal.z;
      if (!(fabsf(n2 - 1.0f) < 1e-3f)) abort();
    }
    if (k >= 4) continue;  // a few bodies: each Move can be many sub-steps
    dvCWalkingBody body;
    if (!body.Init(origin, fabsf(f[6]) > 1e-3f && fabsf(f[6]) < 100.0f ? fabsf(f[6]) : 0.5f)) continue;
    for (int frame = 0; frame < 8; ++frame) {
      const dvCVector3 before = body.Position;
      if (!body.Move(tree, direction, 1.0f / 30.0f)) {
        // Refused: the body stays where it was.
        if (memcmp(&before, &body.Position, sizeof(before)) != 0) abort();
        break;
      }
      if (!Finite(body.Position)) abort();
    }
  }
  tree.Shutdown();
  return 0;
}
