// Rotation quaternions: normalising, spherical interpolation, and the node
// transform matrix they make with a translation and a scale.
#include "dvCQuaternion.h"

#include <math.h>

#include "dvCMatrix.h"
#include "dvCVector3.h"

void dvCQuaternion::Normalize() {
  const double length = sqrt(double(x) * x + double(y) * y + double(z) * z + double(w) * w);
  if (!(length > 0) || !isfinite(length)) {
    Identity();
    return;
  }
  x = float(x / length), y = float(y / length), z = float(z / length), w = float(w / length);
}

void dvCQuaternion::Slerp(const dvCQuaternion& a, const dvCQuaternion& b, float t) {
  double cosine = double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z + double(a.w) * b.w;
  // q and -q are the same rotation: go the shorter way round.
  const double sign = cosine < 0 ? -1.0 : 1.0;
  cosine *= sign;
  double wa = 1.0 - t, wb = t * sign;
  if (cosine < 0.9995) {
    const double angle = acos(cosine), sine = sin(angle);
    wa = sin((1.0 - t) * angle) / sine;
    wb = sign * sin(t * angle) / sine;
  }
  const double r[4] = {wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w};
  Set(float(r[0]), float(r[1]), float(r[2]), float(r[3]));
  if (cosine >= 0.9995) Normalize();
}

void dvComposeMatrix(const dvCVector3& translation, const dvCQuaternion& rotation, const dvCVector3& scale,
                     dvCMatrix* m) {
  const double x = rotation.x, y = rotation.y, z = rotation.z, w = rotation.w;
  // Row r is the rotated r-th axis, so that p x m rotates p.
  const double rows[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)},
                             {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)},
                             {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)}};
  const double s[3] = {scale.x, scale.y, scale.z};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) m->At(r, c) = float(rows[r][c] * s[r]);
    m->At(r, 3) = 0;
  }
  m->At(3, 0) = translation.x;
  m->At(3, 1) = translation.y;
  m->At(3, 2) = translation.z;
  m->At(3, 3) = 1;
}
