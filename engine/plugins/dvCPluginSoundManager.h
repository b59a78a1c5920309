// DirectSound device, samples and playing buffers.
// PLACEHOLDER: the spine creates, initialises and shuts this down in its
// place; the class itself is built by its own issue and replaces this file.
#pragma once

#include <stdint.h>

class dvCPluginSoundManager {
 public:
  void Clear();
  bool Init(uint32_t samplesPerArray, uint32_t buffersPerArray);
  void Shutdown();
  void Update();
};
