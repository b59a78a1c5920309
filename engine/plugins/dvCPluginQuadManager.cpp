// Quad manager: see dvQuadSpriteTable.h for the implementation it shares
// with the sprite manager; only the texts are its own.
#include "dvCPluginQuadManager.h"

#include <string.h>

#include "dvQuadSpriteTable.h"

namespace {

const dvSQuadSpriteTexts kTexts = {
    "dvCPluginQuadManager::Init",
    "dvCPluginQuadManager::Destroy",
    "dvCPluginQuadManager::Shutdown",
    "Initializing dvCPluginQuadManager\n",
    "Shutting down dvCPluginQuadManager\n",
    " Destroying quad: %s\n",
    "Failed to destroy quad: %s\n",
    "Found not destroyed quad: %s\n",
};

}  // namespace

void dvCPluginQuadManager::Clear() { memset(this, 0, sizeof(*this)); }

// Always succeeds: the manager works without its declaration.
bool dvCPluginQuadManager::Init(uint32_t elementsPerArray) {
  DV_LOG(kTexts.InitLocation, "%s", kTexts.Initializing);
  Clear();
  Quads.Init(sizeof(dvCQuad), elementsPerArray);
  OnResetDevice();
  return true;
}

void dvCPluginQuadManager::Shutdown() {
  DV_LOG(kTexts.ShutdownLocation, "%s", kTexts.ShuttingDown);
  dvQuadSpriteReportLeftovers<dvCQuad>(kTexts, &Quads);
  OnLostDevice();
  Quads.Destroy();
  Clear();
}

void dvCPluginQuadManager::Destroy(dvCQuad** quad) {
  dvQuadSpriteDestroy(kTexts, &Quads, quad);
}

void dvCPluginQuadManager::OnLostDevice() {
  dvQuadSpriteReleaseDeclaration(&VertexDeclaration);
}

void dvCPluginQuadManager::OnResetDevice() {
  dvQuadSpriteCreateDeclaration(&VertexDeclaration);
}
