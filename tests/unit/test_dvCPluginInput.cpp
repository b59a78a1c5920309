// Input plug-in: recording from window messages, the per-frame clearing,
// the clearing while inactive, forwarding, cursor clamping and the
// joystick axis scale.
#include <gtest/gtest.h>

#include <string.h>

#include <windows.h>
#include <mmsystem.h>

#include <vector>

#include "dvCCore.h"
#include "dvCImportHook.h"
#include "dvCPluginInput.h"

namespace {

struct Forwarded {
  int Count;
  UINT Message;
  WPARAM WParam;
  LPARAM LParam;
} g_forwarded;

LRESULT CALLBACK RecordingProc(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  ++g_forwarded.Count;
  g_forwarded.Message = message;
  g_forwarded.WParam = wParam;
  g_forwarded.LParam = lParam;
  return 1234;
}

const LPARAM kRepeat = (LPARAM)1 << 30;

// Joysticks as WinMM would report them: twelve ids, of which 0 and 3 do not
// answer; each answering one has its own capabilities and state, so that a
// record shows which id it was read from.
struct FakeJoystick {
  bool Answers;
  WORD NumButtons;
  DWORD Buttons;  // button mask of the next poll
};
FakeJoystick g_joysticks[12];
std::vector<UINT> g_polled;

UINT WINAPI FakeJoyGetNumDevs() { return 12; }
MMRESULT WINAPI FakeJoyGetPos(UINT id, JOYINFO* info) {
  if (id >= 12 || !g_joysticks[id].Answers) return JOYERR_UNPLUGGED;
  info->wXpos = info->wYpos = info->wZpos = 32767;
  return JOYERR_NOERROR;
}
MMRESULT WINAPI FakeJoyGetDevCapsA(UINT_PTR id, JOYCAPSA* caps, UINT size) {
  if (id >= 12 || size != sizeof(JOYCAPSA)) return MMSYSERR_INVALPARAM;
  memset(caps, 0, size);
  caps->wMid = (WORD)(100 + id);
  caps->wNumButtons = g_joysticks[id].NumButtons;
  caps->wNumAxes = 2;
  return JOYERR_NOERROR;
}
MMRESULT WINAPI FakeJoyGetPosEx(UINT id, JOYINFOEX* state) {
  g_polled.push_back(id);
  if (id >= 12 || !g_joysticks[id].Answers) return JOYERR_UNPLUGGED;
  state->dwXpos = 1000 * id;
  state->dwPOV = id;
  state->dwButtons = g_joysticks[id].Buttons;
  return JOYERR_NOERROR;
}

// The WinMM joystick calls of the engine answered by the fakes above.
class InputJoystickTest : public ::testing::Test {
 protected:
  dvCImportHook NumDevs{"winmm.dll", "joyGetNumDevs", (void*)FakeJoyGetNumDevs};
  dvCImportHook Pos{"winmm.dll", "joyGetPos", (void*)FakeJoyGetPos};
  dvCImportHook Caps{"winmm.dll", "joyGetDevCapsA", (void*)FakeJoyGetDevCapsA};
  dvCImportHook PosEx{"winmm.dll", "joyGetPosEx", (void*)FakeJoyGetPosEx};
  dvCCore Core;
  dvCPluginInput* Input = nullptr;

  void SetUp() override {
    ASSERT_TRUE(NumDevs.Installed() && Pos.Installed() && Caps.Installed() && PosEx.Installed());
    for (UINT id = 0; id < 12; ++id) g_joysticks[id] = {id != 0 && id != 3, (WORD)(id + 2), 0};
    g_joysticks[2].NumButtons = 40;  // more than the record holds
    g_polled.clear();
    Core.Clear();
    Core.Active = 1;
    g_pCore = &Core;
    Input = new dvCPluginInput;
    Input->Clear();
    ASSERT_TRUE(Input->Init());
  }
  void TearDown() override {
    Input->Shutdown();
    delete Input;
    g_pCore = nullptr;
  }
};

class InputTest : public ::testing::Test {
 protected:
  dvCCore Core;
  dvCPluginInput* Input = nullptr;

  void SetUp() override {
    Core.Clear();
    Core.Width = 200;
    Core.Height = 150;
    Core.WindowX = 100;
    Core.WindowY = 80;
    Core.Active = 1;
    g_pCore = &Core;
    Input = new dvCPluginInput;
    Input->Clear();
    ASSERT_TRUE(Input->Init());
    Input->NextWindowProc = RecordingProc;
    memset(&g_forwarded, 0, sizeof(g_forwarded));
  }
  void TearDown() override {
    Input->Shutdown();
    delete Input;
    g_pCore = nullptr;
  }

  LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam = 0) {
    return dvCPluginInput::WindowProc(nullptr, message, wParam, lParam);
  }
  void ExpectKey(uint32_t key, int pressed, int down) {
    EXPECT_EQ(Input->Keys[key].Pressed, pressed) << "key " << key;
    EXPECT_EQ(Input->Keys[key].Down, down) << "key " << key;
  }
  void ExpectButton(int index, int pressed, int down) {
    EXPECT_EQ(Input->MouseButtons[index].Pressed, pressed) << "button " << index;
    EXPECT_EQ(Input->MouseButtons[index].Down, down) << "button " << index;
  }
};

}  // namespace

TEST_F(InputTest, InitHooksItselfAndFindsNoJoystickHere) {
  EXPECT_EQ(g_pInputPlugin, Input);
  EXPECT_EQ(Input->GetWindowProc(), &dvCPluginInput::WindowProc);
  Input->Init();
  EXPECT_EQ(Input->NextWindowProc, &DefWindowProcA);
  EXPECT_LE(Input->NumJoysticks, dvMaxJoysticks);
}

TEST_F(InputTest, KeysArePressedOncePerFrameAndHeldUntilReleased) {
  Send(WM_KEYDOWN, 'A');
  ExpectKey('A', 1, 1);
  Input->Update();
  ExpectKey('A', 0, 1);
  Send(WM_KEYDOWN, 'A', kRepeat);  // auto-repeat does not press again
  ExpectKey('A', 0, 1);
  Send(WM_KEYUP, 'A', kRepeat | ((LPARAM)1 << 31));
  ExpectKey('A', 0, 0);

  // Pressed and released within one frame: the press is not lost.
  Send(WM_KEYDOWN, VK_F11);
  Send(WM_KEYUP, VK_F11);
  ExpectKey(VK_F11, 1, 0);
  Input->Update();
  ExpectKey(VK_F11, 0, 0);

  // Alt combinations come as system key messages.
  Send(WM_SYSKEYDOWN, VK_MENU);
  Send(WM_SYSKEYDOWN, VK_F4);
  ExpectKey(VK_MENU, 1, 1);
  ExpectKey(VK_F4, 1, 1);
  Send(WM_SYSKEYUP, VK_F4);
  ExpectKey(VK_F4, 1, 0);
}

TEST_F(InputTest, MouseButtonsAndWheelAreRecorded) {
  struct Case { UINT down, up; WPARAM wParam; int index; };
  const Case cases[] = {
      {WM_LBUTTONDOWN, WM_LBUTTONUP, 0, 1},
      {WM_RBUTTONDOWN, WM_RBUTTONUP, 0, 2},
      {WM_MBUTTONDOWN, WM_MBUTTONUP, 0, 4},
      {WM_XBUTTONDOWN, WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON1), 5},
      {WM_XBUTTONDOWN, WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON2), 6},
  };
  for (const Case& c : cases) {
    Send(c.down, c.wParam);
    ExpectButton(c.index, 1, 1);
    Send(c.up, c.wParam);
    ExpectButton(c.index, 1, 0);
    Input->Update();
    ExpectButton(c.index, 0, 0);
  }

  struct Wheel { int16_t delta; int32_t position; };
  const Wheel wheel[] = {{120, 1}, {-240, -1}, {60, -1}, {-119, -1}, {360, 2}};
  for (const Wheel& w : wheel) {
    Send(WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)w.delta));
    EXPECT_EQ(Input->MouseWheel, w.position) << "after " << w.delta;
  }
  Input->Update();
  EXPECT_EQ(Input->MouseWheelDelta, 2);
  Input->Update();
  EXPECT_EQ(Input->MouseWheelDelta, 0);
  Send(WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(int16_t)-360));
  Input->Update();
  EXPECT_EQ(Input->MouseWheelDelta, -3);
}

TEST_F(InputTest, IndexesOutOfRangeAreForwardedButNotRecorded) {
  dvCPluginInput before;
  memcpy((void*)&before, (const void*)Input, sizeof(before));
  const struct { UINT message; WPARAM wParam; } cases[] = {
      {WM_KEYDOWN, 256}, {WM_KEYUP, 0x10000}, {WM_SYSKEYDOWN, (WPARAM)-1},
      {WM_XBUTTONDOWN, MAKEWPARAM(0, 4)}, {WM_XBUTTONUP, MAKEWPARAM(0, 0x8000)},
      {WM_XBUTTONDOWN, MAKEWPARAM(0, 0xFFFB)},  // -5 + 4: below entry 0
  };
  for (const auto& c : cases) {
    g_forwarded.Count = 0;
    EXPECT_EQ(Send(c.message, c.wParam, 7), 1234);
    EXPECT_EQ(g_forwarded.Count, 1);
    EXPECT_EQ(g_forwarded.Message, c.message);
    EXPECT_EQ(g_forwarded.WParam, c.wParam);
    EXPECT_EQ(g_forwarded.LParam, 7);
  }
  EXPECT_EQ(memcmp((const void*)&before, (const void*)Input, sizeof(before)), 0);
}

TEST_F(InputTest, InactiveWindowRecordsNothingAndReleasesEverything) {
  Send(WM_KEYDOWN, VK_SPACE);
  Send(WM_LBUTTONDOWN, 0);
  Send(WM_MOUSEWHEEL, MAKEWPARAM(0, 120));
  Core.Active = 0;
  EXPECT_EQ(Send(WM_KEYDOWN, 'B'), 1234);  // still forwarded
  EXPECT_EQ(g_forwarded.Message, (UINT)WM_KEYDOWN);
  Send(WM_MOUSEWHEEL, MAKEWPARAM(0, 120));
  ExpectKey('B', 0, 0);
  EXPECT_EQ(Input->MouseWheel, 1);

  Input->Update();
  ExpectKey(VK_SPACE, 0, 0);
  ExpectButton(1, 0, 0);
  EXPECT_EQ(Input->MouseDeltaX, 0);
  EXPECT_EQ(Input->MouseWheel, 1);  // the wheel is left alone

  // Activation polls at once: the pressed states of the last frame go.
  Core.Active = 1;
  Send(WM_KEYDOWN, 'C');
  Send(WM_ACTIVATE, WA_CLICKACTIVE);
  ExpectKey('C', 0, 1);
  EXPECT_EQ(g_forwarded.Message, (UINT)WM_ACTIVATE);
}

TEST_F(InputTest, CursorIsClampedToTheClientAreaAndDeltasFollowIt) {
  struct Case { int screenX, screenY, mouseX, mouseY, deltaX, deltaY; };
  // Client area: (100, 80) .. (300, 230).
  const Case cases[] = {
      {150, 130, 50, 50, 50, 50},
      {10, 10, 0, 0, -50, -50},          // above and left: 0
      {900, 900, 200, 150, 200, 150},    // below and right: Width, Height
      {250, 200, 150, 120, -50, -30},    // back in: delta from the clamped value
  };
  for (const Case& c : cases) {
    SetCursorPos(c.screenX, c.screenY);
    Input->Update();
    EXPECT_EQ(Input->MouseX, c.mouseX) << c.screenX;
    EXPECT_EQ(Input->MouseY, c.mouseY) << c.screenY;
    EXPECT_EQ(Input->MouseDeltaX, c.deltaX) << c.screenX;
    EXPECT_EQ(Input->MouseDeltaY, c.deltaY) << c.screenY;
  }

  // Locked: the cursor is pulled back to the centre of the client area.
  Input->MouseLocked = 1;
  SetCursorPos(130, 90);
  Input->Update();
  EXPECT_EQ(Input->MouseDeltaX, 30 - 150);
  EXPECT_EQ(Input->MouseX, 100);
  EXPECT_EQ(Input->MouseY, 75);
  POINT cursor;
  GetCursorPos(&cursor);
  EXPECT_EQ(cursor.x, 200);
  EXPECT_EQ(cursor.y, 155);
  Input->Update();  // already centred: no motion
  EXPECT_EQ(Input->MouseDeltaX, 0);
  EXPECT_EQ(Input->MouseDeltaY, 0);
  ClipCursor(nullptr);
}

TEST(dvCPluginInputAxis, RawPositionsScaleToMinusOneToOneWithDeadZone) {
  struct Case { uint32_t raw; float deadZone, expected; };
  const Case cases[] = {
      {0, 0.0f, -1.0f}, {32767, 0.0f, 0.0f}, {65535, 0.0f, 1.0f},  // 65535 is clamped
      {49150, 0.5f, 0.0f},        // 0.5 sits inside the dead zone
      {65534, 0.5f, 1.0f}, {0, 0.5f, -1.0f},
      {57342, 0.5f, 0.5f},        // 0.75 rescaled past the dead zone
      {0, -0.3f, -1.0f},          // a negative dead zone counts as none
  };
  for (const Case& c : cases)
    EXPECT_NEAR(dvCPluginInput::NormaliseAxis(c.raw, c.deadZone), c.expected, 1e-4)
        << c.raw << " dead zone " << c.deadZone;
}

// Answering devices are packed in id order up to the eighth; each record is
// polled by the id it was found under, and keeps that device's state.
TEST_F(InputJoystickTest, AnsweringDevicesArePackedCappedAndPolledByTheirOwnId) {
  const UINT ids[dvMaxJoysticks] = {1, 2, 4, 5, 6, 7, 8, 9};
  ASSERT_EQ(Input->NumJoysticks, dvMaxJoysticks);
  for (uint32_t k = 0; k < dvMaxJoysticks; ++k) {
    SCOPED_TRACE(k);
    const dvCJoystick& joystick = Input->Joysticks[k];
    EXPECT_EQ(joystick.DeviceId, ids[k]);
    EXPECT_EQ(joystick.Caps.wMid, 100 + ids[k]);
    EXPECT_EQ(joystick.NumButtons, ids[k] == 2 ? 32u : ids[k] + 2);
    EXPECT_EQ(joystick.NumAxes, 2u);
  }
  EXPECT_TRUE(g_polled.empty()) << "Init only enumerates";

  Input->Update();
  EXPECT_EQ(g_polled, std::vector<UINT>(ids, ids + dvMaxJoysticks));
  for (uint32_t k = 0; k < dvMaxJoysticks; ++k) {
    EXPECT_EQ(Input->Joysticks[k].State.dwXpos, 1000 * ids[k]) << k;
    EXPECT_EQ(Input->Joysticks[k].POV, ids[k]) << k;
  }
}

// Button j follows bit j of the mask: Pressed on the frame it goes down, Down
// while held; bits beyond the device's buttons are never recorded, and an
// inactive window clears the buttons without polling.
TEST_F(InputJoystickTest, ButtonsFollowTheMaskEdgesAndClearWhileInactive) {
  dvCJoystick& joystick = Input->Joysticks[0];  // id 1: three buttons
  ASSERT_EQ(joystick.NumButtons, 3u);
  struct Frame {
    uint8_t active;
    DWORD mask;
    const char* buttons;  // per button: "P" pressed and down, "D" down, "-" neither
    bool polled;
  } frames[] = {
      {1, 0x0D, "P-P-", true},  // bits 0, 2 and 3; button 3 does not exist
      {1, 0x0D, "D-D-", true},
      {1, 0x02, "-P--", true},
      {1, 0x03, "PD--", true},
      {0, 0x03, "----", false},
  };
  for (const Frame& frame : frames) {
    SCOPED_TRACE(testing::Message() << "mask " << frame.mask << " active " << (int)frame.active);
    Core.Active = frame.active;
    g_joysticks[1].Buttons = frame.mask;
    g_polled.clear();
    Input->Update();
    EXPECT_EQ(!g_polled.empty(), frame.polled);
    std::string buttons;
    for (int j = 0; j < 4; ++j) {
      const dvCButtonState& button = joystick.Buttons[j];
      buttons += button.Pressed ? (button.Down ? 'P' : '?') : (button.Down ? 'D' : '-');
    }
    EXPECT_EQ(buttons, frame.buttons);
  }
}
