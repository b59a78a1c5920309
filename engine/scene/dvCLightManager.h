// Light manager: plain named light records, not reference-counted. Owned by
// the core; holds nothing that depends on the device.
#pragma once

#include <stdint.h>

#include "dvCLinkedArrays.h"

struct dvCLight {
  char Name[256];  // empty marks a free slot
};

class dvCLightManager {
 public:
  dvCLinkedArrays Lights;

  void Clear();
  bool Init(uint32_t elementsPerArray);
  void Shutdown();

  // Returns the live light of that name unchanged, or a new one.
  dvCLight* Create(const char* name);
  void Destroy(dvCLight** light);
};

static_assert(sizeof(dvCLight) == 256, "dvCLight is its name");
