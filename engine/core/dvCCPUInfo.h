// Processor identification, logged at start-up.
// PLACEHOLDER: the spine creates, initialises and shuts this down in its
// place; the class itself is built by its own issue and replaces this file.
#pragma once

#include <stdint.h>

class dvCCPUInfo {
 public:
  void Clear();
  bool Init();
  void Shutdown();
};
