// Named shaders (effects), shared by reference count.
// PLACEHOLDER: the spine creates, initialises and shuts this down in its
// place; the class itself is built by its own issue and replaces this file.
#pragma once

#include <stdint.h>

class dvCShaderManager {
 public:
  void Clear();
  bool Init(uint32_t elementsPerArray);
  void Shutdown();
  void OnLostDevice();
  void OnResetDevice();
};
