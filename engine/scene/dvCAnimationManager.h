/// \file
/// Animation manager: named animation data blocks shared by reference count.
/// Owned by the core; holds nothing that depends on the device.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "dvCLinkedArrays.h"

/// One named block of animation data, shared by reference count.
struct dvCAnimation {
  void* Data;               ///< heap block owned by the animation, freed on destroy
  char Name[256];           ///< empty marks a free slot
  uint32_t ReferenceCount;  ///< holders; destroyed when it drops to 0
};

/// \copydoc dvCAnimationManager.h
class dvCAnimationManager {
 public:
  dvCLinkedArrays Animations;  ///< dvCAnimation records

  /// Sets every field to zero.
  void Clear();
  /// Clears the manager and sets up its table, elementsPerArray records per array;
  /// always true (a table without its first array grows on first use).
  bool Init(uint32_t elementsPerArray);
  /// Destroys every animation still alive, each after an error line, and frees the table.
  void Shutdown();

  /// Shares a live animation of that name (one more reference; the data given
  /// is then not used), or keeps a copy of the size bytes of data in a new
  /// record (no block for no data).
  /// Null after an error line when the name is empty or too long, or memory runs out.
  dvCAnimation* Create(const char* name, const void* data, size_t size);
  /// Gives back one reference and sets *animation to null; the last one frees the
  /// data and the record. A record the manager does not hold loses its name after an
  /// error line.
  void Destroy(dvCAnimation** animation);
  /// Destroys the animation whatever its reference count (other holders' handles
  /// then point to a free slot).
  void ForceDestroy(dvCAnimation** animation);
};

#if !defined(_WIN64)
static_assert(sizeof(dvCAnimation) == 264, "dvCAnimation is 264 bytes in the 32-bit build");
#endif
