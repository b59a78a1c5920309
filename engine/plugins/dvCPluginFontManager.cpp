#include "dvCPluginFontManager.h"

#include <string.h>

void dvCPluginFontManager::Clear() { memset(this, 0, sizeof(*this)); }

bool dvCPluginFontManager::Init(uint32_t elementsPerArray) {
  (void)elementsPerArray;
  return true;
}

void dvCPluginFontManager::Shutdown() {}

void dvCPluginFontManager::OnLostDevice() {}

void dvCPluginFontManager::OnResetDevice() {}
