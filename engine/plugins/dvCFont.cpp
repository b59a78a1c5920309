#include "dvCFont.h"

#include <string.h>

#include "dvCCameraManager.h"
#include "dvCCore.h"

namespace {

const DWORD kWrapFormat = DT_WORDBREAK | DT_EXPANDTABS;  // 0x50
const DWORD kMeasureColour = 0xFFFFFFFF;

// length -1: the whole zero-terminated text.
RECT Measure(ID3DXFont* font, const char* text, INT length) {
  RECT rect = {0, 0, 0, 0};
  if (font && length != 0)
    font->DrawTextA(nullptr, text, length, &rect, DT_CALCRECT, kMeasureColour);
  return rect;
}

// Text goes inside the current pass's viewport; with no current camera the
// origin is the render target's own.
void ViewportOrigin(LONG* x, LONG* y) {
  *x = *y = 0;
  if (!g_pCore || !g_pCore->CameraManager) return;
  const dvCCamera* camera = g_pCore->CameraManager->CurrentCamera;
  if (!camera) return;
  *x = (LONG)camera->Viewport.X;
  *y = (LONG)camera->Viewport.Y;
}

}  // namespace

void dvCFont::RenderText(const char* text, float x, float y, float width, float height,
                         bool wrap, uint32_t colour) {
  if (!text || !Font) return;
  LONG vx, vy;
  ViewportOrigin(&vx, &vy);
  RECT rect;
  rect.left = (LONG)x + vx;
  rect.top = (LONG)y + vy;
  rect.right = (LONG)(x + width) + vx;
  rect.bottom = (LONG)(y + height) + vy;
  Font->DrawTextA(nullptr, text, -1, &rect, wrap ? kWrapFormat : DT_NOCLIP, colour);
}

uint32_t dvCFont::GetTextWidth(const char* text) {
  if (!text) return 0;
  size_t length = strlen(text);
  uint32_t trailingSpaces = 0;
  while (length > 0 && text[length - 1] == ' ') {
    length--;
    trailingSpaces++;
  }
  // Some D3DX builds leave trailing spaces out of the measurement and some do
  // not: measure without them and count them here.
  RECT rect = Measure(Font, text, (INT)length);
  return (uint32_t)(rect.right - rect.left) + trailingSpaces * SpaceWidth;
}

uint32_t dvCFont::GetTextHeight(const char* text) {
  if (!text) return 0;
  RECT rect = Measure(Font, text, -1);
  return (uint32_t)(rect.bottom - rect.top);
}
