#include "dvSplash.h"

#include <mmsystem.h>
#include <stdint.h>
#include <stdlib.h>

#include "dvLzCodec.h"
#include "dvSplashImage.h"

namespace {

const char* const kSplashClass = "Splash";
const double kFadeSeconds = 0.25;
const uint32_t kBitmapHeaderSize = 54;

// Half of a signed distance, rounded down (toward minus infinity): a screen
// one pixel narrower than the image puts the window at -1, not 0.
int FloorHalf(int value) { return value >= 0 ? value / 2 : -((1 - value) / 2); }

uint32_t ReadLittleEndian32(const uint8_t* p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) |
         ((uint32_t)p[3] << 24);
}

// Seconds since `startTicks`. The millisecond counter wraps after 49.7 days;
// unsigned subtraction keeps the elapsed time right across the wrap, so a
// fade that straddles it still ends.
double SecondsSince(DWORD startTicks) { return (DWORD)(timeGetTime() - startTicks) * 0.001; }

// The built-in image is packed twice; both unpacked sizes must be those of the
// image the build put in, otherwise nothing is shown.
HBITMAP CreateBuiltInBitmap() {
  uint32_t innerSize = 0;
  uint8_t* inner = LzUnpack(SplashImage, SplashImageSize, &innerSize);
  if (!inner) return nullptr;
  if (innerSize != SplashImageInnerSize) {
    free(inner);
    return nullptr;
  }
  HBITMAP bitmap = nullptr;
  uint32_t fileSize = 0;
  uint8_t* file = LzUnpack(inner, innerSize, &fileSize);
  if (file && fileSize == SplashImageBitmapSize && fileSize >= kBitmapHeaderSize) {
    int32_t width = (int32_t)ReadLittleEndian32(file + 18);
    int32_t height = (int32_t)ReadLittleEndian32(file + 22);
    // The pixels must lie inside the file before CreateBitmap reads them.
    uint64_t pixelBytes = (uint64_t)(uint32_t)width * (uint32_t)height * 4;
    if (width > 0 && height > 0 && kBitmapHeaderSize + pixelBytes <= fileSize)
      bitmap = CreateBitmap(width, height, 1, 32, file + kBitmapHeaderSize);
  }
  free(file);
  free(inner);
  return bitmap;
}

void PumpMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

// One display step: the whole bitmap with its own alpha, scaled by `alpha`.
void Display(HWND window, HDC source, SIZE size, BYTE alpha) {
  POINT origin = {0, 0};
  BLENDFUNCTION blend = {AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA};
  UpdateLayeredWindow(window, nullptr, nullptr, &size, source, &origin, 0, &blend, ULW_ALPHA);
  Sleep(1);
  PumpMessages();
}

}  // namespace

void ShowSplash(HBITMAP bitmap, float holdSeconds) {
  if (!bitmap) bitmap = CreateBuiltInBitmap();
  if (!bitmap) return;

  BITMAP info = {};
  GetObjectA(bitmap, sizeof(info), &info);
  SIZE size = {info.bmWidth, info.bmHeight};

  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA windowClass = {};
  windowClass.style = CS_OWNDC;
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
  windowClass.lpszClassName = kSplashClass;
  RegisterClassA(&windowClass);

  // Centred on the primary screen; a screen smaller than the image puts the
  // window partly off-screen, still centred.
  int16_t x = (int16_t)FloorHalf(GetSystemMetrics(SM_CXSCREEN) - size.cx);
  int16_t y = (int16_t)FloorHalf(GetSystemMetrics(SM_CYSCREEN) - size.cy);

  // The owner window keeps the splash off the task bar; it is never shown.
  HWND owner = CreateWindowExA(WS_EX_LAYERED, kSplashClass, "Splash", WS_POPUP, x, y, size.cx,
                               size.cy, nullptr, nullptr, instance, nullptr);
  HWND window = CreateWindowExA(WS_EX_LAYERED, kSplashClass, "Splash", WS_POPUP, x, y, size.cx,
                                size.cy, owner, nullptr, instance, nullptr);
  SetWindowPos(window, HWND_NOTOPMOST, x, y, size.cx, size.cy,
               SWP_SHOWWINDOW | SWP_FRAMECHANGED);

  HDC windowDC = GetDC(window);
  HDC memoryDC = CreateCompatibleDC(windowDC);
  ReleaseDC(window, windowDC);
  HGDIOBJ previous = SelectObject(memoryDC, bitmap);
  SetForegroundWindow(window);
  SetActiveWindow(window);
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);

  DWORD start = timeGetTime();
  for (double elapsed = 0; elapsed < kFadeSeconds; elapsed = SecondsSince(start))
    Display(window, memoryDC, size, (BYTE)(elapsed * 4 * 255));
  start = timeGetTime();
  while (SecondsSince(start) < holdSeconds) Display(window, memoryDC, size, 255);
  start = timeGetTime();
  for (double elapsed = 0; elapsed < kFadeSeconds; elapsed = SecondsSince(start))
    Display(window, memoryDC, size, (BYTE)((kFadeSeconds - elapsed) * 4 * 255));
  Sleep(100);

  SelectObject(memoryDC, previous);
  DeleteObject(bitmap);
  DeleteDC(memoryDC);
  DestroyWindow(window);
  DestroyWindow(owner);
  UnregisterClassA(kSplashClass, instance);
}
