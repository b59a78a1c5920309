// The core and main window that the small demo programs run in: a started
// core with a windowed, vsynced device of the given size, and its teardown.
#pragma once

#include <windows.h>

#include "dvCCore.h"
#include "dvCD3D.h"
#include "dvCPluginWindow.h"
#include "dvLog.h"

struct DemoWindow {
  dvCCore* Core = nullptr;
  dvCPluginWindow* Window = nullptr;

  // False after an error line when the window or the device could not be made;
  // Close is still owed.
  bool Open(const char* caption, uint16_t width, uint16_t height) {
    Core = new dvCCore;
    Core->Clear();
    Core->Init(4, 8, 16, 4, 4, 16, 4);
    Window = new dvCPluginWindow;
    Window->Clear();
    Window->Init();
    Core->SetCaption(caption);
    Core->Width = width;
    Core->Height = height;
    Core->FullScreen = 0;
    Core->VSync = 1;
    Core->RefreshRate = 60;
    Core->WindowHandle = Window->Create();
    if (Core->WindowHandle && Core->D3D->CreateDevice(0, false)) return true;
    DV_ERROR("WinMain", "Failed to create the demo's window or device\n");
    return false;
  }

  void Close() {
    Window->Destroy();
    Window->Shutdown();
    Window->Clear();
    delete Window;
    Window = nullptr;
    Core->Shutdown();
    delete Core;
    Core = nullptr;
  }
};
