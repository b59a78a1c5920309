// World manager: named worlds, each a set of sections of meshes, not
// reference-counted. Owned by the core; destroying a world gives its meshes'
// textures and shaders back to their managers.
#pragma once

#include <stdint.h>

#include "dvCLinkedArrays.h"
#include "dvCMesh.h"

struct dvCWorldSection {
  dvCMesh* Meshes;     // released mesh by mesh; the array is the loader's memory
  void* OwnedBlock;    // heap block owned by the section (malloc), or null
  uint32_t NumMeshes;
};

struct dvCWorld {
  static const uint32_t kNumOwnedBlocks = 3;
  dvCWorldSection* Sections;           // owned (malloc), freed on destroy
  char Name[256];                      // empty marks a free slot
  void* OwnedBlocks[kNumOwnedBlocks];  // heap blocks owned by the world (malloc)
  uint32_t NumSections;
};

class dvCWorldManager {
 public:
  dvCLinkedArrays Worlds;

  void Clear();
  bool Init(uint32_t elementsPerArray);
  void Shutdown();

  // Returns the live world of that name unchanged, or a new one with
  // numSections zeroed sections for the loader to fill.
  dvCWorld* Create(const char* name, uint32_t numSections);
  void Destroy(dvCWorld** world);
};

#if !defined(_WIN64)
static_assert(sizeof(dvCWorldSection) == 12, "dvCWorldSection is 12 bytes in the 32-bit build");
static_assert(sizeof(dvCWorld) == 276, "dvCWorld is 276 bytes in the 32-bit build");
#endif
