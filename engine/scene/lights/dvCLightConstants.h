/// \file
/// The point and spot lights of one object as the model vertex shaders read
/// them: the lights a dvCLightChoice picked, packed into shader constants,
/// three four-float registers a light (dvModelLights.vsh):
///   [0] position, world space; w: 1 / range squared (0: unlimited range)
///   [1] colour x intensity / pi; w: the cone's scale
///   [2] the way the spot shines, unit; w: the cone's offset
/// The cone is KHR_lights_punctual's: scale = 1 / max(0.001, cos inner -
/// cos outer), offset = -cos outer x scale, the factor (cos x scale +
/// offset) clamped to 0..1 and squared; a point light has scale 0 and offset
/// 1 (factor 1). The 1 / pi turns a light's intensity (candela, lux) into what
/// a rough white surface facing it shows, as glTF means it. An unused light
/// is all zeros, which gives nothing. Pure computation: no Windows headers.
#pragma once

#include <stdint.h>

#include "dvCLightChoice.h"

/// \copydoc dvCLightConstants.h
class dvCLightConstants {
 public:
  /// Point and spot lights the shaders apply to one object.
  static const uint32_t kLights = 4;
  /// Four-float registers per light.
  static const uint32_t kRegistersPerLight = 3;
  /// Registers of all of them.
  static const uint32_t kRegisters = kLights * kRegistersPerLight;

  float Values[4 * kRegisters];  ///< kRegisters registers, light by light, strongest first
  uint32_t NumLights;            ///< lights filled in, the rest zero

  /// Sets every field to zero: no light.
  void Clear();
  /// Packs the first kLights point and spot lights of choice.
  void Fill(const dvCLightChoice& choice);
  /// Chooses the lights for these world bounds (dvCLightChoice::Choose with
  /// kLights) and packs them. Allocates nothing.
  void Choose(const dvCLightManager& lights, const dvCBounds& bounds);
  /// A directional light as the material pixel shader takes it: the unit
  /// way towards the light and its colour x intensity / pi.
  static void Directional(const dvCLight& light, float toLight[3], float colour[3]);
};
