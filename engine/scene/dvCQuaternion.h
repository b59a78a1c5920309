/// \file
/// Rotation quaternion (x, y, z vector part, w scalar part), as glTF stores
/// node rotations and rotation keys. Products and sums are formed in double
/// and narrowed once, like dvCMatrix. Pure computation: no Windows headers.
#pragma once

class dvCMatrix;
class dvCVector3;

/// \copydoc dvCQuaternion.h
class dvCQuaternion {
 public:
  ///@{
  /// Components: (x, y, z) the vector part, w the scalar part.
  float x, y, z, w;
  ///@}
  /// The rotation by nothing: (0, 0, 0, 1).
  void Identity() { x = y = z = 0; w = 1; }
  /// x = ax, y = ay, z = az, w = aw.
  void Set(float ax, float ay, float az, float aw) { x = ax; y = ay; z = az; w = aw; }
  /// Makes the quaternion unit length; one of length 0 (or not finite)
  /// becomes the identity.
  void Normalize();
  /// Spherical linear interpolation from a (t = 0) to b (t = 1) along the
  /// shorter arc, a and b unit length; nearly parallel ones are blended
  /// linearly and normalised. this may be a or b.
  void Slerp(const dvCQuaternion& a, const dvCQuaternion& b, float t);
};
static_assert(sizeof(dvCQuaternion) == 16, "dvCQuaternion is four floats");

/// m = scale, then rotation (unit quaternion), then translation, in the
/// engine's row-vector layout: a point p goes to p x m. glTF's node transform
/// T x R x S (column vectors) is exactly this matrix.
void dvComposeMatrix(const dvCVector3& translation, const dvCQuaternion& rotation, const dvCVector3& scale,
                     dvCMatrix* m);
