// The core's own operations: caption, cursor counter, message pump.
#include <gtest/gtest.h>

#include <string.h>
#include <string>
#include <vector>

#include "dvCCore.h"

TEST(Core, SetCaptionKeepsAtMost63CharactersAndZeroFillsTheRest) {
  dvCCore core;
  core.Clear();
  const std::string longText(70, 'x');
  memset(core.Caption, 'y', sizeof(core.Caption));
  core.SetCaption(longText.c_str());
  EXPECT_EQ(std::string(core.Caption), std::string(63, 'x'));
  core.SetCaption("Dravnix");
  EXPECT_STREQ(core.Caption, "Dravnix");
  for (size_t i = 7; i < sizeof(core.Caption); ++i) EXPECT_EQ(core.Caption[i], 0);
}

TEST(Core, SetCursorVisibleLeavesTheDisplayCounterExactlyAtItsTarget) {
  dvCCore core;
  core.Clear();
  ShowCursor(FALSE);
  ShowCursor(FALSE);  // other code hid it twice
  core.SetCursorVisible(1);
  EXPECT_EQ(core.CursorVisible, 1);
  EXPECT_EQ(ShowCursor(TRUE), 1) << "counter was exactly 0";
  ShowCursor(TRUE);
  ShowCursor(TRUE);  // now 3
  core.SetCursorVisible(0);
  EXPECT_EQ(ShowCursor(TRUE), 0) << "counter was exactly -1";
}

namespace {
std::vector<UINT> g_dispatched;
LRESULT CALLBACK RecordDispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= WM_USER) g_dispatched.push_back(message);
  return DefWindowProcA(window, message, wParam, lParam);
}
}  // namespace

// PostQuitMessage is always delivered after every posted message, so the quit
// goes into the queue in order, between two posted messages: a pump that
// stopped at it would leave the second one undelivered.
TEST(Core, ProcessMessagesSetsQuitAndStillEmptiesTheQueueBehindIt) {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = RecordDispatch;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "dvCoreQuitTest";
  ASSERT_TRUE(RegisterClassA(&windowClass));
  HWND window = CreateWindowA("dvCoreQuitTest", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              windowClass.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {}  // creation messages
  g_dispatched.clear();

  dvCCore core;
  core.Clear();
  ASSERT_TRUE(PostMessageA(window, WM_USER, 0, 0));
  ASSERT_TRUE(PostThreadMessageA(GetCurrentThreadId(), WM_QUIT, 0, 0));
  ASSERT_TRUE(PostMessageA(window, WM_USER + 1, 0, 0));
  core.ProcessMessages();
  EXPECT_EQ(core.Quit, 1);
  EXPECT_EQ(g_dispatched, (std::vector<UINT>{WM_USER, WM_USER + 1}));
  EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));

  DestroyWindow(window);
  UnregisterClassA("dvCoreQuitTest", windowClass.hInstance);
}
