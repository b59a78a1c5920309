#include "dvCPluginSpriteManager.h"

#include <string.h>

void dvCPluginSpriteManager::Clear() { memset(this, 0, sizeof(*this)); }

bool dvCPluginSpriteManager::Init(uint32_t elementsPerArray) {
  (void)elementsPerArray;
  return true;
}

void dvCPluginSpriteManager::Shutdown() {}

void dvCPluginSpriteManager::OnLostDevice() {}

void dvCPluginSpriteManager::OnResetDevice() {}
