#include "dvCCameraManager.h"

#include <string.h>

void dvCCameraManager::Clear() { memset(this, 0, sizeof(*this)); }

bool dvCCameraManager::Init(uint32_t elementsPerArray) {
  (void)elementsPerArray;
  return true;
}

void dvCCameraManager::Shutdown() {}
