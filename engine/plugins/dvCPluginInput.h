// Input plug-in: the state of the keyboard, the mouse and up to eight
// joysticks in plain arrays that the application reads directly. Keys, mouse
// buttons and the wheel are recorded from window messages by WindowProc, the
// last link of the message chain before DefWindowProcA; the cursor and the
// joysticks are polled by Update at the start of every update pass. Owned by
// the application: Clear, Init, Update per frame, Shutdown. No device objects.
#pragma once

#include <windows.h>
#include <mmsystem.h>
#include <stdint.h>

#include "dvCPluginWindow.h"

struct dvCButtonState {
  uint8_t Pressed;  // went down since the last Update
  uint8_t Down;     // held
};

struct dvCJoystick {
  dvCButtonState Buttons[32];  // button j is bit j of the device's mask
  float Axes[6];               // X, Y, Z, R, U, V in -1 .. 1
  JOYINFOEX State;             // last poll; its mask is the previous one for edges
  JOYCAPSA Caps;
  float DeadZone;              // 0 .. < 1; 0 after Init
  uint32_t POV;                // point-of-view value of the last poll
  uint32_t NumButtons;
  uint32_t NumAxes;
  uint32_t DeviceId;           // joystick id this record was enumerated from
};

const uint32_t dvMaxJoysticks = 8;
const uint32_t dvNumKeys = 256;
const uint32_t dvNumMouseButtons = 8;

class dvCPluginInput {
 public:
  dvWindowProc NextWindowProc;  // where WindowProc forwards
  dvCButtonState Keys[dvNumKeys];  // by virtual-key code
  dvCButtonState MouseButtons[dvNumMouseButtons];  // 1 left, 2 right, 4 middle, 5/6 extra
  dvCJoystick Joysticks[dvMaxJoysticks];
  int32_t MouseWheel;       // whole notches, summed from messages
  int32_t LastMouseWheel;   // MouseWheel at the previous Update
  int32_t MouseWheelDelta;  // notches since the previous Update
  int32_t MouseDeltaX;      // pixels right since the previous Update
  int32_t MouseDeltaY;      // pixels down since the previous Update
  int32_t MouseX;           // client area, 0 .. Width
  int32_t MouseY;           // client area, 0 .. Height
  uint32_t NumJoysticks;
  uint8_t MouseLocked;      // relative mouse mode: cursor held at the centre

  void Clear();
  bool Init();
  void Shutdown();
  void Update();

  dvWindowProc GetWindowProc() const;
  void SetKey(uint32_t virtualKey, bool down);
  void SetMouseButton(int32_t index, bool down);
  void AddWheelNotches(int32_t wheelDelta);

  // Axis position 0 .. 65535 to -1 .. 1, with the dead zone cut out.
  static float NormaliseAxis(uint32_t raw, float deadZone);

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  void ReleaseEverything();
  void PollJoystick(dvCJoystick* joystick);
  void ReadCursor();
  void HoldCursorAtCentre();
};

extern dvCPluginInput* g_pInputPlugin;
