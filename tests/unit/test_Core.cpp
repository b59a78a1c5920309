// The core's own operations: start-up defaults and the failure path, caption,
// cursor counter, message pump.
#include <gtest/gtest.h>

#include <string.h>
#include <string>
#include <vector>

#include "dvCCore.h"
#include "dvCImportHook.h"
#include "dvDeviceFixture.h"

namespace {

// Return type, calling convention and parameter match Direct3DCreate9. The address reaches the
// hook as void*, so the compiler cannot report a mismatch.
IDirect3D9* WINAPI NoDirect3D(UINT) { return nullptr; }

// The program's counts of records per array.
bool InitAsTheProgramDoes(dvCCore& core) { return core.Init(4, 8, 16, 4, 4, 16, 4); }

// The messages of a log that begin with the given text, in order.
std::vector<std::string> MessagesStartingWith(const char* log, const std::string& start) {
  std::vector<std::string> found;
  const std::string messages = ReadMessages(log);
  size_t from = 0;
  while (from < messages.size()) {
    size_t end = messages.find('\n', from);
    // The last line may lack a newline. It then ends at the end of the text, and from becomes size
    // + 1, which ends the loop.
    if (end == std::string::npos) end = messages.size();
    const std::string line = messages.substr(from, end - from);
    // A line shorter than start compares unequal, so it is skipped without a length check.
    if (line.compare(0, start.size(), start) == 0) found.push_back(line);
    from = end + 1;
  }
  return found;
}

}  // namespace

TEST(Core, InitSetsTheDefaultsAndShutdownLetsGoOfEverything) {
  dvCCore core;
  core.Clear();
  // ASSERT rather than EXPECT, because the checks below read through core.D3D, which needs a
  // successful Init.
  ASSERT_TRUE(InitAsTheProgramDoes(core));
  EXPECT_EQ(g_pCore, &core);
  EXPECT_STREQ(core.Caption, "Dravnix");
  EXPECT_EQ(core.Width, 640);
  EXPECT_EQ(core.Height, 480);
  EXPECT_EQ(core.RefreshRate, 60);
  EXPECT_EQ(core.FullScreen, 0);
  EXPECT_EQ(core.VSync, 1);
  EXPECT_EQ(core.Active, 1) << "active before any window exists";
  EXPECT_EQ(core.Quit, 0);
  EXPECT_NE(core.D3D->Direct3D, nullptr);
  EXPECT_NE(core.AnimationManager, nullptr);

  core.Shutdown();
  EXPECT_EQ(g_pCore, nullptr) << "nothing may reach a core that is gone";
  EXPECT_EQ(core.D3D, nullptr);
  EXPECT_EQ(core.CPUInfo, nullptr);
  // Width was 640 above, so a zero here shows that Shutdown resets plain values as well as
  // pointers.
  EXPECT_EQ(core.Width, 0);
}

TEST(Core, WithoutDirect3DInitStopsAfterItsErrorAndShutdownStillReachesEveryMember) {
  dvCCore core;
  core.Clear();
  {
    // The inner braces end the hook's lifetime right after Init, so the replacement covers this
    // one call and not the Shutdown below.
    dvCImportHook hook("d3d9.dll", "Direct3DCreate9", (void*)NoDirect3D);
    ASSERT_TRUE(hook.Installed());
    EXPECT_FALSE(InitAsTheProgramDoes(core));
  }
  // The whole log is compared, so order counts: the cause comes first, then the member that failed
  // because of it. Any further error would break the match.
  EXPECT_EQ(ReadMessages("dvError.txt"), "Failed to create Direct3D9\nFailed to init dvCD3D\n");
  EXPECT_EQ(MessagesStartingWith("dvLog.txt", "Initializing "),
            (std::vector<std::string>{"Initializing dvCCPUInfo", "Initializing dvCD3D"}))
      << "nothing after the device wrapper is initialised";
  // Every member exists; the defaults are not set.
  EXPECT_NE(core.FileSystem, nullptr);
  EXPECT_NE(core.CameraManager, nullptr);
  EXPECT_NE(core.AnimationManager, nullptr);
  EXPECT_EQ(core.Width, 0);
  EXPECT_EQ(core.Height, 0);
  EXPECT_EQ(core.RefreshRate, 0);
  EXPECT_EQ(core.VSync, 0);
  EXPECT_EQ(core.Active, 0);
  EXPECT_STREQ(core.Caption, "");

  // The error log still holds the two Init messages. Without clearing, the check that Shutdown
  // adds no errors would fail.
  ClearLogs();
  core.Shutdown();
  // The exact sequence matters, not just the set of names. dvCD3D goes before dvCCPUInfo, the
  // reverse of their start-up order, and members whose initialisation was never reached are listed
  // too.
  EXPECT_EQ(MessagesStartingWith("dvLog.txt", "Shutting down "),
            (std::vector<std::string>{
                "Shutting down dvCAnimationManager", "Shutting down dvCModelManager",
                "Shutting down dvCWorldManager", "Shutting down dvCLightManager",
                "Shutting down dvCTextureManager", "Shutting down dvCShaderManager",
                "Shutting down dvCCameraManager", "Shutting down dvCFileSystem",
                "Shutting down dvCD3D", "Shutting down dvCCPUInfo"}));
  EXPECT_EQ(ReadMessages("dvError.txt"), "");
  EXPECT_EQ(g_pCore, nullptr);
  EXPECT_EQ(core.FileSystem, nullptr);
}

TEST(Core, SetCaptionKeepsAtMost63CharactersAndZeroFillsTheRest) {
  dvCCore core;
  core.Clear();
  const std::string longText(70, 'x');
  // With no zero byte left in the buffer, the terminator found below must come from SetCaption: 70
  // characters go in, 63 come back.
  memset(core.Caption, 'y', sizeof(core.Caption));
  core.SetCaption(longText.c_str());
  EXPECT_EQ(std::string(core.Caption), std::string(63, 'x'));
  core.SetCaption("Dravnix");
  EXPECT_STREQ(core.Caption, "Dravnix");
  // Index 7 is the terminator after the seven letters of "Dravnix". The places behind it held 'x'
  // from the long caption, so leftovers would show up here.
  for (size_t i = 7; i < sizeof(core.Caption); ++i) EXPECT_EQ(core.Caption[i], 0);
}

TEST(Core, SetCursorVisibleLeavesTheDisplayCounterExactlyAtItsTarget) {
  dvCCore core;
  core.Clear();
  // ShowCursor adjusts a counter, and the cursor shows while it is 0 or more. From a usual start
  // of 0 these calls give -2, so a single increment in SetCursorVisible would not be enough.
  ShowCursor(FALSE);
  ShowCursor(FALSE);  // other code hid it twice
  core.SetCursorVisible(1);
  EXPECT_EQ(core.CursorVisible, 1);
  // ShowCursor returns the new value, so reading the counter also raises it: 0 becomes 1, and the
  // next two calls make it 3.
  EXPECT_EQ(ShowCursor(TRUE), 1) << "counter was exactly 0";
  ShowCursor(TRUE);
  ShowCursor(TRUE);  // now 3
  core.SetCursorVisible(0);
  EXPECT_EQ(ShowCursor(TRUE), 0) << "counter was exactly -1";
}

namespace {
std::vector<UINT> g_dispatched;
// Messages below WM_USER are left out of the record, so system traffic cannot disturb the exact
// comparison in the test. Every message still gets default handling.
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
  // A message-only window is never shown and receives no broadcasts, yet messages can be posted to
  // it.
  HWND window = CreateWindowA("dvCoreQuitTest", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              windowClass.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  MSG message;
  // Messages are removed without being dispatched, so the pump under test starts with an empty
  // queue.
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {}  // creation messages
  g_dispatched.clear();

  dvCCore core;
  core.Clear();
  ASSERT_TRUE(PostMessageA(window, WM_USER, 0, 0));
  ASSERT_TRUE(PostThreadMessageA(GetCurrentThreadId(), WM_QUIT, 0, 0));
  ASSERT_TRUE(PostMessageA(window, WM_USER + 1, 0, 0));
  core.ProcessMessages();
  EXPECT_EQ(core.Quit, 1);
  // WM_USER + 1 was posted behind the quit, so its presence shows that the pump kept dispatching
  // afterwards.
  EXPECT_EQ(g_dispatched, (std::vector<UINT>{WM_USER, WM_USER + 1}));
  EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));

  // The window goes first, since a class cannot be unregistered while a window of it exists.
  DestroyWindow(window);
  UnregisterClassA("dvCoreQuitTest", windowClass.hInstance);
}
