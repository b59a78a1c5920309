// Bounds against the six planes of a camera's view volume: the per-object
// step of culling. Allocation-free; the planes are copied once per frame.
#include "dvCFrustum.h"

#include <string.h>

void dvCFrustum::Set(const float planes[6][4]) { memcpy(Planes, planes, sizeof(Planes)); }

dvFrustumResult dvCFrustum::TestSphere(const dvCVector3& c, float r) const {
  if (r < 0.0f) r = 0.0f;
  dvFrustumResult result = dvFrustumInside;
  for (int i = 0; i < 6; ++i) {
    const float* p = Planes[i];
    const float distance = p[0] * c.x + p[1] * c.y + p[2] * c.z - p[3];
    if (distance < -r) return dvFrustumOutside;
    if (!(distance >= r)) result = dvFrustumIntersecting;  // a NaN lands here
  }
  return result;
}

dvFrustumResult dvCFrustum::TestBox(const dvCBounds& box) const {
  if (box.Min.x > box.Max.x || box.Min.y > box.Max.y || box.Min.z > box.Max.z)
    return dvFrustumOutside;
  dvFrustumResult result = dvFrustumInside;
  for (int i = 0; i < 6; ++i) {
    const float* p = Planes[i];
    // The corner farthest along the plane's normal and the one least far.
    const float farX = p[0] >= 0.0f ? box.Max.x : box.Min.x;
    const float farY = p[1] >= 0.0f ? box.Max.y : box.Min.y;
    const float farZ = p[2] >= 0.0f ? box.Max.z : box.Min.z;
    const float nearX = p[0] >= 0.0f ? box.Min.x : box.Max.x;
    const float nearY = p[1] >= 0.0f ? box.Min.y : box.Max.y;
    const float nearZ = p[2] >= 0.0f ? box.Min.z : box.Max.z;
    if (p[0] * farX + p[1] * farY + p[2] * farZ < p[3]) return dvFrustumOutside;
    if (!(p[0] * nearX + p[1] * nearY + p[2] * nearZ >= p[3])) result = dvFrustumIntersecting;
  }
  return result;
}
