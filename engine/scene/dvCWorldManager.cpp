#include "dvCWorldManager.h"

#include <string.h>

void dvCWorldManager::Clear() { memset(this, 0, sizeof(*this)); }

bool dvCWorldManager::Init(uint32_t elementsPerArray) {
  (void)elementsPerArray;
  return true;
}

void dvCWorldManager::Shutdown() {}
