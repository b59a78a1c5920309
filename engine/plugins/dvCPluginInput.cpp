#include "dvCPluginInput.h"

#include <string.h>

void dvCPluginInput::Clear() { memset(this, 0, sizeof(*this)); }

bool dvCPluginInput::Init() {
  return true;
}

void dvCPluginInput::Shutdown() {}

void dvCPluginInput::Update() {}
