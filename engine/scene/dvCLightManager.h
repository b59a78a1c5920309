/// \file
/// Light manager: plain named light records, not reference-counted. Owned by
/// the core; holds nothing that depends on the device.
///
/// A light is directional, point or spot, with the meaning glTF's
/// KHR_lights_punctual gives them: a colour (linear RGB) times an intensity
/// (candela for point and spot lights, lux for directional ones), a range past
/// which a point or spot light gives nothing (0: unlimited, the light then
/// falls off with the inverse square of the distance alone), and for a spot
/// the inner and outer cone angles measured from its direction, in degrees.
/// A light is placed by Position and Direction, or by a node: then its
/// position is the node's World translation and it shines along the node's
/// local -Z, as glTF's lights do (bring the node's World up to date first).
/// dvCLightChoice (lights/) picks the lights that reach an object.
#pragma once

#include <stdint.h>

#include "dvCLinkedArrays.h"
#include "dvCNode.h"
#include "dvCVector3.h"

/// Values of dvCLight::Type.
enum : uint32_t {
  dvLightDirectional = 0,  ///< parallel light along Direction, everywhere
  dvLightPoint = 1,        ///< from Position in every direction
  dvLightSpot = 2,         ///< from Position along Direction, inside OuterCone
};

/// One named light.
struct dvCLight {
  char Name[256];        ///< empty marks a free slot
  uint32_t Type;         ///< a dvLight value; point after Create
  float Colour[3];       ///< linear red, green, blue; white after Create
  float Intensity;       ///< candela (point, spot) or lux (directional); 1 after Create
  float Range;           ///< units; 0 = unlimited (after Create)
  float InnerCone;       ///< degrees from Direction where a spot starts to dim; 0 after Create
  float OuterCone;       ///< degrees from Direction where a spot ends, at most 90; 45 after Create
  dvCVector3 Position;   ///< world position (point, spot) unless Node is set
  dvCVector3 Direction;  ///< unit, the way the light shines (directional, spot) unless Node is set; (0, 0, -1) after Create
  dvCNode* Node;         ///< not owned; when set, places the light instead of Position and Direction
  uint32_t Reserved;     ///< zero; keeps the record's size a multiple of 8
};

/// \copydoc dvCLightManager.h
class dvCLightManager {
 public:
  dvCLinkedArrays Lights;  ///< dvCLight records

  /// Sets every field to zero.
  void Clear();
  /// Clears the manager and sets up its table, elementsPerArray records per array;
  /// always true (a table without its first array grows on first use).
  bool Init(uint32_t elementsPerArray);
  /// Destroys every light still alive, each after an error line, and frees the table.
  void Shutdown();

  /// Returns the live light of that name unchanged, or a new one: a white
  /// point light of intensity 1 at the origin, unlimited range.
  /// Null after an error line when the name is empty or too long, or memory runs out.
  dvCLight* Create(const char* name);
  /// A directional light shining along direction (any length).
  /// Null after an error line as for Create, and for a zero or not finite
  /// direction, a colour or intensity that is negative or not finite.
  dvCLight* CreateDirectional(const char* name, const dvCVector3& direction,
                              const float colour[3], float intensity);
  /// A point light. Null after an error line as for CreateDirectional, and
  /// for a range that is negative or not finite (0 is unlimited).
  dvCLight* CreatePoint(const char* name, const dvCVector3& position, const float colour[3],
                        float intensity, float range);
  /// A spot light. Null after an error line as for CreatePoint. The cones are
  /// clamped, with a warning line: the outer one to 0..90 degrees, the inner
  /// one to 0..outer (not finite counts as 0).
  dvCLight* CreateSpot(const char* name, const dvCVector3& position, const dvCVector3& direction,
                       const float colour[3], float intensity, float range, float innerCone,
                       float outerCone);
  /// Frees the record and sets *light to null (an empty record leaves the pointer
  /// as it was). A record the manager does not hold loses its name after an error line.
  void Destroy(dvCLight** light);
};

#if !defined(_WIN64) && defined(_WIN32)
static_assert(sizeof(dvCLight) == 320, "dvCLight: a name, then what the light is");
#endif
