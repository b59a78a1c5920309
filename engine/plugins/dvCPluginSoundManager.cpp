#include "dvCPluginSoundManager.h"

#include <string.h>

void dvCPluginSoundManager::Clear() { memset(this, 0, sizeof(*this)); }

bool dvCPluginSoundManager::Init(uint32_t samplesPerArray, uint32_t buffersPerArray) {
  (void)samplesPerArray;
  (void)buffersPerArray;
  return true;
}

void dvCPluginSoundManager::Shutdown() {}

void dvCPluginSoundManager::Update() {}
