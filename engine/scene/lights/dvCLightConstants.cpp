// Packing chosen lights into the model shaders' constants
// (dvCLightConstants.h). No heap, no log lines: it runs for every drawn
// object in every frame.
#include "dvCLightConstants.h"

#include <math.h>
#include <string.h>

namespace {

const double kDegreesToRadians = 0.017453292519943295;
const float kInversePi = 0.318309886f;

}  // namespace

void dvCLightConstants::Clear() { memset(this, 0, sizeof(*this)); }

void dvCLightConstants::Fill(const dvCLightChoice& choice) {
  // Point lights leave r[8] to r[10] unwritten, and InstanceRun compares the whole of Values byte
  // by byte, so leftovers here would split runs of equally lit copies.
  Clear();
  const uint32_t count = choice.NumLocal < kLights ? choice.NumLocal : kLights;
  for (uint32_t i = 0; i < count; ++i) {
    const dvCLight& light = *choice.Local[i];
    // Twelve floats a light: light 2 starts at Values[24].
    float* r = Values + 4 * kRegistersPerLight * i;
    dvCVector3 position, direction;
    dvCLightChoice::Place(light, &position, &direction);
    r[0] = position.x;
    r[1] = position.y;
    r[2] = position.z;
    // Range 10 gives 0.01; the test keeps range 0 from dividing by zero.
    r[3] = light.Range > 0.0f ? 1.0f / (light.Range * light.Range) : 0.0f;
    for (int c = 0; c < 3; ++c) r[4 + c] = light.Colour[c] * light.Intensity * kInversePi;
    if (light.Type == dvLightSpot) {
      double outer = light.OuterCone, inner = light.InnerCone;
      if (outer > 90.0) outer = 90.0;
      // Comes after outer is capped, so that inner is held to the capped angle and the gap cannot
      // turn negative.
      if (inner > outer) inner = outer;
      const double cosOuter = cos(outer * kDegreesToRadians), cosInner = cos(inner * kDegreesToRadians);
      double gap = cosInner - cosOuter;
      if (gap < 0.001) gap = 0.001;
      r[7] = float(1.0 / gap);
      r[8] = direction.x;
      r[9] = direction.y;
      r[10] = direction.z;
      // Outer 60 and inner 0 degrees give gap 0.5, scale 2, offset -1: factor 0 at the cone's
      // edge, 1 on its axis.
      r[11] = float(-cosOuter / gap);
    } else {
      r[7] = 0.0f;
      r[11] = 1.0f;
    }
  }
  NumLights = count;
}

void dvCLightConstants::Choose(const dvCLightManager& lights, const dvCBounds& bounds) {
  dvCLightChoice choice;
  choice.Choose(lights, bounds, kLights);
  Fill(choice);
}

void dvCLightConstants::Directional(const dvCLight& light, float toLight[3], float colour[3]) {
  dvCVector3 position, direction;
  dvCLightChoice::Place(light, &position, &direction);
  // Place gives the way the light shines; dvSceneLight negates this result again to get that back.
  toLight[0] = -direction.x;
  toLight[1] = -direction.y;
  toLight[2] = -direction.z;
  for (int c = 0; c < 3; ++c) colour[c] = light.Colour[c] * light.Intensity * kInversePi;
}
