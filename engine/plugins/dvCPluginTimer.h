// Frame timer: the time between two frames and the number of frames. Reads
// the high-resolution performance counter, or the millisecond multimedia
// clock when asked to or when there is no counter, and holds the multimedia
// timer resolution at 1 ms from Init to Shutdown. Owned by the application,
// which updates it once per frame after the message pump.
#pragma once

#include <stdint.h>

class dvCPluginTimer {
 public:
  double SecondsPerTick;          // 1 / counter frequency, or 0.001 for the ms clock
  double FrameTime;               // seconds between the last two updates, never negative
  uint64_t FrameCount;            // updates since Init
  int64_t StartTicks;             // reading taken by Init
  int64_t LastElapsedTicks;       // StartTicks to the previous reading, unclamped
  bool UseHighResolutionCounter;  // false: timeGetTime is read

  void Clear();
  bool Init(bool useHighResolutionCounter);
  void Shutdown();
  void Update();

 private:
  int64_t ReadTicks() const;
};
