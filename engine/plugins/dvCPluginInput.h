/// \file
/// Input plug-in: the state of the keyboard, the mouse and up to eight
/// joysticks in plain arrays that the application reads directly. Keys, mouse
/// buttons and the wheel are recorded from window messages by WindowProc, the
/// last link of the message chain before DefWindowProcA; the cursor and the
/// joysticks are polled by Update at the start of every update pass. Owned by
/// the application: Clear, Init, Update per frame, Shutdown. No device objects.
#pragma once

#include <windows.h>
#include <mmsystem.h>
#include <stdint.h>

#include "dvCPluginWindow.h"

/// State of one key or button.
struct dvCButtonState {
  uint8_t Pressed;  ///< went down since the last Update
  uint8_t Down;     ///< held
};

/// One joystick: its buttons and axes as of the last Update.
struct dvCJoystick {
  dvCButtonState Buttons[32];  ///< button j is bit j of the device's mask
  float Axes[6];               ///< X, Y, Z, R, U, V in -1 .. 1
  JOYINFOEX State;             ///< last poll; its mask is the previous one for edges
  JOYCAPSA Caps;               ///< capabilities read when the joystick was found
  float DeadZone;              ///< 0 .. < 1; 0 after Init
  uint32_t POV;                ///< point-of-view value of the last poll
  uint32_t NumButtons;         ///< buttons in use in Buttons
  uint32_t NumAxes;            ///< axes in use in Axes
  uint32_t DeviceId;           ///< joystick id this record was enumerated from
};

const uint32_t dvMaxJoysticks = 8;  ///< joysticks tracked at most
const uint32_t dvNumKeys = 256;     ///< entries of dvCPluginInput::Keys, one per virtual-key code
const uint32_t dvNumMouseButtons = 8;  ///< entries of dvCPluginInput::MouseButtons

/// \copydoc dvCPluginInput.h
class dvCPluginInput {
 public:
  dvWindowProc NextWindowProc;  ///< where WindowProc forwards
  dvCButtonState Keys[dvNumKeys];  ///< by virtual-key code
  dvCButtonState MouseButtons[dvNumMouseButtons];  ///< 1 left, 2 right, 4 middle, 5/6 extra
  dvCJoystick Joysticks[dvMaxJoysticks];           ///< the first NumJoysticks are in use
  int32_t MouseWheel;       ///< whole notches, summed from messages
  int32_t LastMouseWheel;   ///< MouseWheel at the previous Update
  int32_t MouseWheelDelta;  ///< notches since the previous Update
  int32_t MouseDeltaX;      ///< pixels right since the previous Update
  int32_t MouseDeltaY;      ///< pixels down since the previous Update
  int32_t MouseX;           ///< client area, 0 .. Width
  int32_t MouseY;           ///< client area, 0 .. Height
  uint32_t NumJoysticks;    ///< joysticks found by Init
  uint8_t MouseLocked;      ///< relative mouse mode: cursor held at the centre

  /// Sets every field to zero.
  void Clear();
  /// Sets the plug-in up as g_pInputPlugin (forwarding to DefWindowProcA) and
  /// finds the joysticks that answer. Always true.
  bool Init();
  /// Resets g_pInputPlugin and clears.
  void Shutdown();
  /// Once per frame: clears the Pressed flags, takes the wheel delta, polls the
  /// joysticks and the cursor and, in relative mode, re-centres it. While the
  /// window is inactive it releases every key and button instead.
  void Update();

  /// WindowProc, for the link before the input plug-in in the message chain.
  dvWindowProc GetWindowProc() const;
  /// Records a key going down or up; codes from dvNumKeys up are ignored.
  void SetKey(uint32_t virtualKey, bool down);
  /// Records a mouse button going down or up; indexes outside the table are ignored.
  void SetMouseButton(int32_t index, bool down);
  /// Adds a wheel message's delta to MouseWheel in whole notches (WHEEL_DELTA).
  void AddWheelNotches(int32_t wheelDelta);

  /// Axis position 0 .. 65535 to -1 .. 1, with the dead zone cut out.
  static float NormaliseAxis(uint32_t raw, float deadZone);

  /// The last link of the message chain: records keys, mouse buttons and the
  /// wheel while the window is active and always passes the message on.
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  void ReleaseEverything();
  void PollJoystick(dvCJoystick* joystick);
  void ReadCursor();
  void HoldCursorAtCentre();
};

/// The input plug-in set up by Init, null after Shutdown; WindowProc works through it.
extern dvCPluginInput* g_pInputPlugin;
