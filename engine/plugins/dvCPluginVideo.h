// AVI video streams and their sound device.
// PLACEHOLDER: the spine creates, initialises and shuts this down in its
// place; the class itself is built by its own issue and replaces this file.
#pragma once

#include <stdint.h>

class dvCPluginVideo {
 public:
  void Clear();
  bool Init(uint32_t streamsPerArray);
  void Shutdown();
};
