// Drop-down console: commands, variables, history, display.
// PLACEHOLDER: the spine creates, initialises and shuts this down in its
// place; the class itself is built by its own issue and replaces this file.
#pragma once

#include <stdint.h>

class dvCPluginConsole {
 public:
  void Clear();
  bool Init(uint32_t commandsPerArray, bool useHighResolutionCounter);
  void Shutdown();
  void Update();
  void Render();
  void OnLostDevice();
  void OnResetDevice();
};
