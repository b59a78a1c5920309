/// \file
/// Drop-down console: the black panel that slides over the top half of the
/// screen with the history, the typed line, a blinking caret bar and a clock.
/// Commands, history and line editing live in dvCConsoleCore (platform-free);
/// this class adds the display, its clock and its link in the window-message
/// chain (window -> console -> input), where it takes every key message while
/// open. Owned by the application (Clear, Init, Shutdown); its font is
/// released before a device reset and re-created after it.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "dvCConsoleCore.h"
#include "dvCPluginWindow.h"

struct ID3DXFont;

/// One corner of the console's panel or caret bar.
/// Position in the 2D camera's pixel space (origin top-left, y down).
struct dvCConsoleVertex {
  ///@{
  /// Position: pixels, and depth.
  float X, Y, Z;
  ///@}
  uint32_t Colour;  ///< ARGB
  ///@{
  /// Corner coordinates; not read by the drawing.
  float U, V;
  ///@}
};
static_assert(sizeof(dvCConsoleVertex) == 24, "console vertex stride is 24 bytes");

/// \copydoc dvCPluginConsole.h
class dvCPluginConsole : public dvCConsoleCore {
 public:
  dvWindowProc NextWindowProc;   ///< where WindowProc forwards
  dvCConsoleVertex Background[4];  ///< top-left, top-right, bottom-left, bottom-right
  dvCConsoleVertex CaretBar[4];    ///< same corner order
  ID3DXFont* Font;                 ///< "Fixedsys"; null when it could not be made
  double SecondsPerTick;         ///< length of one clock tick
  double ElapsedTime;            ///< seconds from Init to the last Update
  double FrameTime;              ///< seconds between the last two Updates
  int64_t StartTicks;            ///< clock reading at Init
  int64_t LastTicks;             ///< clock reading at the last Update, 0 before the first
  float HeightFraction;          ///< fully open height / the core's Height
  float CurrentHeight;           ///< pixels the panel reaches down, 0 .. fully open
  uint32_t TextColour;           ///< ARGB of the text and the caret bar
  uint8_t UseHighResolutionCounter;  ///< 1: performance counter; 0: millisecond clock

  /// Reset state: every byte zero, then the two defaults.
  void Clear();
  /// Sets the console up as g_pConsolePlugin (WindowProc forwards to
  /// DefWindowProcA until SetNextWindowProc), makes the command table and the
  /// font and starts the clock. False after an error line when there
  /// is no device or the font cannot be made.
  bool Init(uint32_t commandsPerArray, bool useHighResolutionCounter);
  /// Releases the font, frees the command table, resets g_pConsolePlugin and clears.
  void Shutdown();

  /// Reads the clock and moves the panel (opening or closing) and the caret bar; once a frame.
  void Update();
  void UpdateAt(int64_t ticks);  ///< Update with a given clock reading
  /// Draws the panel, the history, the typed line and the clock while the panel
  /// is out; nothing without a device. Call inside the 2D camera's pass.
  void Render();
  /// Before a device reset: tells the font.
  void OnLostDevice();
  /// After a device reset: tells the font.
  void OnResetDevice();

  /// WindowProc, for the link before the console in the message chain.
  dvWindowProc GetWindowProc() const;
  /// Sets where WindowProc forwards what it does not take (the input plug-in's procedure).
  void SetNextWindowProc(dvWindowProc next);
  /// The console's link in the message chain: the toggle key opens and closes
  /// it; while open it takes every key message. Everything else is forwarded.
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  /// Handles one key while open: editing keys through EditKey, others as typed characters.
  void OnKeyDown(uint32_t virtualKey, uint32_t keyData);

 private:
  int64_t ReadClock() const;
  void MoveVertices(float offset);
};

/// The console set up by Init, null after Shutdown; WindowProc works through it.
extern dvCPluginConsole* g_pConsolePlugin;
