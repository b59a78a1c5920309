#include "dvCPluginVideo.h"

#include <string.h>

void dvCPluginVideo::Clear() { memset(this, 0, sizeof(*this)); }

bool dvCPluginVideo::Init(uint32_t streamsPerArray) {
  (void)streamsPerArray;
  return true;
}

void dvCPluginVideo::Shutdown() {}
