// The splash window: a layered "Splash" window of the bitmap's size, centred,
// with a hidden owner, shown while the splash runs; afterwards the windows,
// the class and the bitmap are gone.
#include <gtest/gtest.h>

#include <windows.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "dvLzCodec.h"
#include "dvSplash.h"
#include "dvSplashImage.h"

namespace {

struct CSeen {
  int Ticks = 0;
  HWND Window = nullptr;
  HWND Owner = nullptr;
  bool Visible = false;
  bool OwnerVisible = false;
  LONG_PTR ExStyle = 0;
  LONG_PTR Style = 0;
  RECT Rect = {};
};
CSeen g_Seen;

// Tests run side by side on one display: only this process's windows count.
HWND FindOwnSplash(HWND after) {
  HWND window = after;
  while ((window = FindWindowExA(nullptr, window, "Splash", "Splash")) != nullptr) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId()) return window;
  }
  return nullptr;
}

// Runs inside the splash's own message pumping.
void CALLBACK LookAtSplash(HWND, UINT, UINT_PTR, DWORD) {
  ++g_Seen.Ticks;
  HWND window = nullptr;
  // The owner is the "Splash" window that has no owner itself.
  while ((window = FindOwnSplash(window)) != nullptr) {
    HWND owner = GetWindow(window, GW_OWNER);
    if (!owner) continue;
    g_Seen.Window = window;
    g_Seen.Owner = owner;
    g_Seen.Visible = IsWindowVisible(window) != 0;
    g_Seen.OwnerVisible = IsWindowVisible(owner) != 0;
    g_Seen.ExStyle = GetWindowLongPtrA(window, GWL_EXSTYLE);
    g_Seen.Style = GetWindowLongPtrA(window, GWL_STYLE);
    GetWindowRect(window, &g_Seen.Rect);
  }
}

HBITMAP MakeBitmap(int width, int height) {
  std::vector<uint32_t> pixels((size_t)width * height, 0x80402010u);  // premultiplied, alpha 0x80
  return CreateBitmap(width, height, 1, 32, pixels.data());
}

void ShowAndWatch(HBITMAP bitmap, float hold) {
  g_Seen = CSeen();
  UINT_PTR timer = SetTimer(nullptr, 0, 40, LookAtSplash);
  ShowSplash(bitmap, hold);
  KillTimer(nullptr, timer);
}

void ExpectAllGone() {
  EXPECT_EQ(FindOwnSplash(nullptr), nullptr);
  WNDCLASSA windowClass;
  EXPECT_FALSE(GetClassInfoA(GetModuleHandleA(nullptr), "Splash", &windowClass))
      << "the class is unregistered";
}

}  // namespace

TEST(Splash, GivenBitmapIsShownCentredInALayeredWindowAndDeletedAfterwards) {
  HBITMAP bitmap = MakeBitmap(200, 100);
  ASSERT_NE(bitmap, nullptr);
  ShowAndWatch(bitmap, 0.1f);

  ASSERT_GT(g_Seen.Ticks, 0) << "the splash pumps the thread's messages";
  ASSERT_NE(g_Seen.Window, nullptr);
  EXPECT_TRUE(g_Seen.Visible);
  EXPECT_FALSE(g_Seen.OwnerVisible);
  EXPECT_TRUE(g_Seen.ExStyle & WS_EX_LAYERED);
  EXPECT_TRUE(g_Seen.Style & WS_POPUP);
  int x = (GetSystemMetrics(SM_CXSCREEN) - 200) / 2;
  int y = (GetSystemMetrics(SM_CYSCREEN) - 100) / 2;
  EXPECT_EQ(g_Seen.Rect.left, x);
  EXPECT_EQ(g_Seen.Rect.top, y);
  EXPECT_EQ(g_Seen.Rect.right - g_Seen.Rect.left, 200);
  EXPECT_EQ(g_Seen.Rect.bottom - g_Seen.Rect.top, 100);

  ExpectAllGone();
  BITMAP info;
  EXPECT_EQ(GetObjectA(bitmap, sizeof(info), &info), 0) << "the bitmap was deleted";
}

TEST(Splash, BuiltInImageIsShownWithoutABitmap) {
  ShowAndWatch(nullptr, 0.0f);
  ASSERT_NE(g_Seen.Window, nullptr);
  // The window has the size that the image's file header gives.
  uint32_t size = 0;
  uint8_t* inner = LzUnpack(SplashImage, SplashImageSize, &size);
  ASSERT_NE(inner, nullptr);
  uint8_t* file = LzUnpack(inner, size, &size);
  ASSERT_NE(file, nullptr);
  int32_t width, height;
  memcpy(&width, file + 18, 4);
  memcpy(&height, file + 22, 4);
  free(file);
  free(inner);
  EXPECT_EQ(g_Seen.Rect.right - g_Seen.Rect.left, width);
  EXPECT_EQ(g_Seen.Rect.bottom - g_Seen.Rect.top, height);
  EXPECT_EQ(g_Seen.Rect.left, (GetSystemMetrics(SM_CXSCREEN) - width) / 2);
  EXPECT_EQ(g_Seen.Rect.top, (GetSystemMetrics(SM_CYSCREEN) - height) / 2);
  ExpectAllGone();
}
