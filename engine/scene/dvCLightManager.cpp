// Light manager: plain named light records. Owned by the core (Init/Shutdown);
// nothing to do around a device reset.
#include "dvCLightManager.h"

#include <string.h>

#include "dvLog.h"
#include "dvString.h"

void dvCLightManager::Clear() { memset(this, 0, sizeof(*this)); }

bool dvCLightManager::Init(uint32_t elementsPerArray) {
  DV_LOG("dvCLightManager::Init", "Initializing dvCLightManager\n");
  Clear();
  Lights.Init(sizeof(dvCLight), elementsPerArray);
  return true;
}

// Call this while the log still works and before the memory of the lights is needed elsewhere:
// afterwards the table is gone and every field is zero.
void dvCLightManager::Shutdown() {
  DV_LOG("dvCLightManager::Shutdown", "Shutting down dvCLightManager\n");
  Lights.VisitLive<dvCLight>([this](dvCLight& light) {
    DV_ERROR("dvCLightManager::Shutdown", "Found not destroyed light: %s\n", light.Name);
    // Destroy nulls the pointer it is given, so it gets a local one; the record itself stays in
    // place for the visit.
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
  dvCLight* light = Lights.FindByName<dvCLight>(name);
  if (light) {
    DV_WARNING("dvCLightManager::Create",
               "Light: %s has already been created, returning the already created light\n",
               name);
    return light;
  }
  // light is null here, but sizeof needs only the type of Name: 256 bytes, so 255 characters and
  // the terminator are the most that fit.
  if (strlen(name) >= sizeof(light->Name)) {
    DV_ERROR("dvCLightManager::Create", "Failed to create light: %s\n", name);
    return nullptr;
  }
  light = Lights.TakeSlot<dvCLight>();
  if (!light) return nullptr;  // the container wrote the error line
  DV_LOG("dvCLightManager::Create", " Creating light: %s\n", name);
  // The name is what marks the slot as taken, since an empty one means free.
  CopyString(light->Name, sizeof(light->Name), name);
  return light;
}

// Unlike the counted managers, an empty record leaves the caller's pointer as
// it was.
void dvCLightManager::Destroy(dvCLight** handle) {
  if (!handle) return;
  dvCLight* light = *handle;
  if (!light || !light->Name[0]) return;
  if (!Lights.FindArrayOf(light)) {
    DV_ERROR("dvCLightManager::Destroy", "Failed to destroy light: %s\n", light->Name);
    // No array holds this record, so there is no slot to release; clearing the name makes a later
    // Destroy of it return early.
    CopyString(light->Name, sizeof(light->Name), "");
    *handle = nullptr;
    return;
  }
  DV_LOG("dvCLightManager::Destroy", " Destroying light: %s\n", light->Name);
  // Cleared only after the log line has used it; the local light still has the address that
  // ReleaseSlot needs once the caller's pointer is null.
  CopyString(light->Name, sizeof(light->Name), "");
  *handle = nullptr;
  Lights.ReleaseSlot(light);
}
