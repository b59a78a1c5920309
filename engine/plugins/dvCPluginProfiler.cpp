/*
 * Chooses between two clocks and stores the length of one tick in seconds; Init zeroes Entries
 * without freeing it, so Shutdown must come before a second Init.
 */
#include "dvCPluginProfiler.h"

#include <windows.h>
#include <stdlib.h>
#include <string.h>

#include "dvLog.h"

void dvCPluginProfiler::Clear() { memset(this, 0, sizeof(*this)); }

// Unlike the timer, the profiler leaves the multimedia timer resolution alone
// and takes no start reading.
bool dvCPluginProfiler::Init(bool useHighResolutionCounter) {
  DV_LOG("dvCPluginProfiler::Init", "Initializing dvCPluginProfiler\n");
  Clear();
  LARGE_INTEGER frequency;
  // The check for a positive frequency keeps the division below from dividing by zero.
  if (useHighResolutionCounter && QueryPerformanceFrequency(&frequency) &&
      frequency.QuadPart > 0) {
    UseHighResolutionCounter = true;
    // A counter running at 10,000,000 ticks per second gives 0.0000001.
    SecondsPerTick = 1.0 / (double)frequency.QuadPart;
  } else {
    UseHighResolutionCounter = false;
    SecondsPerTick = 0.001;
  }
  Capacity = 32;
  return true;
}

void dvCPluginProfiler::Shutdown() {
  DV_LOG("dvCPluginProfiler::Shutdown", "Shutting down dvCPluginProfiler\n");
  if (Entries) {
    free(Entries);
    Entries = nullptr;
  }
  Clear();
}
