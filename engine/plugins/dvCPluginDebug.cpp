#include "dvCPluginDebug.h"

#include <string.h>

void dvCPluginDebug::Clear() { memset(this, 0, sizeof(*this)); }

bool dvCPluginDebug::Init(uint32_t maxTexts, uint32_t maxPoints2D, uint32_t maxLines2D, uint32_t maxPoints3D, uint32_t maxLines3D, uint32_t maxTriangles3D) {
  (void)maxTexts;
  (void)maxPoints2D;
  (void)maxLines2D;
  (void)maxPoints3D;
  (void)maxLines3D;
  (void)maxTriangles3D;
  return true;
}

void dvCPluginDebug::Shutdown() {}

void dvCPluginDebug::Render3D() {}

void dvCPluginDebug::Render2D() {}

void dvCPluginDebug::OnLostDevice() {}

void dvCPluginDebug::OnResetDevice() {}
