// Sprite manager: see dvQuadSpriteTable.h for the implementation it shares
// with the quad manager; only the texts are its own.
#include "dvCPluginSpriteManager.h"

#include <string.h>

#include "dvQuadSpriteTable.h"

namespace {

const dvSQuadSpriteTexts kTexts = {
    "dvCPluginSpriteManager::Init",
    "dvCPluginSpriteManager::Destroy",
    "dvCPluginSpriteManager::Shutdown",
    "Initializing dvCPluginSpriteManager\n",
    "Shutting down dvCPluginSpriteManager\n",
    " Destroying sprite: %s\n",
    "Failed to destroy sprite: %s\n",
    "Found not destroyed sprite: %s\n",
};

}  // namespace

void dvCPluginSpriteManager::Clear() { memset(this, 0, sizeof(*this)); }

// Always succeeds: the manager works without its declaration.
bool dvCPluginSpriteManager::Init(uint32_t elementsPerArray) {
  DV_LOG(kTexts.InitLocation, "%s", kTexts.Initializing);
  Clear();
  Sprites.Init(sizeof(dvCSprite), elementsPerArray);
  OnResetDevice();
  return true;
}

void dvCPluginSpriteManager::Shutdown() {
  DV_LOG(kTexts.ShutdownLocation, "%s", kTexts.ShuttingDown);
  dvQuadSpriteReportLeftovers<dvCSprite>(kTexts, &Sprites);
  OnLostDevice();
  Sprites.Destroy();
  Clear();
}

void dvCPluginSpriteManager::Destroy(dvCSprite** sprite) {
  dvQuadSpriteDestroy(kTexts, &Sprites, sprite);
}

void dvCPluginSpriteManager::OnLostDevice() {
  dvQuadSpriteReleaseDeclaration(&VertexDeclaration);
}

void dvCPluginSpriteManager::OnResetDevice() {
  dvQuadSpriteCreateDeclaration(&VertexDeclaration);
}
