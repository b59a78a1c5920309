// The core's own operations: caption, cursor counter, message pump.
#include <gtest/gtest.h>

#include <string.h>
#include <string>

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

TEST(Core, ProcessMessagesSetsQuitAndStillEmptiesTheQueueBehindIt) {
  dvCCore core;
  core.Clear();
  const DWORD thread = GetCurrentThreadId();
  PostThreadMessageA(thread, WM_USER, 0, 0);
  PostQuitMessage(0);
  PostThreadMessageA(thread, WM_USER + 1, 0, 0);
  core.ProcessMessages();
  EXPECT_EQ(core.Quit, 1);
  MSG message;
  EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
}
