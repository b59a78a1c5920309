/// \file
/// Three-component float vector. Pure computation: no Windows headers here.
#pragma once

/// \copydoc dvCVector3.h
class dvCVector3 {
 public:
  ///@{
  /// Components.
  float x, y, z;
  ///@}

  /// x = ax, y = ay, z = az.
  void Set(float ax, float ay, float az) { x = ax; y = ay; z = az; }
  /// this = source.
  void Copy(const dvCVector3& source);
  /// Multiplies every component by s.
  void Scale(float s);
  /// x * x + y * y + z * z.
  float LengthSquared() const;
  /// Makes the vector unit length and returns its old length. A squared
  /// length of exactly 0 or 1 leaves it alone and is returned as it is.
  float Normalize();
};

static_assert(sizeof(dvCVector3) == 12, "dvCVector3 is three floats");
