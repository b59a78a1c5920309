// Drop-down console: the black panel that slides over the top half of the
// screen with the history, the typed line, a blinking caret bar and a clock.
// Commands, history and line editing live in dvCConsoleCore (platform-free);
// this class adds the display, its clock and its link in the window-message
// chain (window -> console -> input), where it takes every key message while
// open. Owned by the application (Clear, Init, Shutdown); its font is
// released before a device reset and re-created after it.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "dvCConsoleCore.h"
#include "dvCPluginWindow.h"

struct ID3DXFont;

// Position in the 2D camera's pixel space (origin top-left, y down).
struct dvCConsoleVertex {
  float X, Y, Z;
  uint32_t Colour;  // ARGB
  float U, V;       // corner coordinates; not read by the drawing
};
static_assert(sizeof(dvCConsoleVertex) == 24, "console vertex stride is 24 bytes");

class dvCPluginConsole : public dvCConsoleCore {
 public:
  dvWindowProc NextWindowProc;   // where WindowProc forwards
  dvCConsoleVertex Background[4];  // top-left, top-right, bottom-left, bottom-right
  dvCConsoleVertex CaretBar[4];    // same corner order
  ID3DXFont* Font;
  double SecondsPerTick;         // length of one clock tick
  double ElapsedTime;            // seconds from Init to the last Update
  double FrameTime;              // seconds between the last two Updates
  int64_t StartTicks;            // clock reading at Init
  int64_t LastTicks;             // clock reading at the last Update, 0 before the first
  float HeightFraction;          // fully open height / the core's Height
  float CurrentHeight;           // pixels the panel reaches down, 0 .. fully open
  uint32_t TextColour;           // ARGB of the text and the caret bar
  uint8_t UseHighResolutionCounter;

  // Reset state: every byte zero, then the two defaults.
  void Clear();
  bool Init(uint32_t commandsPerArray, bool useHighResolutionCounter);
  void Shutdown();

  void Update();
  void UpdateAt(int64_t ticks);  // Update with a given clock reading
  void Render();
  void OnLostDevice();
  void OnResetDevice();

  dvWindowProc GetWindowProc() const;
  void SetNextWindowProc(dvWindowProc next);
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void OnKeyDown(uint32_t virtualKey, uint32_t keyData);

 private:
  int64_t ReadClock() const;
  void MoveVertices(float offset);
};

extern dvCPluginConsole* g_pConsolePlugin;
