/*
 * Turns window messages and per-frame polling into input state that can be read directly.
 * WindowProc, a static callback, reaches the object through g_pInputPlugin and records keys,
 * buttons and wheel notches as messages arrive. Update then clears the previous Pressed flags,
 * turns the wheel total into a delta, and polls joysticks and cursor. Init must run first, since
 * it sets that global pointer and finds the joysticks. Both paths depend on the core being active:
 * otherwise messages are only forwarded and Update releases everything.
 */
#include "dvCPluginInput.h"

#include <string.h>

#include "dvCCore.h"
#include "dvLog.h"

dvCPluginInput* g_pInputPlugin = nullptr;

static_assert(sizeof(JOYINFOEX) == 52, "joystick state record");
static_assert(sizeof(JOYCAPSA) == 404, "joystick capabilities record");
// The joystick record carries its device id beyond the 560 bytes of state.
static_assert(sizeof(dvCJoystick) == 564, "joystick record");
#if !defined(_WIN64)
static_assert(sizeof(dvCPluginInput) == 5080, "32-bit input plug-in record");
#endif

namespace {

bool CoreActive() { return g_pCore && g_pCore->Active; }

// Both limits are inclusive, so a cursor clamped to the client width can equal the width itself.
int32_t Clamp(int32_t value, int32_t low, int32_t high) {
  return value < low ? low : (value > high ? high : value);
}

void ClearButtons(dvCButtonState* buttons, uint32_t count) {
  memset(buttons, 0, count * sizeof(*buttons));
}

// Leaves Down alone: a held key stays held but counts as newly pressed for one update only.
void ClearPressed(dvCButtonState* buttons, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) buttons[i].Pressed = 0;
}

// The axis must be below 6; Init guarantees this by capping NumAxes.
uint32_t AxisPosition(const JOYINFOEX& state, uint32_t axis) {
  const DWORD positions[6] = {state.dwXpos, state.dwYpos, state.dwZpos,
                              state.dwRpos, state.dwUpos, state.dwVpos};
  return positions[axis];
}

}  // namespace

void dvCPluginInput::Clear() { memset(this, 0, sizeof(*this)); }

// Answering joysticks are packed into the records in id order; beyond the
// eighth they are ignored.
bool dvCPluginInput::Init() {
  DV_LOG("dvCPluginInput::Init", "Initializing dvCPluginInput\n");
  Clear();
  g_pInputPlugin = this;
  // Must follow Clear, which would wipe it.
  NextWindowProc = DefWindowProcA;

  const UINT devices = joyGetNumDevs();
  for (UINT id = 0; id < devices && NumJoysticks < dvMaxJoysticks; ++id) {
    JOYINFO info;
    memset(&info, 0, sizeof(info));
    // Ids that do not answer leave no gap: if only 0 and 2 respond, they fill records 0 and 1, and
    // DeviceId keeps the real id for polling.
    if (joyGetPos(id, &info) != JOYERR_NOERROR) continue;
    dvCJoystick& joystick = Joysticks[NumJoysticks];
    joyGetDevCapsA(id, &joystick.Caps, sizeof(joystick.Caps));
    // Capped at 32 because the button mask has 32 bits and Buttons as many entries.
    joystick.NumButtons = joystick.Caps.wNumButtons < 32 ? joystick.Caps.wNumButtons : 32;
    joystick.NumAxes = joystick.Caps.wNumAxes < 6 ? joystick.Caps.wNumAxes : 6;
    joystick.DeviceId = id;
    ++NumJoysticks;
  }
  return true;
}

void dvCPluginInput::Shutdown() {
  DV_LOG("dvCPluginInput::Shutdown", "Shutting down dvCPluginInput\n");
  // Leaves the pointer alone if another instance has since taken it over.
  if (g_pInputPlugin == this) g_pInputPlugin = nullptr;
  Clear();
}

dvWindowProc dvCPluginInput::GetWindowProc() const { return WindowProc; }

void dvCPluginInput::SetKey(uint32_t virtualKey, bool down) {
  if (virtualKey >= dvNumKeys) return;
  dvCButtonState& key = Keys[virtualKey];
  // A release does not reset Pressed, so a tap that starts and ends between two updates is still
  // seen: Pressed 1, Down 0.
  if (down) key.Pressed = 1;
  key.Down = down ? 1 : 0;
}

void dvCPluginInput::SetMouseButton(int32_t index, bool down) {
  // The index is signed because the extra-button messages compute it from a signed word, which
  // could be negative.
  if (index < 0 || index >= (int32_t)dvNumMouseButtons) return;
  dvCButtonState& button = MouseButtons[index];
  if (down) button.Pressed = 1;
  button.Down = down ? 1 : 0;
}

// Whole notches only: C division truncates toward zero and no remainder is
// carried to the next message.
void dvCPluginInput::AddWheelNotches(int32_t wheelDelta) { MouseWheel += wheelDelta / WHEEL_DELTA; }

float dvCPluginInput::NormaliseAxis(uint32_t raw, float deadZone) {
  // Centres on 32767, so 65535 comes out slightly above 1 and the clamp below trims it.
  float v = (float)(((double)raw - 32767.0) / 32767.0);
  if (v > 1.0f) v = 1.0f;
  if (v < -1.0f) v = -1.0f;
  if (!(deadZone > 0.0f)) return v;  // a negative dead zone counts as none
  if (deadZone >= 1.0f) return 0.0f;
  if (v >= -deadZone && v <= deadZone) return 0.0f;
  // Rescales what lies outside the dead zone so the value starts at 0 at its edge and still
  // reaches 1: with a dead zone of 0.2, 0.5 becomes 0.3 / 0.8 = 0.375.
  return v > 0.0f ? (v - deadZone) / (1.0f - deadZone) : (v + deadZone) / (1.0f - deadZone);
}

// Nothing stays held while the window is inactive.
void dvCPluginInput::ReleaseEverything() {
  // Clears Pressed and Down together. The joysticks' last polled mask is kept, so a button held
  // throughout the inactive spell shows no change afterwards and stays up until pressed again.
  ClearButtons(Keys, dvNumKeys);
  ClearButtons(MouseButtons, dvNumMouseButtons);
  for (uint32_t k = 0; k < NumJoysticks; ++k)
    ClearButtons(Joysticks[k].Buttons, Joysticks[k].NumButtons);
  ClipCursor(nullptr);
}

void dvCPluginInput::PollJoystick(dvCJoystick* joystick) {
  JOYINFOEX state;
  memset(&state, 0, sizeof(state));
  // joyGetPosEx requires the size and flags to be filled in before the call.
  state.dwSize = sizeof(state);
  state.dwFlags = JOY_RETURNALL;
  joyGetPosEx(joystick->DeviceId, &state);  // a silent device keeps reading zeros

  // XOR leaves only the buttons that differ from the last poll: 0101 followed by 0110 gives 0011,
  // so button 0 goes up and button 1 goes down.
  const DWORD changed = state.dwButtons ^ joystick->State.dwButtons;
  for (uint32_t j = 0; changed && j < joystick->NumButtons; ++j) {
    const DWORD bit = (DWORD)1 << j;
    if (!(changed & bit)) continue;
    dvCButtonState& button = joystick->Buttons[j];
    if (state.dwButtons & bit) {
      button.Pressed = 1;
      button.Down = 1;
    } else {
      button.Down = 0;
    }
  }
  for (uint32_t j = 0; j < joystick->NumAxes; ++j)
    joystick->Axes[j] = NormaliseAxis(AxisPosition(state, j), joystick->DeadZone);
  joystick->POV = state.dwPOV;
  // Stored last, because the edge test above needs the previous mask.
  joystick->State = state;
}

void dvCPluginInput::ReadCursor() {
  POINT cursor = {0, 0};
  GetCursorPos(&cursor);
  // Converts screen to client coordinates. Deltas come from the clamped values, so movement beyond
  // the client area adds nothing.
  const int32_t x = Clamp(cursor.x - g_pCore->WindowX, 0, g_pCore->Width);
  const int32_t y = Clamp(cursor.y - g_pCore->WindowY, 0, g_pCore->Height);
  MouseDeltaX = x - MouseX;
  MouseX = x;
  MouseDeltaY = y - MouseY;
  MouseY = y;
}

// Relative mouse mode: the next frame's delta is measured from the centre.
void dvCPluginInput::HoldCursorAtCentre() {
  const int32_t left = g_pCore->WindowX, top = g_pCore->WindowY;
  const RECT area = {left, top, left + g_pCore->Width, top + g_pCore->Height};
  ClipCursor(&area);
  const int32_t cx = (int32_t)(g_pCore->Width * 0.5f);
  const int32_t cy = (int32_t)(g_pCore->Height * 0.5f);
  if (MouseX == cx && MouseY == cy) {
    ClipCursor(nullptr);
    return;
  }
  SetCursorPos(cx + left, cy + top);
  // Storing the centre as the last position keeps the jump itself out of the next delta. In an
  // 800-pixel-wide window, a cursor read at 410 is put back to 400, and the next read is compared
  // with 400.
  MouseX = cx;
  MouseY = cy;
}

void dvCPluginInput::Update() {
  MouseDeltaX = 0;
  MouseDeltaY = 0;
  // Returning here also keeps the cursor code below from using g_pCore when it is null.
  if (!CoreActive()) {
    ReleaseEverything();
    return;
  }
  ClearPressed(Keys, dvNumKeys);
  ClearPressed(MouseButtons, dvNumMouseButtons);

  if (MouseWheel != LastMouseWheel) {
    // The wheel is a running total, so several messages in one frame add up: a total of 5 after 3
    // gives a delta of 2.
    MouseWheelDelta = MouseWheel - LastMouseWheel;
    LastMouseWheel = MouseWheel;
  } else {
    MouseWheelDelta = 0;
  }

  for (uint32_t k = 0; k < NumJoysticks; ++k)
    ClearPressed(Joysticks[k].Buttons, Joysticks[k].NumButtons);
  // Polling sets Pressed for new presses, so it must come after the flags are cleared.
  for (uint32_t k = 0; k < NumJoysticks; ++k) PollJoystick(&Joysticks[k]);

  // The delta has to be taken before the cursor is moved back to the centre.
  ReadCursor();
  if (MouseLocked) HoldCursorAtCentre();
}

// Records what it understands while the window is active, then always passes
// the message on: the input plug-in never swallows a message. Indexes taken
// from a message are checked by SetKey and SetMouseButton.
LRESULT CALLBACK dvCPluginInput::WindowProc(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
  dvCPluginInput* input = g_pInputPlugin;
  if (input && CoreActive()) {
    switch (message) {
      case WM_ACTIVATE:
        if (LOWORD(wParam)) input->Update();
        break;
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        // Bit 30 is set when the key was already down, which filters out auto-repeat. The range
        // test comes before the cast so a large wParam cannot be cut down to a valid code.
        if (!(lParam & (1 << 30)) && wParam < dvNumKeys) input->SetKey((uint32_t)wParam, true);
        break;
      case WM_KEYUP:
      case WM_SYSKEYUP:
        if (wParam < dvNumKeys) input->SetKey((uint32_t)wParam, false);
        break;
      case WM_LBUTTONDOWN: input->SetMouseButton(1, true); break;
      case WM_LBUTTONUP: input->SetMouseButton(1, false); break;
      case WM_RBUTTONDOWN: input->SetMouseButton(2, true); break;
      case WM_RBUTTONUP: input->SetMouseButton(2, false); break;
      case WM_MBUTTONDOWN: input->SetMouseButton(4, true); break;
      case WM_MBUTTONUP: input->SetMouseButton(4, false); break;
      // The high word is 1 or 2 for the extra buttons, giving indexes 5 and 6.
      case WM_XBUTTONDOWN: input->SetMouseButton((int16_t)HIWORD(wParam) + 4, true); break;
      case WM_XBUTTONUP: input->SetMouseButton((int16_t)HIWORD(wParam) + 4, false); break;
      // The high word is signed: 120 adds one notch, -240 takes away two.
      case WM_MOUSEWHEEL: input->AddWheelNotches((int16_t)HIWORD(wParam)); break;
      default: break;
    }
  }
  // Falls back to the default procedure when no plug-in is set up, so messages are still handled
  // before Init and after Shutdown.
  dvWindowProc next = input && input->NextWindowProc ? input->NextWindowProc : DefWindowProcA;
  return next(window, message, wParam, lParam);
}
