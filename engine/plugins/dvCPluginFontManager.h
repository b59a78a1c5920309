// Font manager: named D3DX fonts handed out as pointers to their records, no
// reference count (the first Destroy through any holder destroys the font).
// Owned by the application (Init with 4 fonts per array); every font is
// released before a device reset and re-created after it (OnLostDevice /
// OnResetDevice).
#pragma once

#include <stdint.h>

#include "dvCFont.h"
#include "dvCLinkedArrays.h"

class dvCPluginFontManager {
 public:
  dvCLinkedArrays Fonts;  // dvCFont records

  void Clear();
  bool Init(uint32_t fontsPerArray);
  void Shutdown();

  // sizePoints is converted to pixels at the screen's dots per inch. An
  // existing name returns that font unchanged.
  dvCFont* Create(const char* name, const char* faceName, int32_t sizePoints, int32_t weight);
  // Sets *font to null.
  void Destroy(dvCFont** font);

  void OnLostDevice();
  void OnResetDevice();
};
