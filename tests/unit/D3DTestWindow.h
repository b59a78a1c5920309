// A real window and a cleared core for tests that need a Direct3D device on
// the virtual display. The core is set up by hand (no splash screen, no
// managers), which is all the device wrapper and the input plug-in read.
#pragma once

#include <windows.h>
#include <string.h>

#include "dvCCore.h"
#include "dvCD3D.h"

struct D3DTestWindow {
  dvCCore Core;
  dvCD3D D3D;
  HWND Window = nullptr;

  // Opens a visible window whose client area is width x height and points
  // g_pCore at a core holding those display settings.
  explicit D3DTestWindow(int width = 320, int height = 240, bool fullScreen = false) {
    Core.Clear();
    Core.Width = (uint16_t)width;
    Core.Height = (uint16_t)height;
    Core.RefreshRate = 60;
    Core.FullScreen = fullScreen ? 1 : 0;
    Core.VSync = 1;
    Core.Active = 1;
    Core.SetCaption("dvTest");
    Core.D3D = &D3D;
    g_pCore = &Core;

    WNDCLASSEXA windowClass;
    memset(&windowClass, 0, sizeof(windowClass));
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.lpszClassName = "dvTestWindow";
    RegisterClassExA(&windowClass);
    RECT rect = {0, 0, width, height};
    AdjustWindowRectEx(&rect, WS_OVERLAPPEDWINDOW, FALSE, 0);
    Window = CreateWindowExA(0, "dvTestWindow", "dvTest", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                             0, rect.right - rect.left, rect.bottom - rect.top, nullptr,
                             nullptr, nullptr, nullptr);
    Core.WindowHandle = Window;
    D3D.Clear();
  }

  bool CreateDevice(uint32_t quality = 0) { return D3D.Init() && D3D.CreateDevice(quality, false); }

  ~D3DTestWindow() {
    D3D.ReleaseDevice();
    D3D.Shutdown();
    if (Window) DestroyWindow(Window);
    Core.D3D = nullptr;
    Core.Clear();
    g_pCore = nullptr;
  }
};
