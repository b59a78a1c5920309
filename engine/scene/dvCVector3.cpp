/*
 * Copies, scales and normalises a three-float vector in place; Normalize gets its factor from
 * LengthSquared and applies it through Scale.
 */
#include "dvCVector3.h"

#include <math.h>

void dvCVector3::Copy(const dvCVector3& source) {
  x = source.x;
  y = source.y;
  z = source.z;
}

void dvCVector3::Scale(float s) {
  x = (float)((double)x * s);
  y = (float)((double)y * s);
  z = (float)((double)z * s);
}

float dvCVector3::LengthSquared() const {
  return (float)((long double)x * x + (long double)y * y + (long double)z * z);
}

float dvCVector3::Normalize() {
  // Narrowed to float, so a tiny vector counts as zero: (1e-30, 0, 0) squares to 1e-60, which
  // becomes 0.
  const float l2 = LengthSquared();
  if (l2 == 0.0f || l2 == 1.0f) return l2;  // no square root for these
  const float length = (float)sqrt((double)l2);
  Scale((float)(1.0 / length));
  return length;
}
