#include "dvCPluginWindow.h"

#include <string.h>

#include "dvCCore.h"
#include "dvLog.h"

dvCPluginWindow* g_pWindowPlugin = nullptr;

static_assert(sizeof(DEVMODEA) == 156, "display-mode record must be the ANSI form");
#if !defined(_WIN64)
static_assert(sizeof(WNDCLASSEXA) == 48, "32-bit window class record");
#endif

namespace {

const DWORD kFullScreenStyle = WS_POPUP;
const DWORD kFullScreenExStyle = WS_EX_TOPMOST;
const DWORD kWindowedStyle = WS_VISIBLE | WS_CAPTION | WS_SYSMENU;
const DWORD kWindowedExStyle = WS_EX_WINDOWEDGE;

// Halving that rounds toward minus infinity, so a window larger than the
// screen still gets a symmetric negative position.
int HalfFloor(int value) { return value >= 0 ? value / 2 : -((-value + 1) / 2); }

// False after an error line when the display refuses a full-screen size it
// does not offer. Going back to the desktop mode is not checked: a window is
// usable whatever mode the display is left in.
bool ChangeDisplayMode(bool fullScreen) {
  if (!fullScreen) {
    ChangeDisplaySettingsA(nullptr, 0);
    return true;
  }
  DEVMODEA mode;
  memset(&mode, 0, sizeof(mode));
  mode.dmSize = sizeof(mode);
  mode.dmBitsPerPel = 32;
  mode.dmPelsWidth = g_pCore->Width;
  mode.dmPelsHeight = g_pCore->Height;
  mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
  if (ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL) return true;
  DV_ERROR("dvCPluginWindow::ApplyDisplayMode", "Failed to change the display mode to %ux%ux32\n",
           (unsigned)g_pCore->Width, (unsigned)g_pCore->Height);
  return false;
}

}  // namespace

void dvCPluginWindow::Clear() { memset(this, 0, sizeof(*this)); }

bool dvCPluginWindow::Init() {
  DV_LOG("dvCPluginWindow::Init", "Initializing dvCPluginWindow\n");
  Clear();
  g_pWindowPlugin = this;
  MessageHook = DefWindowProcA;
  return true;
}

void dvCPluginWindow::Shutdown() {
  DV_LOG("dvCPluginWindow::Shutdown", "Shutting down dvCPluginWindow\n");
  Destroy();
  if (g_pWindowPlugin == this) g_pWindowPlugin = nullptr;
  Clear();
}

HWND dvCPluginWindow::Create() {
  if (Handle) return Handle;
  WNDCLASSEXA windowClass;
  memset(&windowClass, 0, sizeof(windowClass));
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = 0;
  windowClass.lpfnWndProc = MainWindowProc;
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
  windowClass.lpszClassName = g_pCore->Caption;
  RegisterClassExA(&windowClass);
  ApplyDisplayMode();
  return Handle;
}

// Creates the window on the first call; every call (re)applies the display
// mode, style, size and position for the core's current FullScreen flag. A
// window that exists keeps its form when the display refuses the mode, so
// that the caller can go back to the mode it had; a new window is made anyway
// (the device creation then reports what it cannot do).
bool dvCPluginWindow::ApplyDisplayMode() {
  const bool fullScreen = g_pCore->FullScreen != 0;
  if (!ChangeDisplayMode(fullScreen) && Handle) return false;
  const DWORD style = fullScreen ? kFullScreenStyle : kWindowedStyle;
  const DWORD exStyle = fullScreen ? kFullScreenExStyle : kWindowedExStyle;

  RECT rect = {0, 0, (LONG)g_pCore->Width, (LONG)g_pCore->Height};
  AdjustWindowRectEx(&rect, style, FALSE, exStyle);
  const int outerWidth = rect.right - rect.left;
  const int outerHeight = rect.bottom - rect.top;

  int x = 0, y = 0;
  if (!fullScreen) {
    x = (int16_t)HalfFloor(GetSystemMetrics(SM_CXSCREEN) - outerWidth);
    y = (int16_t)HalfFloor(GetSystemMetrics(SM_CYSCREEN) - outerHeight);
  }

  if (!Handle) {
    Handle = CreateWindowExA(exStyle, g_pCore->Caption, g_pCore->Caption, style, x, y,
                             outerWidth, outerHeight, nullptr, nullptr, nullptr, nullptr);
  }
  g_pCore->ProcessMessages();
  SetWindowLongA(Handle, GWL_STYLE, (LONG)style);
  SetWindowLongA(Handle, GWL_EXSTYLE, (LONG)exStyle);
  g_pCore->ProcessMessages();
  SetWindowPos(Handle, HWND_NOTOPMOST, x, y, outerWidth, outerHeight,
               SWP_SHOWWINDOW | SWP_FRAMECHANGED);
  g_pCore->ProcessMessages();
  SetForegroundWindow(Handle);
  SetActiveWindow(Handle);
  ShowWindow(Handle, SW_SHOWNORMAL);
  UpdateWindow(Handle);
  Sleep(100);
  g_pCore->ProcessMessages();
  return true;
}

void dvCPluginWindow::Destroy() {
  if (!Handle) return;
  DestroyWindow(Handle);
  Handle = nullptr;
}

LRESULT CALLBACK dvCPluginWindow::MainWindowProc(HWND window, UINT message,
                                                 WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
    case WM_DESTROY:
      PostQuitMessage(0);
      break;
    case WM_MOVE:
      if (g_pCore) g_pCore->SetWindowPosition((int16_t)LOWORD(lParam), (int16_t)HIWORD(lParam));
      break;
    case WM_ACTIVATE:
      if (g_pCore) g_pCore->Active = (uint8_t)(wParam & 0xFF);
      break;
    case WM_SETREDRAW:
      // The device presents every frame whatever this says. The default
      // procedure would clear WS_VISIBLE without hiding the window, and a
      // window in that state is neither activated nor given the mouse: the
      // program would no longer hear a key or a click.
      if (!wParam) return 0;
      break;
    case WM_SYSCOMMAND:
      // The whole wParam is compared: these four requests are swallowed.
      if (wParam == SC_MINIMIZE || wParam == SC_MAXIMIZE || wParam == SC_SCREENSAVE ||
          wParam == SC_MONITORPOWER)
        return 0;
      break;
  }
  if (g_pWindowPlugin && g_pWindowPlugin->MessageHook)
    return g_pWindowPlugin->MessageHook(window, message, wParam, lParam);
  return DefWindowProcA(window, message, wParam, lParam);
}
