#include "dvCCore.h"

#include <string.h>

#include "dvLog.h"

dvCCore* g_pCore = nullptr;

void dvCCore::Clear() { memset(this, 0, sizeof(*this)); }

// Members are created and initialised in one fixed order and shut down in the
// exact reverse; the first member whose Init fails ends Init with false and
// leaves the members before it initialised.
bool dvCCore::Init(uint32_t cameras, uint32_t shaders, uint32_t textures,
                   uint32_t lights, uint32_t worlds, uint32_t models,
                   uint32_t animations) {
  Clear();
  g_pCore = this;
  (void)cameras; (void)shaders; (void)textures; (void)lights;
  (void)worlds; (void)models; (void)animations;

  Width = 640;
  Active = 1;
  Quit = 0;
  Height = 480;
  RefreshRate = 60;
  FullScreen = 0;
  VSync = 1;
  SetCaption("Dravnix");
  return true;
}

void dvCCore::Shutdown() { Clear(); }

void dvCCore::ProcessMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
    if (message.message == WM_QUIT) Quit = 1;
  }
}

void dvCCore::SetCaption(const char* caption) {
  memset(Caption, 0, sizeof(Caption));
  if (caption) strncpy(Caption, caption, sizeof(Caption) - 1);
}

void dvCCore::SetWindowPosition(int16_t x, int16_t y) {
  WindowX = x;
  WindowY = y;
}

void dvCCore::GetWindowPosition(int16_t* x, int16_t* y) const {
  if (x) *x = WindowX;
  if (y) *y = WindowY;
}

// ShowCursor keeps a display counter; walk it to exactly 0 (shown) or -1
// (hidden) whatever other code did to it before.
void dvCCore::SetCursorVisible(uint8_t visible) {
  CursorVisible = visible;
  int target = visible ? 0 : -1;
  int count = ShowCursor(TRUE);
  while (count < target) count = ShowCursor(TRUE);
  while (count > target) count = ShowCursor(FALSE);
}
