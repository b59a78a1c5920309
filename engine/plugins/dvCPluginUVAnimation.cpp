/*
 * Sets a capacity without allocating anything, and frees at shut-down whatever block Entries holds
 * by then.
 */
#include "dvCPluginUVAnimation.h"

#include <stdlib.h>
#include <string.h>

#include "dvLog.h"

void dvCPluginUVAnimation::Clear() { memset(this, 0, sizeof(*this)); }

bool dvCPluginUVAnimation::Init() {
  DV_LOG("dvCPluginUVAnimation::Init", "Initializing dvCPluginUVAnimation\n");
  Clear();
  Capacity = 8;
  return true;
}

void dvCPluginUVAnimation::Shutdown() {
  DV_LOG("dvCPluginUVAnimation::Shutdown", "Shutting down dvCPluginUVAnimation\n");
  // A second Shutdown finds Entries null and frees nothing.
  if (Entries) {
    free(Entries);
    Entries = nullptr;
  }
  Clear();
}
