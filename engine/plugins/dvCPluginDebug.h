// Queued 2D and 3D debug primitives and texts.
// PLACEHOLDER: the spine creates, initialises and shuts this down in its
// place; the class itself is built by its own issue and replaces this file.
#pragma once

#include <stdint.h>

class dvCPluginDebug {
 public:
  void Clear();
  bool Init(uint32_t maxTexts, uint32_t maxPoints2D, uint32_t maxLines2D, uint32_t maxPoints3D, uint32_t maxLines3D, uint32_t maxTriangles3D);
  void Shutdown();
  void Render3D();
  void Render2D();
  void OnLostDevice();
  void OnResetDevice();
};
