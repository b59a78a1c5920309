#include "dvCPluginProfiler.h"

#include <string.h>

void dvCPluginProfiler::Clear() { memset(this, 0, sizeof(*this)); }

bool dvCPluginProfiler::Init(bool useHighResolutionCounter) {
  (void)useHighResolutionCounter;
  return true;
}

void dvCPluginProfiler::Shutdown() {}
