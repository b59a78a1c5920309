/// \file
/// One named D3DX font of the font manager: draws and measures text. Positions
/// are pixels relative to the viewport of the camera manager's current camera.
#pragma once

#include <windows.h>
#include <d3dx9.h>
#include <stdint.h>

/// \copydoc dvCFont.h
class dvCFont {
 public:
  ID3DXFont* Font;     ///< owned; released by the manager's Destroy
  char Name[256];      ///< empty marks a free slot
  char FaceName[256];  ///< typeface passed to D3DX
  uint32_t SpaceWidth; ///< pixels of one space, measured at creation

  /// Draws text in colour (ARGB) at x, y; nothing for null text or without a font.
  /// wrap: break into lines inside the box; otherwise draw unclipped from the
  /// top-left corner (width and height do not matter then).
  void RenderText(const char* text, float x, float y, float width, float height, bool wrap,
                  uint32_t colour);
  /// Pixel width of the text; 0 for null.
  /// Counts trailing spaces, which the measurement itself leaves out.
  uint32_t GetTextWidth(const char* text);
  /// Pixel height of the text as drawn; 0 for null.
  uint32_t GetTextHeight(const char* text);
};

#if !defined(_WIN64)
static_assert(sizeof(dvCFont) == 520, "dvCFont is 520 bytes in the 32-bit build");
#endif
