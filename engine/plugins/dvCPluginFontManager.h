/// \file
/// Font manager: named D3DX fonts handed out as pointers to their records, no
/// reference count (the first Destroy through any holder destroys the font).
/// Owned by the application (Init with 4 fonts per array); every font is
/// released before a device reset and re-created after it (OnLostDevice /
/// OnResetDevice).
#pragma once

#include <stdint.h>

#include "dvCFont.h"
#include "dvCLinkedArrays.h"

/// \copydoc dvCPluginFontManager.h
class dvCPluginFontManager {
 public:
  dvCLinkedArrays Fonts;  ///< dvCFont records

  /// Sets every field to zero.
  void Clear();
  /// Clears the manager and sets up its table, fontsPerArray records per array;
  /// always true (a table without its first array grows on first use).
  bool Init(uint32_t fontsPerArray);
  /// Destroys every font still alive, each after an error line, and frees the table.
  void Shutdown();

  /// Creates a font of that typeface, size and weight on the device.
  /// sizePoints is converted to pixels at the screen's dots per inch. An
  /// existing name returns that font unchanged.
  /// Null after an error line when the name is empty or too long, there is no
  /// device, D3DX cannot make the font, or memory runs out.
  dvCFont* Create(const char* name, const char* faceName, int32_t sizePoints, int32_t weight);
  /// Releases the font and frees the record; a font already destroyed through
  /// another holder is left alone. A record the manager does not hold loses its name
  /// after an error line.
  /// Sets *font to null.
  void Destroy(dvCFont** font);

  /// Before a device reset: tells every font.
  void OnLostDevice();
  /// After a device reset: tells every font.
  void OnResetDevice();
};
