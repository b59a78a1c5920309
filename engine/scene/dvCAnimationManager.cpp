#include "dvCAnimationManager.h"

#include <string.h>

void dvCAnimationManager::Clear() { memset(this, 0, sizeof(*this)); }

bool dvCAnimationManager::Init(uint32_t elementsPerArray) {
  (void)elementsPerArray;
  return true;
}

void dvCAnimationManager::Shutdown() {}
