// Two-component float vector. Pure computation: no Windows headers here.
#pragma once

class dvCVector2 {
 public:
  float x, y;

  void Clear();
  void Set(float ax, float ay);
  void Copy(const dvCVector2& source);
  void Add(const dvCVector2& v);
  void Subtract(const dvCVector2& v);
};

static_assert(sizeof(dvCVector2) == 8, "dvCVector2 is two floats");
