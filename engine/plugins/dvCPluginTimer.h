/// \file
/// Frame timer: the time between two frames and the number of frames. Reads
/// the high-resolution performance counter, or the millisecond multimedia
/// clock when asked to or when there is no counter, and holds the multimedia
/// timer resolution at 1 ms from Init to Shutdown. Owned by the application,
/// which updates it once per frame after the message pump.
#pragma once

#include <stdint.h>

/// \copydoc dvCPluginTimer.h
class dvCPluginTimer {
 public:
  double SecondsPerTick;          ///< 1 / counter frequency, or 0.001 for the ms clock
  double FrameTime;               ///< seconds between the last two updates, never negative
  uint64_t FrameCount;            ///< updates since Init
  int64_t StartTicks;             ///< reading taken by Init
  int64_t LastElapsedTicks;       ///< StartTicks to the previous reading, unclamped
  bool UseHighResolutionCounter;  ///< false: timeGetTime is read

  /// Sets every field to zero.
  void Clear();
  /// Sets the multimedia timer resolution to 1 ms, selects the clock (the
  /// performance counter when asked for and present) and takes the start reading.
  /// Always true.
  bool Init(bool useHighResolutionCounter);
  /// Gives the 1 ms timer resolution back and clears.
  void Shutdown();
  /// Once per frame: measures FrameTime since the last update and counts the frame.
  void Update();

 private:
  int64_t ReadTicks() const;
};
