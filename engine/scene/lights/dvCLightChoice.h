/// \file
/// The lights that light one object: the strongest directional light and the
/// strongest few point and spot lights that reach the object's bounds. The
/// drawing code fills one choice per drawn object per frame (Choose) and hands
/// its lights to the shaders; nothing here allocates.
///
/// A point or spot light reaches a box when the box's nearest point is within
/// the light's range (any distance for an unlimited range), and, for a spot,
/// when the sphere round the box comes inside the outer cone. Lights are
/// ranked by what they give the box's nearest point at best: intensity times
/// the brightest colour channel times RangeFalloff (the nearest distance, but
/// not below 0.01 units) times SpotFactor at the smallest angle between the
/// spot's direction and the sphere round the box. Equal strengths keep the
/// order in which the light manager visits its lights. Lights with a value
/// that is not finite, a negative intensity or range, and unknown types, are
/// passed over.
/// Pure computation: no Windows headers here.
#pragma once

#include <stdint.h>

#include "dvCBounds.h"
#include "dvCLightManager.h"
#include "dvCVector3.h"

/// \copydoc dvCLightChoice.h
class dvCLightChoice {
 public:
  /// Most point and spot lights one choice holds.
  static const uint32_t kMaxLocal = 8;

  const dvCLight* Directional;      ///< the strongest directional light, or null
  const dvCLight* Local[kMaxLocal]; ///< point and spot lights, strongest first
  float Strength[kMaxLocal];        ///< each one's rank value (see above)
  uint32_t NumLocal;                ///< entries of Local in use

  /// Sets every field to zero.
  void Clear();
  /// Fills the choice for an object with these world bounds: the strongest
  /// directional light and at most maxLocal point and spot lights (more
  /// than kMaxLocal counts as kMaxLocal) that reach the bounds.
  void Choose(const dvCLightManager& lights, const dvCBounds& bounds, uint32_t maxLocal);

  /// Where a point or spot light is and the unit direction it shines in,
  /// from its node when it has one.
  static void Place(const dvCLight& light, dvCVector3* position, dvCVector3* direction);
  /// KHR_lights_punctual's falloff with distance: clamp(1 - (d / range)^4, 0, 1) / d^2,
  /// or 1 / d^2 for range 0 (unlimited). Infinite at distance 0.
  static float RangeFalloff(float distance, float range);
  /// KHR_lights_punctual's spot cone: with s = 1 / max(0.001, cos inner - cos outer),
  /// clamp((cosAngle - cos outer) s, 0, 1) squared; cones in degrees.
  static float SpotFactor(float cosAngle, float innerCone, float outerCone);
};
