// Axis-aligned boxes: the one box type of culling, light choice and rays.
#include "dvCBounds.h"

#include <float.h>
#include <math.h>

// Keeps a box as two corners, grows it over points or other boxes, and answers overlap, distance
// and sphere queries from them. Clear starts the corners at opposite float extremes, so Add needs
// no special case for the first point.
void dvCBounds::Clear() {
  Min.Set(FLT_MAX, FLT_MAX, FLT_MAX);
  Max.Set(-FLT_MAX, -FLT_MAX, -FLT_MAX);
}

void dvCBounds::Set(const dvCVector3& a, const dvCVector3& b) {
  Min.Set(fminf(a.x, b.x), fminf(a.y, b.y), fminf(a.z, b.z));
  Max.Set(fmaxf(a.x, b.x), fmaxf(a.y, b.y), fmaxf(a.z, b.z));
}

void dvCBounds::Add(const dvCVector3& p) {
  // Min and Max are tested separately because the first point after Clear must set both. A NaN
  // component fails both tests and changes nothing.
  if (p.x < Min.x) Min.x = p.x;
  if (p.y < Min.y) Min.y = p.y;
  if (p.z < Min.z) Min.z = p.z;
  if (p.x > Max.x) Max.x = p.x;
  if (p.y > Max.y) Max.y = p.y;
  if (p.z > Max.z) Max.z = p.z;
}

void dvCBounds::Add(const dvCBounds& other) {
  // An empty box's extreme corners would otherwise stretch this one across the whole float range.
  if (!other.IsValid()) return;
  Add(other.Min);
  Add(other.Max);
}

bool dvCBounds::IsValid() const { return Min.x <= Max.x && Min.y <= Max.y && Min.z <= Max.z; }

bool dvCBounds::Overlaps(const dvCBounds& o) const {
  // Touching counts: spans 0..1 and 1..2 overlap.
  return Min.x <= o.Max.x && o.Min.x <= Max.x && Min.y <= o.Max.y && o.Min.y <= Max.y &&
         Min.z <= o.Max.z && o.Min.z <= Max.z;
}

dvCVector3 dvCBounds::Centre() const {
  dvCVector3 c = {0.5f * (Min.x + Max.x), 0.5f * (Min.y + Max.y), 0.5f * (Min.z + Max.z)};
  return c;
}

float dvCBounds::DistanceSquared(const dvCVector3& p) const {
  float d2 = 0.0f;
  const float point[3] = {p.x, p.y, p.z};
  const float lo[3] = {Min.x, Min.y, Min.z};
  const float hi[3] = {Max.x, Max.y, Max.z};
  for (int axis = 0; axis < 3; ++axis) {
    float gap = 0.0f;
    // For a box 0..1 on each axis, point (3, -2, 0.5) has gaps 2, 2, 0, giving 8.
    if (point[axis] < lo[axis]) gap = lo[axis] - point[axis];
    else if (point[axis] > hi[axis]) gap = point[axis] - hi[axis];
    d2 += gap * gap;
  }
  return d2;
}

float dvCBounds::Radius() const {
  const float dx = Max.x - Min.x, dy = Max.y - Min.y, dz = Max.z - Min.z;
  return 0.5f * sqrtf(dx * dx + dy * dy + dz * dz);
}
