// The splash window: a layered "Splash" window of the bitmap's size, centred,
// with a hidden owner, shown while the splash runs; afterwards the windows,
// the class and the bitmap are gone.
#include <gtest/gtest.h>

#include <windows.h>
#include <math.h>
#include <mmsystem.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "dvCImportHook.h"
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

// A screen of a chosen size, for the splash's own GetSystemMetrics calls.
int g_ScreenWidth = 0;
int g_ScreenHeight = 0;
dvCImportHook* g_MetricsHook = nullptr;
int WINAPI FakeSystemMetrics(int index) {
  if (index == SM_CXSCREEN) return g_ScreenWidth;
  if (index == SM_CYSCREEN) return g_ScreenHeight;
  return ((int(WINAPI*)(int))g_MetricsHook->Original)(index);
}

// Every display step's constant alpha, with the time it was shown.
struct CStep {
  BYTE Alpha;
  DWORD Time;
};
std::vector<CStep> g_Steps;
dvCImportHook* g_LayeredHook = nullptr;
typedef BOOL(WINAPI* UpdateLayeredWindowProc)(HWND, HDC, POINT*, SIZE*, HDC, POINT*, COLORREF,
                                              BLENDFUNCTION*, DWORD);
BOOL WINAPI RecordLayeredUpdate(HWND window, HDC target, POINT* position, SIZE* size, HDC source,
                                POINT* origin, COLORREF key, BLENDFUNCTION* blend, DWORD flags) {
  g_Steps.push_back({blend ? blend->SourceConstantAlpha : (BYTE)0, timeGetTime()});
  return ((UpdateLayeredWindowProc)g_LayeredHook->Original)(window, target, position, size,
                                                            source, origin, key, blend, flags);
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

// A screen smaller than the image by an odd amount: the half is rounded down,
// so the window sits one more pixel to the left and top, not toward zero.
TEST(Splash, SmallerScreenPutsTheWindowOffScreenRoundedDown) {
  struct Case {
    int screenWidth, screenHeight;
  } cases[] = {{199, 97}, {0, 1}, {201, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.screenWidth << "x" << c.screenHeight);
    g_ScreenWidth = c.screenWidth;
    g_ScreenHeight = c.screenHeight;
    {
      dvCImportHook metrics("user32.dll", "GetSystemMetrics", (void*)FakeSystemMetrics);
      ASSERT_TRUE(metrics.Installed());
      g_MetricsHook = &metrics;
      ShowAndWatch(MakeBitmap(200, 100), 0.05f);
      g_MetricsHook = nullptr;
    }
    ASSERT_NE(g_Seen.Window, nullptr);
    EXPECT_EQ(g_Seen.Rect.left, (int)floor((c.screenWidth - 200) / 2.0));
    EXPECT_EQ(g_Seen.Rect.top, (int)floor((c.screenHeight - 100) / 2.0));
    EXPECT_EQ(g_Seen.Rect.right - g_Seen.Rect.left, 200);
    ExpectAllGone();
  }
}

// Fade in from near 0 below 255, hold at 255 for the hold time, fade out from
// 255 down to near 0, each fade climbing or falling steadily.
TEST(Splash, AlphaFadesInHoldsAndFadesOut) {
  g_Steps.clear();
  const DWORD holdMs = 300;
  {
    dvCImportHook layered("user32.dll", "UpdateLayeredWindow", (void*)RecordLayeredUpdate);
    ASSERT_TRUE(layered.Installed());
    g_LayeredHook = &layered;
    ShowSplash(MakeBitmap(64, 32), holdMs / 1000.0f);
    g_LayeredHook = nullptr;
  }
  ASSERT_GT(g_Steps.size(), 3u);
  size_t holdStart = 0;
  while (holdStart < g_Steps.size() && g_Steps[holdStart].Alpha != 255) ++holdStart;
  size_t holdEnd = holdStart;
  while (holdEnd < g_Steps.size() && g_Steps[holdEnd].Alpha == 255) ++holdEnd;
  ASSERT_GT(holdStart, 0u) << "a fade in before the hold";
  ASSERT_LT(holdEnd, g_Steps.size()) << "a fade out after the hold";

  EXPECT_LT(g_Steps[0].Alpha, 32);
  EXPECT_GT(g_Steps[holdStart - 1].Alpha, 128) << "the fade in climbs to near 255";
  for (size_t i = 1; i < holdStart; ++i) EXPECT_GE(g_Steps[i].Alpha, g_Steps[i - 1].Alpha);
  EXPECT_GE(g_Steps[holdEnd - 1].Time - g_Steps[holdStart].Time, holdMs - 20);

  EXPECT_GT(g_Steps[holdEnd].Alpha, 128) << "the fade out starts near 255";
  EXPECT_LT(g_Steps.back().Alpha, 64);
  for (size_t i = holdEnd + 1; i < g_Steps.size(); ++i)
    EXPECT_LE(g_Steps[i].Alpha, g_Steps[i - 1].Alpha);
  ExpectAllGone();
}
