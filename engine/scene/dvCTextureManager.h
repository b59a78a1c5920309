// Named textures, shared by reference count, and their search path.
// PLACEHOLDER: the spine creates, initialises and shuts this down in its
// place; the class itself is built by its own issue and replaces this file.
#pragma once

#include <stdint.h>

class dvCTextureManager {
 public:
  void Clear();
  bool Init(uint32_t elementsPerArray);
  void Shutdown();
  void SetPath(const char* path);
};
