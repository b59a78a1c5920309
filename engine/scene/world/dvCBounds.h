/// \file
/// An axis-aligned box in world units, the bounds that culling, light choice,
/// the triangle tree and the walking body share. Pure computation: no Windows
/// headers here.
#pragma once

#include "dvCVector3.h"

/// \copydoc dvCBounds.h
class dvCBounds {
 public:
  dvCVector3 Min;  ///< smallest corner
  dvCVector3 Max;  ///< largest corner; Min > Max on an axis marks an empty box

  /// Makes the box empty (Min +largest float, Max -largest float), so that the
  /// first Add sets it.
  void Clear();
  /// Sets the box from two corners, taken component by component in any order.
  void Set(const dvCVector3& a, const dvCVector3& b);
  /// Grows the box to hold the point.
  void Add(const dvCVector3& p);
  /// Grows the box to hold another box (an empty one changes nothing).
  void Add(const dvCBounds& other);
  /// True when Min <= Max on every axis (a point counts as a box).
  bool IsValid() const;
  /// True when the two boxes share at least a point.
  bool Overlaps(const dvCBounds& other) const;
  /// The box's middle.
  dvCVector3 Centre() const;
  /// Squared distance from the point to the nearest point of the box; 0 inside.
  float DistanceSquared(const dvCVector3& p) const;
  /// Half the box's diagonal: the radius of the sphere round Centre that holds it.
  float Radius() const;
};

static_assert(sizeof(dvCBounds) == 24, "dvCBounds is two vectors");
