/*
 * Gives the two-float vector its in-place assignment and arithmetic; sums and differences are
 * formed in double and narrowed once per component.
 */
#include "dvCVector2.h"

void dvCVector2::Clear() { x = y = 0.0f; }

void dvCVector2::Set(float ax, float ay) {
  x = ax;
  y = ay;
}

void dvCVector2::Copy(const dvCVector2& source) {
  x = source.x;
  y = source.y;
}

void dvCVector2::Add(const dvCVector2& v) {
  x = (float)((double)x + v.x);
  y = (float)((double)y + v.y);
}

void dvCVector2::Subtract(const dvCVector2& v) {
  x = (float)((double)x - v.x);
  y = (float)((double)y - v.y);
}
