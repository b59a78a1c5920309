/// \file
/// Window plug-in: owns the one main window. Registers its class, creates it
/// windowed or full screen from the core's display settings, re-applies the
/// display mode after a full-screen toggle and destroys it at the end. Its
/// procedure handles close, move, activation and a few system commands, then
/// forwards to MessageHook (the console's procedure once the application has
/// built the message chain). Created by the application: Clear, Init,
/// Create, ..., Destroy, Shutdown.
#pragma once

#include <windows.h>

/// A window procedure: one link of the message chain.
typedef LRESULT(CALLBACK* dvWindowProc)(HWND, UINT, WPARAM, LPARAM);

/// \copydoc dvCPluginWindow.h
class dvCPluginWindow {
 public:
  dvWindowProc MessageHook;  ///< where MainWindowProc forwards
  HWND Handle;               ///< null until created and after Destroy

  /// Sets every field to zero.
  void Clear();
  /// Sets the plug-in up as g_pWindowPlugin, forwarding to DefWindowProcA. Always true.
  bool Init();
  /// Destroys the window, resets g_pWindowPlugin and clears.
  void Shutdown();

  /// Registers the window class (named by the core's Caption) and creates the
  /// window through ApplyDisplayMode; returns the handle, null when the window
  /// could not be made. An existing window is returned as it is.
  HWND Create();
  /// Creates the window on the first call, then (re)applies the display mode,
  /// style, size and position for the core's FullScreen flag.
  /// False after an error line when the display refused the mode for the
  /// existing window, which is then left as it was.
  bool ApplyDisplayMode();
  /// Destroys the window; nothing when there is none.
  void Destroy();

  /// The main window's procedure: quits on close, records moves and activation in
  /// the core, swallows minimise, maximise, screen saver and monitor power
  /// requests, then forwards to MessageHook.
  static LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam,
                                         LPARAM lParam);
};

/// The window plug-in set up by Init, null after Shutdown.
extern dvCPluginWindow* g_pWindowPlugin;
