#include "dvCPluginQuadManager.h"

#include <string.h>

void dvCPluginQuadManager::Clear() { memset(this, 0, sizeof(*this)); }

bool dvCPluginQuadManager::Init(uint32_t elementsPerArray) {
  (void)elementsPerArray;
  return true;
}

void dvCPluginQuadManager::Shutdown() {}

void dvCPluginQuadManager::OnLostDevice() {}

void dvCPluginQuadManager::OnResetDevice() {}
