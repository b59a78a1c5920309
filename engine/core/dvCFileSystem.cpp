#include "dvCFileSystem.h"

#include <string.h>

void dvCFileSystem::Clear() { memset(this, 0, sizeof(*this)); }

bool dvCFileSystem::Init() {
  return true;
}

void dvCFileSystem::Shutdown() {}
