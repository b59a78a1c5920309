/// \file
/// Texture-coordinate animations: holds a capacity of 8 entries and frees its
/// block of entries at shut-down. Owned by the application; nothing adds or
/// plays an animation yet.
#pragma once

#include <stdint.h>

/// \copydoc dvCPluginUVAnimation.h
class dvCPluginUVAnimation {
 public:
  void* Entries;     ///< heap block owned by the plug-in; null after Init
  int32_t Capacity;  ///< entries, 8 after Init

  /// Sets every field to zero.
  void Clear();
  /// Clears and sets the capacity. Always true.
  bool Init();
  /// Frees the entries, if any, and clears.
  void Shutdown();
};
