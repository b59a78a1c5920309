#include "dvCModelManager.h"

#include <string.h>

void dvCModelManager::Clear() { memset(this, 0, sizeof(*this)); }

bool dvCModelManager::Init(uint32_t elementsPerArray) {
  (void)elementsPerArray;
  return true;
}

void dvCModelManager::Shutdown() {}

void dvCModelManager::OnLostDevice() {}

void dvCModelManager::OnResetDevice() {}
