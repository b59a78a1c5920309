/// \file
/// World manager: named worlds, each a set of sections of meshes, not
/// reference-counted. Owned by the core; destroying a world gives its meshes'
/// textures and shaders back to their managers.
#pragma once

#include <stdint.h>

#include "dvCLinkedArrays.h"
#include "dvCMesh.h"

/// One section of a world: a set of meshes.
struct dvCWorldSection {
  dvCMesh* Meshes;     ///< released mesh by mesh; the array is the loader's memory
  void* OwnedBlock;    ///< heap block owned by the section (malloc), or null
  uint32_t NumMeshes;  ///< entries of Meshes
};

/// One named world: its sections and the memory it owns.
struct dvCWorld {
  static const uint32_t kNumOwnedBlocks = 3;  ///< entries of OwnedBlocks
  dvCWorldSection* Sections;           ///< owned (malloc), freed on destroy
  char Name[256];                      ///< empty marks a free slot
  void* OwnedBlocks[kNumOwnedBlocks];  ///< heap blocks owned by the world (malloc)
  uint32_t NumSections;                ///< entries of Sections
};

/// \copydoc dvCWorldManager.h
class dvCWorldManager {
 public:
  dvCLinkedArrays Worlds;  ///< dvCWorld records

  /// Sets every field to zero.
  void Clear();
  /// Clears the manager and sets up its table, elementsPerArray records per array;
  /// always true (a table without its first array grows on first use).
  bool Init(uint32_t elementsPerArray);
  /// Destroys every world still alive, each after an error line, and frees the table.
  void Shutdown();

  /// Returns the live world of that name unchanged, or a new one with
  /// numSections zeroed sections for the loader to fill.
  /// Null after an error line when the name is empty or too long, or memory runs out.
  dvCWorld* Create(const char* name, uint32_t numSections);
  /// Releases every section's meshes, frees the blocks the world owns and the
  /// record and sets *world to null (an empty record leaves the pointer as it was).
  /// A record the manager does not hold loses its name after an error line.
  void Destroy(dvCWorld** world);
};

#if !defined(_WIN64)
static_assert(sizeof(dvCWorldSection) == 12, "dvCWorldSection is 12 bytes in the 32-bit build");
static_assert(sizeof(dvCWorld) == 276, "dvCWorld is 276 bytes in the 32-bit build");
#endif
