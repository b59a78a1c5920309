// Named cameras; the current camera of a pass.
// PLACEHOLDER: the spine creates, initialises and shuts this down in its
// place; the class itself is built by its own issue and replaces this file.
#pragma once

#include <stdint.h>

class dvCCameraManager {
 public:
  void Clear();
  bool Init(uint32_t elementsPerArray);
  void Shutdown();
};
