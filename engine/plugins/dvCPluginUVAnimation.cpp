#include "dvCPluginUVAnimation.h"

#include <string.h>

void dvCPluginUVAnimation::Clear() { memset(this, 0, sizeof(*this)); }

bool dvCPluginUVAnimation::Init() {
  return true;
}

void dvCPluginUVAnimation::Shutdown() {}
