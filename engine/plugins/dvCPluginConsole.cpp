#include "dvCPluginConsole.h"

#include <string.h>

void dvCPluginConsole::Clear() { memset(this, 0, sizeof(*this)); }

bool dvCPluginConsole::Init(uint32_t commandsPerArray, bool useHighResolutionCounter) {
  (void)commandsPerArray;
  (void)useHighResolutionCounter;
  return true;
}

void dvCPluginConsole::Shutdown() {}

void dvCPluginConsole::Update() {}

void dvCPluginConsole::Render() {}

void dvCPluginConsole::OnLostDevice() {}

void dvCPluginConsole::OnResetDevice() {}
