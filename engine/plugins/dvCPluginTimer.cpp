#include "dvCPluginTimer.h"

#include <string.h>

void dvCPluginTimer::Clear() { memset(this, 0, sizeof(*this)); }

bool dvCPluginTimer::Init(bool useHighResolutionCounter) {
  (void)useHighResolutionCounter;
  return true;
}

void dvCPluginTimer::Shutdown() {}

void dvCPluginTimer::Update() {}
