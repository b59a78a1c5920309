// Three-component float vector. Pure computation: no Windows headers here.
#pragma once

class dvCVector3 {
 public:
  float x, y, z;

  void Set(float ax, float ay, float az) { x = ax; y = ay; z = az; }
  void Copy(const dvCVector3& source);
  void Scale(float s);
  float LengthSquared() const;
  // Makes the vector unit length and returns its old length. A squared
  // length of exactly 0 or 1 leaves it alone and is returned as it is.
  float Normalize();
};

static_assert(sizeof(dvCVector3) == 12, "dvCVector3 is three floats");
