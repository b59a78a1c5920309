// World manager: named worlds of sections of meshes. Owned by the core
// (Init/Shutdown); it holds no device object of its own.
#include "dvCWorldManager.h"

#include <stdlib.h>
#include <string.h>

#include "dvLog.h"
#include "dvString.h"

void dvCWorldManager::Clear() { memset(this, 0, sizeof(*this)); }

bool dvCWorldManager::Init(uint32_t elementsPerArray) {
  DV_LOG("dvCWorldManager::Init", "Initializing dvCWorldManager\n");
  Clear();
  Worlds.Init(sizeof(dvCWorld), elementsPerArray);
  return true;
}

// Worlds have no holders to wait for, so each one left is simply passed to Destroy, which nulls
// only the local handle.
void dvCWorldManager::Shutdown() {
  DV_LOG("dvCWorldManager::Shutdown", "Shutting down dvCWorldManager\n");
  Worlds.VisitLive<dvCWorld>([this](dvCWorld& world) {
    DV_ERROR("dvCWorldManager::Shutdown", "Found not destroyed world: %s\n", world.Name);
    dvCWorld* handle = &world;
    Destroy(&handle);
  });
  Worlds.Destroy();
  Worlds.Clear();
}

dvCWorld* dvCWorldManager::Create(const char* name, uint32_t numSections) {
  if (!name || !name[0]) {
    DV_ERROR("dvCWorldManager::Create", "Failed to create world, no name specified\n");
    return nullptr;
  }
  dvCWorld* world = Worlds.FindByName<dvCWorld>(name);
  // There is no reference count: both callers now share one world, and the first Destroy ends it
  // for both. The numSections asked for here is ignored.
  if (world) {
    DV_WARNING("dvCWorldManager::Create",
               "World: %s has already been created, returning the already created world\n",
               name);
    return world;
  }
  dvCWorldSection* sections = nullptr;
  // With no sections the pointer stays null, which is then no failure; calloc of nothing may
  // return null or not.
  if (numSections > 0)
    sections = static_cast<dvCWorldSection*>(calloc(numSections, sizeof(dvCWorldSection)));
  if ((numSections > 0 && !sections) || strlen(name) >= sizeof(world->Name)) {
    free(sections);
    DV_ERROR("dvCWorldManager::Create", "Failed to create world: %s\n", name);
    return nullptr;
  }
  // Taken after the allocation and the name check, so that neither failure leaves a half-made
  // record in the table.
  world = Worlds.TakeSlot<dvCWorld>();
  if (!world) {  // the container wrote the error line
    free(sections);
    return nullptr;
  }
  DV_LOG("dvCWorldManager::Create", " Creating world: %s\n", name);
  // OwnedBlocks is not written here. Destroy frees every entry that is not null, so this relies on
  // the slot arriving with those pointers null.
  world->Sections = sections;
  world->NumSections = numSections;
  CopyString(world->Name, sizeof(world->Name), name);
  return world;
}

// An empty record leaves the caller's pointer as it was.
void dvCWorldManager::Destroy(dvCWorld** handle) {
  if (!handle) return;
  dvCWorld* world = *handle;
  if (!world || !world->Name[0]) return;
  // A record from elsewhere loses only its name: its sections and blocks are not freed.
  if (!Worlds.FindArrayOf(world)) {
    DV_ERROR("dvCWorldManager::Destroy", "Failed to destroy world: %s\n", world->Name);
    CopyString(world->Name, sizeof(world->Name), "");
    *handle = nullptr;
    return;
  }
  DV_LOG("dvCWorldManager::Destroy", " Destroying world: %s\n", world->Name);
  // Meshes are released before any block is freed, so the order also holds when a mesh array lies
  // inside one of those blocks. The Meshes array itself is not freed here.
  for (uint32_t s = 0; world->Sections && s < world->NumSections; ++s) {
    dvCWorldSection& section = world->Sections[s];
    for (uint32_t m = 0; section.Meshes && m < section.NumMeshes; ++m)
      ReleaseMesh(&section.Meshes[m]);
    if (section.OwnedBlock) {
      free(section.OwnedBlock);
      section.OwnedBlock = nullptr;
    }
  }
  for (uint32_t b = 0; b < dvCWorld::kNumOwnedBlocks; ++b) {
    if (!world->OwnedBlocks[b]) continue;
    free(world->OwnedBlocks[b]);
    world->OwnedBlocks[b] = nullptr;
  }
  // Freed only after the loop above, which reads the meshes and owned blocks through it.
  free(world->Sections);
  world->Sections = nullptr;
  // Cleared after the log line that prints it and before the slot is given back, since an empty
  // name marks a free slot.
  CopyString(world->Name, sizeof(world->Name), "");
  *handle = nullptr;
  Worlds.ReleaseSlot(world);
}
