// Light manager: plain named light records. Owned by the core (Init/Shutdown);
// nothing to do around a device reset.
#include "dvCLightManager.h"

#include <math.h>
#include <string.h>

#include "dvLog.h"
#include "dvString.h"

// Overwrites the table's own fields without releasing what they hold, so a manager in use must go
// through Lights.Destroy first, as Shutdown does.
void dvCLightManager::Clear() { memset(this, 0, sizeof(*this)); }

bool dvCLightManager::Init(uint32_t elementsPerArray) {
  DV_LOG("dvCLightManager::Init", "Initializing dvCLightManager\n");
  Clear();
  Lights.Init(sizeof(dvCLight), elementsPerArray);
  return true;
}

void dvCLightManager::Shutdown() {
  DV_LOG("dvCLightManager::Shutdown", "Shutting down dvCLightManager\n");
  // Each leftover goes through the normal Destroy during the visit, so VisitLive must tolerate a
  // slot being released under it. Only the local handle is set to null; pointers still held by the
  // application are left dangling once the table is freed.
  Lights.VisitLive<dvCLight>([this](dvCLight& light) {
    DV_ERROR("dvCLightManager::Shutdown", "Found not destroyed light: %s\n", light.Name);
    dvCLight* handle = &light;
    Destroy(&handle);
  });
  Lights.Destroy();
  Clear();
}

dvCLight* dvCLightManager::Create(const char* name) {
  if (!name || !name[0]) {
    DV_ERROR("dvCLightManager::Create", "Failed to create light, no name specified\n");
    return nullptr;
  }
  // Lights are not counted: a second Create with the same name hands out the same record, and a
  // single Destroy ends it for both holders.
  dvCLight* light = Lights.FindByName<dvCLight>(name);
  if (light) {
    DV_WARNING("dvCLightManager::Create",
               "Light: %s has already been created, returning the already created light\n",
               name);
    return light;
  }
  // sizeof does not evaluate light, which is null here. The >= keeps room for the terminating
  // zero.
  if (strlen(name) >= sizeof(light->Name)) {
    DV_ERROR("dvCLightManager::Create", "Failed to create light: %s\n", name);
    return nullptr;
  }
  light = Lights.TakeSlot<dvCLight>();
  if (!light) return nullptr;  // the container wrote the error line
  DV_LOG("dvCLightManager::Create", " Creating light: %s\n", name);
  // A reused slot may still hold the previous light's values. Zeroing also supplies the defaults
  // not set below: position at the origin, InnerCone 0 and Range 0, which means unlimited.
  memset(light, 0, sizeof(*light));
  CopyString(light->Name, sizeof(light->Name), name);
  light->Type = dvLightPoint;
  light->Colour[0] = light->Colour[1] = light->Colour[2] = 1.0f;
  light->Intensity = 1.0f;
  light->OuterCone = 45.0f;
  light->Direction.Set(0.0f, 0.0f, -1.0f);
  return light;
}

namespace {

bool Finite(float v) { return fabsf(v) <= 3.0e38f; }

// The checks every kind shares; false after an error line naming the light.
bool CheckLight(const char* name, const float colour[3], float intensity) {
  // The null test must come first, as the rest reads the array. The negated >= rejects NaN as well
  // as negative values, and Finite then removes positive infinity.
  if (!colour || !(colour[0] >= 0.0f && colour[1] >= 0.0f && colour[2] >= 0.0f) ||
      !Finite(colour[0]) || !Finite(colour[1]) || !Finite(colour[2]) || !(intensity >= 0.0f) ||
      !Finite(intensity)) {
    DV_ERROR("dvCLightManager::Create",
             "Failed to create light: %s, colour and intensity must be finite and not negative\n",
             name ? name : "");
    return false;
  }
  return true;
}

bool CheckRange(const char* name, float range) {
  if (!(range >= 0.0f) || !Finite(range)) {
    DV_ERROR("dvCLightManager::Create",
             "Failed to create light: %s, range %g must be 0 (unlimited) or positive\n",
             name ? name : "", range);
    return false;
  }
  return true;
}

bool UnitDirection(const char* name, const dvCVector3& direction, dvCVector3* unit) {
  // Squaring in double cannot overflow for float inputs. NaN and infinite lengths fail the range
  // test below, as does a length too near zero to give a direction; (0, 0, -5) becomes (0, 0, -1).
  const double length = sqrt((double)direction.x * direction.x + (double)direction.y * direction.y +
                             (double)direction.z * direction.z);
  if (!(length >= 1e-30 && length <= 1e300)) {
    DV_ERROR("dvCLightManager::Create",
             "Failed to create light: %s, its direction is zero or not finite\n",
             name ? name : "");
    return false;
  }
  unit->Set((float)(direction.x / length), (float)(direction.y / length),
            (float)(direction.z / length));
  return true;
}

}  // namespace

dvCLight* dvCLightManager::CreateDirectional(const char* name, const dvCVector3& direction,
                                             const float colour[3], float intensity) {
  dvCVector3 unit;
  // All arguments are checked before a slot is taken, so a refused light leaves no half-filled
  // record behind.
  if (!CheckLight(name, colour, intensity) || !UnitDirection(name, direction, &unit))
    return nullptr;
  // An existing light must return here, otherwise the assignments below would overwrite its
  // settings. A null name skips the lookup and reaches Create, which writes the error line.
  if (name && Lights.FindByName<dvCLight>(name)) return Create(name);  // the warning, unchanged
  dvCLight* light = Create(name);
  if (!light) return nullptr;
  light->Type = dvLightDirectional;
  memcpy(light->Colour, colour, sizeof(light->Colour));
  light->Intensity = intensity;
  light->Direction = unit;
  return light;
}

dvCLight* dvCLightManager::CreatePoint(const char* name, const dvCVector3& position,
                                       const float colour[3], float intensity, float range) {
  if (!CheckLight(name, colour, intensity) || !CheckRange(name, range)) return nullptr;
  if (!Finite(position.x) || !Finite(position.y) || !Finite(position.z)) {
    DV_ERROR("dvCLightManager::Create", "Failed to create light: %s, its position is not finite\n",
             name ? name : "");
    return nullptr;
  }
  if (name && Lights.FindByName<dvCLight>(name)) return Create(name);
  dvCLight* light = Create(name);
  if (!light) return nullptr;
  // Type is already dvLightPoint from Create, so only the values the caller supplies are written.
  memcpy(light->Colour, colour, sizeof(light->Colour));
  light->Intensity = intensity;
  light->Range = range;
  light->Position = position;
  return light;
}

dvCLight* dvCLightManager::CreateSpot(const char* name, const dvCVector3& position,
                                      const dvCVector3& direction, const float colour[3],
                                      float intensity, float range, float innerCone,
                                      float outerCone) {
  dvCVector3 unit;
  // The direction is checked before CreatePoint, which takes the slot; failing afterwards would
  // leave a stray point light under this name.
  if (!UnitDirection(name, direction, &unit)) return nullptr;
  // CreatePoint would also return an existing light, but the code below could not tell it from a
  // new one and would turn it into a spot.
  if (name && Lights.FindByName<dvCLight>(name)) return Create(name);
  dvCLight* light = CreatePoint(name, position, colour, intensity, range);
  if (!light) return nullptr;
  float outer = Finite(outerCone) ? outerCone : 0.0f;
  float inner = Finite(innerCone) ? innerCone : 0.0f;
  // The outer cone is settled first because it is the inner cone's ceiling. Inner 60 with outer
  // 120 gives 60 and 90; inner 50 with outer 30 gives 30 and 30; inner 20 with outer -10 gives 0
  // and 0.
  if (outer > 90.0f) outer = 90.0f;
  if (outer < 0.0f) outer = 0.0f;
  if (inner > outer) inner = outer;
  if (inner < 0.0f) inner = 0.0f;
  // NaN differs from everything, so a cone replaced by 0 for being NaN is warned about too. Bad
  // cones are corrected, whereas a bad range, colour or direction refuses the light.
  if (outer != outerCone || inner != innerCone)
    DV_WARNING("dvCLightManager::CreateSpot",
               "Light: %s, cone %g..%g degrees clamped to %g..%g (0 <= inner <= outer <= 90)\n",
               light->Name, innerCone, outerCone, inner, outer);
  light->Type = dvLightSpot;
  light->Direction = unit;
  light->InnerCone = inner;
  light->OuterCone = outer;
  return light;
}

// Unlike the counted managers, an empty record leaves the caller's pointer as
// it was.
void dvCLightManager::Destroy(dvCLight** handle) {
  if (!handle) return;
  dvCLight* light = *handle;
  // A destroyed light has an empty name, so destroying it again through another pointer does
  // nothing while its slot is unused.
  if (!light || !light->Name[0]) return;
  // A record outside the table must not reach ReleaseSlot; it only loses its name, which marks it
  // as dead.
  if (!Lights.FindArrayOf(light)) {
    DV_ERROR("dvCLightManager::Destroy", "Failed to destroy light: %s\n", light->Name);
    CopyString(light->Name, sizeof(light->Name), "");
    *handle = nullptr;
    return;
  }
  DV_LOG("dvCLightManager::Destroy", " Destroying light: %s\n", light->Name);
  // The name is emptied after the log line has used it and before the slot goes back to the table.
  CopyString(light->Name, sizeof(light->Name), "");
  *handle = nullptr;
  // The local copy is needed because the caller's pointer is already null at this point.
  Lights.ReleaseSlot(light);
}
