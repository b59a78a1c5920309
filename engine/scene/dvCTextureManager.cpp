#include "dvCTextureManager.h"

#include <string.h>

void dvCTextureManager::Clear() { memset(this, 0, sizeof(*this)); }

bool dvCTextureManager::Init(uint32_t elementsPerArray) {
  (void)elementsPerArray;
  return true;
}

void dvCTextureManager::Shutdown() {}

void dvCTextureManager::SetPath(const char* path) {(void)path; }
