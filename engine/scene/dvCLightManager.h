/// \file
/// Light manager: plain named light records, not reference-counted. Owned by
/// the core; holds nothing that depends on the device.
#pragma once

#include <stdint.h>

#include "dvCLinkedArrays.h"

/// One named light; so far a name only.
struct dvCLight {
  char Name[256];  ///< empty marks a free slot
};

/// \copydoc dvCLightManager.h
class dvCLightManager {
 public:
  dvCLinkedArrays Lights;  ///< dvCLight records

  /// Sets every field to zero.
  void Clear();
  /// Clears the manager and sets up its table, elementsPerArray records per array;
  /// always true (a table without its first array grows on first use).
  bool Init(uint32_t elementsPerArray);
  /// Destroys every light still alive, each after an error line, and frees the table.
  void Shutdown();

  /// Returns the live light of that name unchanged, or a new one.
  /// Null after an error line when the name is empty or too long, or memory runs out.
  dvCLight* Create(const char* name);
  /// Frees the record and sets *light to null (an empty record leaves the pointer
  /// as it was). A record the manager does not hold loses its name after an error line.
  void Destroy(dvCLight** light);
};

static_assert(sizeof(dvCLight) == 256, "dvCLight is its name");
