/// \file
/// Profiler time base: selects the performance counter or the millisecond
/// clock as the timer does and records the tick length and a capacity of 32
/// entries. Owned by the application; nothing takes measurements yet.
#pragma once

#include <stdint.h>

/// \copydoc dvCPluginProfiler.h
class dvCPluginProfiler {
 public:
  void* Entries;                  ///< heap block owned by the profiler; null after Init
  double SecondsPerTick;          ///< 1 / counter frequency, or 0.001 for the ms clock
  int32_t Capacity;               ///< entries, 32 after Init
  bool UseHighResolutionCounter;  ///< the performance counter was selected

  /// Sets every field to zero.
  void Clear();
  /// Selects the clock (the performance counter when asked for and present) and
  /// sets the capacity. Always true.
  bool Init(bool useHighResolutionCounter);
  /// Frees the entries, if any, and clears.
  void Shutdown();
};
