// Keys, mouse and joysticks.
// PLACEHOLDER: the spine creates, initialises and shuts this down in its
// place; the class itself is built by its own issue and replaces this file.
#pragma once

#include <stdint.h>

class dvCPluginInput {
 public:
  void Clear();
  bool Init();
  void Shutdown();
  void Update();
};
