#include "dvCPluginTimer.h"

#include <windows.h>
#include <mmsystem.h>
#include <string.h>

#include "dvLog.h"

void dvCPluginTimer::Clear() { memset(this, 0, sizeof(*this)); }

bool dvCPluginTimer::Init(bool useHighResolutionCounter) {
  DV_LOG("dvCPluginTimer::Init", "Initializing dvCPluginTimer\n");
  Clear();
  timeBeginPeriod(1);

  LARGE_INTEGER frequency;
  if (useHighResolutionCounter && QueryPerformanceFrequency(&frequency) &&
      frequency.QuadPart > 0) {
    UseHighResolutionCounter = true;
    SecondsPerTick = 1.0 / (double)frequency.QuadPart;
  } else {
    // No counter (or not asked for): the millisecond clock, silently.
    UseHighResolutionCounter = false;
    SecondsPerTick = 0.001;
  }
  StartTicks = ReadTicks();
  return true;
}

void dvCPluginTimer::Shutdown() {
  DV_LOG("dvCPluginTimer::Shutdown", "Shutting down dvCPluginTimer\n");
  timeEndPeriod(1);
  Clear();
}

// A reading below the previous one (the millisecond clock wraps after 2^32 ms)
// costs one frame of zero time; LastElapsedTicks keeps the raw value so the
// next frame measures from the new reading.
void dvCPluginTimer::Update() {
  int64_t elapsed = ReadTicks() - StartTicks;
  int64_t delta = elapsed - LastElapsedTicks;
  if (delta < 0) delta = 0;
  FrameCount += 1;
  LastElapsedTicks = elapsed;
  FrameTime = (double)delta * SecondsPerTick;
}

int64_t dvCPluginTimer::ReadTicks() const {
  if (UseHighResolutionCounter) {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
  }
  return (int64_t)(uint64_t)timeGetTime();  // 32-bit reading, upper half zero
}
