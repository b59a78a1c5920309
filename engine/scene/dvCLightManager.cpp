#include "dvCLightManager.h"

#include <string.h>

void dvCLightManager::Clear() { memset(this, 0, sizeof(*this)); }

bool dvCLightManager::Init(uint32_t elementsPerArray) {
  (void)elementsPerArray;
  return true;
}

void dvCLightManager::Shutdown() {}
