// The window plug-in: windowed geometry, re-applying the mode, and the
// message table of its window procedure.
#include <gtest/gtest.h>

#include <vector>

#include "dvCCore.h"
#include "dvCPluginWindow.h"

namespace {

// One message as the hook saw it, with a snapshot of the core, so a test can tell whether the core
// was updated before the message was passed on.
struct Forwarded {
  UINT Message;
  WPARAM WParam;
  int16_t CoreX;  // the core's state when the hook saw the message
  uint8_t CoreActive;
};
// A global, because the hook is a plain function without access to the fixture. SetUp empties it
// for each test.
std::vector<Forwarded> g_forwarded;

// Swallows what it records: DefWindowProcA would act on the fake activation
// messages (focus changes that send real ones) and race with the checks.
LRESULT CALLBACK RecordingHook(HWND, UINT message, WPARAM wParam, LPARAM) {
  // Copies the core's values at the moment of the call; read later, they would show only the final
  // state.
  g_forwarded.push_back({message, wParam, g_pCore->WindowX, g_pCore->Active});
  return 0;
}

// The core is in place behind g_pCore before the plug-in's Init, and is taken away only after its
// Shutdown.
class PluginWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    core.Clear();
    g_pCore = &core;
    core.SetCaption("PluginWindowTest");
    core.Width = 640;
    core.Height = 480;
    window.Clear();
    window.Init();
    g_forwarded.clear();
  }
  void TearDown() override {
    window.Shutdown();
    g_pCore = nullptr;
  }
  dvCCore core;
  dvCPluginWindow window;
};

}  // namespace

TEST_F(PluginWindow, WindowedClientAreaHasTheConfiguredSizeAndIsCentred) {
  HWND handle = window.Create();
  ASSERT_NE(handle, nullptr);
  // A second Create must hand back the existing window instead of making another.
  EXPECT_EQ(window.Create(), handle);
  RECT client;
  GetClientRect(handle, &client);
  EXPECT_EQ(client.right, 640);
  EXPECT_EQ(client.bottom, 480);

  RECT outer;
  GetWindowRect(handle, &outer);
  const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
  // Centring uses the outer size with its borders, not the client size: a 646-pixel-wide window on
  // a 1920-pixel screen starts at (1920 - 646) / 2 = 637.
  EXPECT_EQ(outer.left, (screenW - (outer.right - outer.left)) / 2);
  EXPECT_EQ(outer.top, (screenH - (outer.bottom - outer.top)) / 2);
  EXPECT_EQ((DWORD)GetWindowLongA(handle, GWL_STYLE) & (WS_CAPTION | WS_SYSMENU),
            (DWORD)(WS_CAPTION | WS_SYSMENU));

  // The new size is written to the core only; ApplyDisplayMode has to fetch it from there.
  core.Width = 320;
  core.Height = 200;
  window.ApplyDisplayMode();
  EXPECT_EQ(window.Handle, handle) << "re-applying keeps the window";
  GetClientRect(handle, &client);
  EXPECT_EQ(client.right, 320);
  EXPECT_EQ(client.bottom, 200);

  window.Destroy();
  EXPECT_EQ(window.Handle, nullptr);
  EXPECT_FALSE(IsWindow(handle));
}

TEST_F(PluginWindow, ProcedureUpdatesTheCoreBeforeForwardingAndSwallowsFourSystemCommands) {
  HWND handle = window.Create();
  ASSERT_NE(handle, nullptr);
  window.MessageHook = RecordingHook;
  // Starts at a value that neither activation message produces, so both the 0 and the 2 must have
  // been written by the procedure.
  core.Active = 1;

  // Packed into 16 bits, -30 becomes 65506, so the procedure must read the coordinate back as a
  // signed value, as happens on monitors left of the primary one.
  dvCPluginWindow::MainWindowProc(handle, WM_MOVE, 0, MAKELPARAM((WORD)-30, 40));
  EXPECT_EQ(core.WindowX, -30);
  EXPECT_EQ(core.WindowY, 40);
  dvCPluginWindow::MainWindowProc(handle, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), 0);
  EXPECT_EQ(core.Active, 0) << "the minimised state in the high word is ignored";
  dvCPluginWindow::MainWindowProc(handle, WM_ACTIVATE, WA_CLICKACTIVE, 0);
  EXPECT_EQ(core.Active, 2);

  const WPARAM swallowed[] = {SC_MINIMIZE, SC_MAXIMIZE, SC_SCREENSAVE, SC_MONITORPOWER};
  // The recording hook returns 0 as well, so this alone does not show that the commands were
  // swallowed; the loop over the forwarded messages does.
  for (WPARAM command : swallowed)
    EXPECT_EQ(dvCPluginWindow::MainWindowProc(handle, WM_SYSCOMMAND, command, 0), 0);
  // Only the exact values are swallowed: the low four bits are not masked.
  dvCPluginWindow::MainWindowProc(handle, WM_SYSCOMMAND, SC_KEYMENU, 0);
  dvCPluginWindow::MainWindowProc(handle, WM_SYSCOMMAND, SC_MINIMIZE | 2, 0);

  // One move, two activations and two system commands make five. More are allowed, since Windows
  // may send messages of its own.
  ASSERT_GE(g_forwarded.size(), 5u);
  EXPECT_EQ(g_forwarded[0].Message, (UINT)WM_MOVE);
  EXPECT_EQ(g_forwarded[0].CoreX, -30) << "hooks see the new position";
  EXPECT_EQ(g_forwarded[1].Message, (UINT)WM_ACTIVATE);
  EXPECT_EQ(g_forwarded[1].CoreActive, 0);
  EXPECT_EQ(g_forwarded[2].CoreActive, 2);
  bool sawMasked = false;
  for (const Forwarded& f : g_forwarded) {
    if (f.Message != WM_SYSCOMMAND) continue;
    EXPECT_TRUE(f.WParam == SC_KEYMENU || f.WParam == (SC_MINIMIZE | 2));
    sawMasked |= f.WParam == (SC_MINIMIZE | 2);
  }
  EXPECT_TRUE(sawMasked);
}

TEST_F(PluginWindow, CloseAndDestroyPostTheQuitMessageThatEndsTheLoop) {
  HWND handle = window.Create();
  ASSERT_NE(handle, nullptr);
  core.Quit = 0;
  // No hook is set in this test, so the message takes the default path.
  dvCPluginWindow::MainWindowProc(handle, WM_CLOSE, 0, 0);  // forwarded: DefWindowProc destroys
  core.ProcessMessages();
  EXPECT_EQ(core.Quit, 1);
  EXPECT_FALSE(IsWindow(handle)) << "WM_CLOSE is forwarded to DefWindowProcA";
  // The window is already gone, so the stale handle is dropped before TearDown shuts the plug-in
  // down.
  window.Handle = nullptr;
}

TEST_F(PluginWindow, ShutdownLetsGoOfTheGlobalPointer) {
  EXPECT_EQ(g_pWindowPlugin, &window);
  window.Shutdown();
  EXPECT_EQ(g_pWindowPlugin, nullptr) << "the window procedure would reach a plug-in that is gone";
  window.Init();  // for TearDown
}
