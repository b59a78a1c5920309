// Per-object light choice: one walk over the light manager's records,
// keeping the strongest few in a fixed, sorted array. No heap, no log lines:
// it runs for every drawn object in every frame.
#include "dvCLightChoice.h"

#include <math.h>
#include <string.h>

namespace {

const double kDegreesToRadians = 0.017453292519943295;
// Keeps the division by squared distance bounded: at 0.01 the falloff peaks near 10000.
const float kNearest = 0.01f;  // units: nearer counts as this near

// A comparison with NaN is false, so this rejects NaN as well as both infinities.
bool Finite(float v) { return fabsf(v) <= 3.0e38f; }
bool Finite(const dvCVector3& v) { return Finite(v.x) && Finite(v.y) && Finite(v.z); }

float Brightest(const dvCLight& light) {
  float c = light.Colour[0];
  if (light.Colour[1] > c) c = light.Colour[1];
  if (light.Colour[2] > c) c = light.Colour[2];
  return c;
}

bool Usable(const dvCLight& light) {
  return Finite(light.Intensity) && light.Intensity >= 0.0f && Finite(light.Colour[0]) &&
         Finite(light.Colour[1]) && Finite(light.Colour[2]) && Finite(light.Range) &&
         light.Range >= 0.0f && Finite(light.InnerCone) && Finite(light.OuterCone);
}

// What a point or spot light gives the box at best; 0 when it does not reach it.
float Reach(const dvCLight& light, const dvCBounds& bounds) {
  dvCVector3 position, direction;
  dvCLightChoice::Place(light, &position, &direction);
  // Usable has not looked at the placement, and a node's matrix can still bring in values that are
  // not finite.
  if (!Finite(position) || !Finite(direction)) return 0.0f;
  const float d2 = bounds.DistanceSquared(position);
  if (light.Range > 0.0f && d2 >= light.Range * light.Range) return 0.0f;
  float distance = sqrtf(d2);
  if (distance < kNearest) distance = kNearest;
  float strength = light.Intensity * Brightest(light) *
                   dvCLightChoice::RangeFalloff(distance, light.Range);
  if (light.Type == dvLightSpot) {
    const dvCVector3 centre = bounds.Centre();
    const double radius = bounds.Radius();
    const double v[3] = {(double)centre.x - position.x, (double)centre.y - position.y,
                         (double)centre.z - position.z};
    const double length = sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // The cone is tested against a sphere around the box. With the light inside that sphere the
    // test is skipped, which also keeps the asin argument below 1.
    if (length > radius) {
      // The smallest angle from the spot's axis to a point of the sphere.
      double cosAxis = (v[0] * direction.x + v[1] * direction.y + v[2] * direction.z) / length;
      // Rounding can push the cosine just past 1, where acos would return NaN.
      if (cosAxis > 1.0) cosAxis = 1.0;
      if (cosAxis < -1.0) cosAxis = -1.0;
      // A centre 60 degrees off the axis, 10 units away with radius 5, gives 60 - 30 = 30 degrees:
      // an outer cone of 25 misses it, one of 45 reaches it. A negative result means the axis
      // itself meets the sphere.
      double angle = acos(cosAxis) - asin(radius / length);
      if (angle < 0.0) angle = 0.0;
      double outer = light.OuterCone;
      if (outer > 90.0) outer = 90.0;
      if (angle >= outer * kDegreesToRadians) return 0.0f;
      strength *= dvCLightChoice::SpotFactor((float)cos(angle), light.InnerCone, light.OuterCone);
    }
  }
  return strength;
}

}  // namespace

// Zeroing the raw bytes requires the class to stay plain data, without virtual functions or
// members that own memory.
void dvCLightChoice::Clear() { memset(this, 0, sizeof(*this)); }

void dvCLightChoice::Place(const dvCLight& light, dvCVector3* position, dvCVector3* direction) {
  if (!light.Node) {
    *position = light.Position;
    *direction = light.Direction;
    return;
  }
  // Row-vector layout: elements 12 to 14 are the translation, 8 to 10 the world direction of local
  // Z.
  const float* m = light.Node->World.m;
  position->Set(m[12], m[13], m[14]);
  // The node's local -Z in the world, normalised (a scaled node keeps its way).
  const double length = sqrt((double)m[8] * m[8] + (double)m[9] * m[9] + (double)m[10] * m[10]);
  if (length > 0.0) direction->Set((float)(-m[8] / length), (float)(-m[9] / length), (float)(-m[10] / length));
  else direction->Set(0.0f, 0.0f, -1.0f);
}

// The distance must be above zero, which Reach ensures with kNearest. A range of 0 means no limit.
// Otherwise the window fades to zero at the range: distance 5 of range 10 gives (1 - 0.0625) / 25
// = 0.0375.
float dvCLightChoice::RangeFalloff(float distance, float range) {
  const float d2 = distance * distance;
  if (range <= 0.0f) return 1.0f / d2;
  const float ratio = distance / range;
  float window = 1.0f - ratio * ratio * ratio * ratio;
  if (window < 0.0f) window = 0.0f;
  if (window > 1.0f) window = 1.0f;
  return window / d2;
}

// Cones are in degrees from the axis. With inner 0 and outer 60, a cosine of 0.75 gives (0.75 -
// 0.5) / 0.5 = 0.5, squared to 0.25.
float dvCLightChoice::SpotFactor(float cosAngle, float innerCone, float outerCone) {
  const float cosOuter = (float)cos(outerCone * kDegreesToRadians);
  const float cosInner = (float)cos(innerCone * kDegreesToRadians);
  float gap = cosInner - cosOuter;
  // Equal or swapped cones would otherwise divide by zero or a negative gap; the floor turns them
  // into a nearly hard edge.
  if (gap < 0.001f) gap = 0.001f;
  float f = (cosAngle - cosOuter) / gap;
  if (f < 0.0f) f = 0.0f;
  if (f > 1.0f) f = 1.0f;
  return f * f;
}

// The results point into the manager's own records, so they hold only as long as those lights stay
// where they are.
void dvCLightChoice::Choose(const dvCLightManager& lights, const dvCBounds& bounds,
                            uint32_t maxLocal) {
  Clear();
  if (maxLocal > kMaxLocal) maxLocal = kMaxLocal;
  // Starts below zero so that a directional light of strength 0 can still be chosen; on a tie the
  // first one found stays.
  float directionalStrength = -1.0f;
  const dvCLinkedArrays& table = lights.Lights;
  for (const dvSLinkedArray* array = table.FirstArray; array; array = array->Next) {
    for (uint32_t i = 0; i < array->UsedExtent; ++i) {
      const dvCLight& light = *table.Slot<dvCLight>(const_cast<dvSLinkedArray*>(array), i);
      if (!light.Name[0] || !Usable(light)) continue;
      if (light.Type == dvLightDirectional) {
        const float s = light.Intensity * Brightest(light);
        if (s > directionalStrength) {
          directionalStrength = s;
          Directional = &light;
        }
        continue;
      }
      if (light.Type != dvLightPoint && light.Type != dvLightSpot) continue;
      // Even with no room for local lights the walk goes on, to find the directional one.
      if (!maxLocal) continue;
      const float s = Reach(light, bounds);
      // Written as a negation so that a NaN strength is dropped too.
      if (!(s > 0.0f)) continue;
      // Insert in strength order; a full list drops its weakest.
      uint32_t at = NumLocal;
      while (at > 0 && Strength[at - 1] < s) --at;
      if (at >= maxLocal) continue;
      // With 9, 5, 2 in a full list of three, a strength of 6 gets at = 1: 5 moves over 2, and 6
      // takes its place. Equal strengths keep the order of the walk.
      const uint32_t last = NumLocal < maxLocal ? NumLocal : maxLocal - 1;
      for (uint32_t k = last; k > at; --k) {
        Local[k] = Local[k - 1];
        Strength[k] = Strength[k - 1];
      }
      Local[at] = &light;
      Strength[at] = s;
      if (NumLocal < maxLocal) ++NumLocal;
    }
  }
}
