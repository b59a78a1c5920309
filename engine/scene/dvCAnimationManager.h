// Animation manager: named animation data blocks shared by reference count.
// Owned by the core; holds nothing that depends on the device.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "dvCLinkedArrays.h"

struct dvCAnimation {
  void* Data;               // heap block owned by the animation, freed on destroy
  char Name[256];           // empty marks a free slot
  uint32_t ReferenceCount;  // holders; destroyed when it drops to 0
};

class dvCAnimationManager {
 public:
  dvCLinkedArrays Animations;

  void Clear();
  bool Init(uint32_t elementsPerArray);
  void Shutdown();

  // Shares a live animation of that name (one more reference; the data given
  // is then not used), or keeps a copy of the size bytes of data in a new
  // record (no block for no data).
  dvCAnimation* Create(const char* name, const void* data, size_t size);
  void Destroy(dvCAnimation** animation);
  void ForceDestroy(dvCAnimation** animation);
};

#if !defined(_WIN64)
static_assert(sizeof(dvCAnimation) == 264, "dvCAnimation is 264 bytes in the 32-bit build");
#endif
