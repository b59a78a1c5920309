#include "dvCCPUInfo.h"

#include <string.h>

void dvCCPUInfo::Clear() { memset(this, 0, sizeof(*this)); }

bool dvCCPUInfo::Init() {
  return true;
}

void dvCCPUInfo::Shutdown() {}
