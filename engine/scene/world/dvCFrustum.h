/// \file
/// The six planes of a camera's view volume and the test of bounds against
/// them that culling makes. A camera keeps its planes in
/// dvCCamera::FrustumPlanes (UpdateFrustum, after UpdateView); Set copies them
/// here, so the test needs no camera and no Windows headers.
///
/// A plane (a, b, c, d) has a unit normal (a, b, c) pointing into the volume:
/// a point p is on the inner side when a p.x + b p.y + c p.z >= d. A box or a
/// sphere is Outside when it lies wholly on the outer side of at least one
/// plane. That test is conservative: near the volume's edges a box can be
/// outside the volume yet outside no single plane, and is then reported as
/// Intersecting and drawn; nothing inside is ever reported Outside. A camera's
/// near plane is where clip-space z = -w, about half the near distance in
/// front of the camera, so it keeps a little more than the volume drawn.
/// Bounds with a NaN in them are never Outside.
#pragma once

#include <stdint.h>

#include "dvCBounds.h"
#include "dvCVector3.h"

/// What a bounds test answers.
enum dvFrustumResult : uint32_t {
  dvFrustumOutside = 0,      ///< wholly outside one plane: skip it
  dvFrustumIntersecting = 1, ///< crosses a plane (or the test cannot tell)
  dvFrustumInside = 2,       ///< wholly inside all six planes
};

/// \copydoc dvCFrustum.h
class dvCFrustum {
 public:
  float Planes[6][4];  ///< (a, b, c, d), in the camera's order: the side planes, then the depth planes

  /// Copies six planes, such as a camera's FrustumPlanes.
  void Set(const float planes[6][4]);
  /// The sphere of centre c and radius r (a negative radius counts as 0).
  dvFrustumResult TestSphere(const dvCVector3& c, float r) const;
  /// The axis-aligned box; an empty box (Min > Max) is Outside.
  dvFrustumResult TestBox(const dvCBounds& box) const;
};
