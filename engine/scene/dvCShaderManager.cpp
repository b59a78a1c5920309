#include "dvCShaderManager.h"

#include <string.h>

void dvCShaderManager::Clear() { memset(this, 0, sizeof(*this)); }

bool dvCShaderManager::Init(uint32_t elementsPerArray) {
  (void)elementsPerArray;
  return true;
}

void dvCShaderManager::Shutdown() {}

void dvCShaderManager::OnLostDevice() {}

void dvCShaderManager::OnResetDevice() {}
