/// \file
/// Two-component float vector. Pure computation: no Windows headers here.
#pragma once

/// \copydoc dvCVector2.h
class dvCVector2 {
 public:
  ///@{
  /// Components.
  float x, y;
  ///@}

  /// x = y = 0.
  void Clear();
  /// x = ax, y = ay.
  void Set(float ax, float ay);
  /// this = source.
  void Copy(const dvCVector2& source);
  /// this += v.
  void Add(const dvCVector2& v);
  /// this -= v.
  void Subtract(const dvCVector2& v);
};

static_assert(sizeof(dvCVector2) == 8, "dvCVector2 is two floats");
