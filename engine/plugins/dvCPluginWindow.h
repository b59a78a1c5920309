// Window plug-in: owns the one main window. Registers its class, creates it
// windowed or full screen from the core's display settings, re-applies the
// display mode after a full-screen toggle and destroys it at the end. Its
// procedure handles close, move, activation and a few system commands, then
// forwards to MessageHook (the console's procedure once the application has
// built the message chain). Created by the application: Clear, Init,
// Create, ..., Destroy, Shutdown.
#pragma once

#include <windows.h>

typedef LRESULT(CALLBACK* dvWindowProc)(HWND, UINT, WPARAM, LPARAM);

class dvCPluginWindow {
 public:
  dvWindowProc MessageHook;  // where MainWindowProc forwards
  HWND Handle;               // null until created and after Destroy

  void Clear();
  bool Init();
  void Shutdown();

  HWND Create();
  // False after an error line when the display refused the mode for the
  // existing window, which is then left as it was.
  bool ApplyDisplayMode();
  void Destroy();

  static LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam,
                                         LPARAM lParam);
};

extern dvCPluginWindow* g_pWindowPlugin;
