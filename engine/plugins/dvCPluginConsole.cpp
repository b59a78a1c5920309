// Console display, clock and keyboard. The panel slides down at four full
// heights per second while open and back up when closed; drawing stops once
// it is fully closed. While open the console swallows every key message, so
// the game (the input plug-in behind it) sees none.
#include "dvCPluginConsole.h"

#include <d3dx9.h>
#include <mmsystem.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "dvCCameraManager.h"
#include "dvCCore.h"
#include "dvCD3D.h"
#include "dvLog.h"

dvCPluginConsole* g_pConsolePlugin = nullptr;

namespace {

const uint32_t kToggleKeyData = 0x0029;   // scan code 0x29, first press, no Alt
const float kSlideSpeed = 4.0f;           // full heights per second
const int kLineHeight = 14;               // pixels between history lines
const int kTextLeft = 4;                  // pixels from the viewport's left and right
const uint32_t kBackgroundColour = 0xFF000000;
const DWORD kFvfPositionColour = D3DFVF_XYZ | D3DFVF_DIFFUSE;  // 0x42

void SetCorners(dvCConsoleVertex* quad, uint32_t colour) {
  static const float kU[4] = {0, 1, 0, 1};
  static const float kV[4] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i) {
    quad[i].Colour = colour;
    quad[i].U = kU[i];
    quad[i].V = kV[i];
  }
}

void SetRectangle(dvCConsoleVertex* quad, float left, float top, float right, float bottom) {
  quad[0].X = left;  quad[0].Y = top;
  quad[1].X = right; quad[1].Y = top;
  quad[2].X = left;  quad[2].Y = bottom;
  quad[3].X = right; quad[3].Y = bottom;
}

struct ConsoleViewport {
  float X, Y, Width;
};

// Text is placed inside the viewport of the pass being drawn.
ConsoleViewport CurrentViewport() {
  ConsoleViewport viewport = {0.0f, 0.0f, (float)g_pCore->Width};
  const dvCCameraManager* cameras = g_pCore->CameraManager;
  if (cameras && cameras->CurrentCamera) {
    const D3DVIEWPORT9& current = cameras->CurrentCamera->Viewport;
    viewport.X = (float)current.X;
    viewport.Y = (float)current.Y;
    viewport.Width = (float)current.Width;
  }
  return viewport;
}

}  // namespace

void dvCPluginConsole::Clear() {
  memset(this, 0, sizeof(*this));
  HeightFraction = 0.5f;
  TextColour = 0xFFFFFFFF;
}

bool dvCPluginConsole::Init(uint32_t commandsPerArray, bool useHighResolutionCounter) {
  DV_LOG("dvCPluginConsole::Init", "Initializing dvCPluginConsole\n");
  Clear();
  g_pConsolePlugin = this;
  NextWindowProc = DefWindowProcA;
  SetCorners(Background, kBackgroundColour);
  SetCorners(CaretBar, TextColour);
  InitCommands(commandsPerArray);

  IDirect3DDevice9* device = (g_pCore && g_pCore->D3D) ? g_pCore->D3D->Device : nullptr;
  if (!device || FAILED(D3DXCreateFontA(device, 10, 0, 400, 0, FALSE, DEFAULT_CHARSET, 0, 0, 0,
                                        "Fixedsys", &Font))) {
    Font = nullptr;
    DV_ERROR_AT("dvCPluginConsole::Init", 120, "Failed to create console font\n");
    return false;
  }

  LARGE_INTEGER frequency;
  if (useHighResolutionCounter && QueryPerformanceFrequency(&frequency) && frequency.QuadPart) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    StartTicks = now.QuadPart;
    SecondsPerTick = 1.0 / (double)frequency.QuadPart;
    UseHighResolutionCounter = 1;
  } else {
    StartTicks = (int64_t)timeGetTime();
    SecondsPerTick = 0.001;
    UseHighResolutionCounter = 0;
  }
  return true;
}

void dvCPluginConsole::Shutdown() {
  DV_LOG("dvCPluginConsole::Shutdown", "Shutting down dvCPluginConsole\n");
  if (Font) {
    Font->Release();
    Font = nullptr;
  }
  ShutdownCommands();
  if (g_pConsolePlugin == this) g_pConsolePlugin = nullptr;
  Clear();
}

// ---- clock and slide ----------------------------------------------------------

int64_t dvCPluginConsole::ReadClock() const {
  if (UseHighResolutionCounter) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
  }
  return (int64_t)timeGetTime();
}

void dvCPluginConsole::Update() { UpdateAt(ReadClock()); }

// A reading below the previous one (the millisecond clock wraps after 2^32 ms)
// is a frame of zero time, as in the timer: a negative step would fling the
// panel far outside the screen.
void dvCPluginConsole::UpdateAt(int64_t ticks) {
  const float fullHeight = HeightFraction * (float)g_pCore->Height;
  const int64_t frameTicks = ticks - LastTicks;
  FrameTime = frameTicks > 0 ? (double)frameTicks * SecondsPerTick : 0.0;
  ElapsedTime = (double)(ticks - StartTicks) * SecondsPerTick;
  LastTicks = ticks;

  const float step = (float)(fullHeight * FrameTime * kSlideSpeed);
  if (IsOpen) {
    if (CurrentHeight < fullHeight) CurrentHeight += step;
    if (CurrentHeight > fullHeight) CurrentHeight = fullHeight;
  } else {
    if (CurrentHeight == 0.0f) return;
    if (CurrentHeight > 0.0f) CurrentHeight -= step;
    if (CurrentHeight < 0.0f) CurrentHeight = 0.0f;
  }

  const float height = floorf(CurrentHeight);
  SetRectangle(Background, 0.0f, 0.0f, (float)g_pCore->Width, height);
  const float left = (float)(Caret * 8 + 4);
  SetRectangle(CaretBar, left, height - 7.0f, left + 8.0f, height - 5.0f);

  // Opaque while the sine is not negative, transparent while it is.
  const uint32_t alpha = TextColour >> 24;
  const uint32_t blink =
      (uint32_t)(int64_t)(floor(sin(ElapsedTime * 8.0) + 1.0) * (double)alpha) & 0xFF;
  const uint32_t colour = (TextColour & 0x00FFFFFF) | (blink << 24);
  for (dvCConsoleVertex& vertex : CaretBar) vertex.Colour = colour;
}

// ---- drawing ------------------------------------------------------------------

void dvCPluginConsole::MoveVertices(float offset) {
  for (int i = 0; i < 4; ++i) {
    Background[i].X += offset; Background[i].Y += offset;
    CaretBar[i].X += offset;   CaretBar[i].Y += offset;
  }
}

void dvCPluginConsole::Render() {
  if (CurrentHeight == 0.0f) return;
  IDirect3DDevice9* device = g_pCore->D3D ? g_pCore->D3D->Device : nullptr;
  if (!device) return;

  // The half-pixel shift puts the quads' edges on pixel centres.
  MoveVertices(-0.5f);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  device->SetFVF(kFvfPositionColour);
  device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, Background, sizeof(dvCConsoleVertex));
  device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, CaretBar, sizeof(dvCConsoleVertex));
  device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  MoveVertices(0.5f);

  if (!Font) return;
  const int height = (int)floorf(CurrentHeight);
  const ConsoleViewport viewport = CurrentViewport();
  RECT rect;
  rect.left = rect.right = (LONG)(viewport.X + kTextLeft);
  auto drawLine = [&](const char* text, int y) {
    rect.top = rect.bottom = (LONG)(viewport.Y + (float)y);
    Font->DrawTextA(nullptr, text, -1, &rect, DT_NOCLIP, TextColour);
  };

  // Newest line just above the separator, older ones upward; lines at and
  // after ScrollLine are not shown.
  for (uint32_t i = 0; i < NumLines; ++i) {
    const int64_t y = (int64_t)height - 28 - kLineHeight * ((int64_t)ScrollLine - (int64_t)i);
    if (y >= 0 && y <= height - 42) drawLine(Lines[i], (int)y);
  }

  char separator[256];
  memset(separator, '-', sizeof(separator) - 1);
  separator[sizeof(separator) - 1] = 0;
  drawLine(separator, height - 30);
  drawLine(InputLine, height - 20);

  SYSTEMTIME time;
  GetLocalTime(&time);
  char clock[16];
  snprintf(clock, sizeof(clock), "%02i:%02i:%02i", (int)time.wHour, (int)time.wMinute,
           (int)time.wSecond);
  rect.left = rect.right = (LONG)(viewport.X + viewport.Width - kTextLeft);
  rect.top = rect.bottom = (LONG)(viewport.Y + (float)(height - 20));
  Font->DrawTextA(nullptr, clock, -1, &rect, DT_NOCLIP | DT_RIGHT, TextColour);
}

void dvCPluginConsole::OnLostDevice() {
  if (Font) Font->OnLostDevice();
}

void dvCPluginConsole::OnResetDevice() {
  if (Font) Font->OnResetDevice();
}

// ---- window messages and keyboard ---------------------------------------------

dvWindowProc dvCPluginConsole::GetWindowProc() const { return WindowProc; }

void dvCPluginConsole::SetNextWindowProc(dvWindowProc next) { NextWindowProc = next; }

// The toggle key is recognised by the whole high word: an auto-repeat (bit
// 30) or an Alt-held press (bit 29) does not toggle and, while open, is
// handled as an ordinary key.
LRESULT CALLBACK dvCPluginConsole::WindowProc(HWND window, UINT message, WPARAM wParam,
                                              LPARAM lParam) {
  dvCPluginConsole* console = g_pConsolePlugin;
  if (!console) return DefWindowProcA(window, message, wParam, lParam);
  const dvWindowProc next = console->NextWindowProc ? console->NextWindowProc : DefWindowProcA;
  if (!g_pCore || !g_pCore->Active) return next(window, message, wParam, lParam);

  const uint32_t keyData = (uint32_t)HIWORD(lParam);
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (keyData == kToggleKeyData) {
        console->IsOpen = !console->IsOpen;
        return 0;
      }
      if (console->IsOpen) {
        console->OnKeyDown((uint32_t)wParam, keyData);
        return 0;
      }
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      if (console->IsOpen) return 0;
      break;
  }
  return next(window, message, wParam, lParam);
}

void dvCPluginConsole::OnKeyDown(uint32_t virtualKey, uint32_t keyData) {
  if (EditKey(virtualKey)) return;
  BYTE keyState[256];
  if (!GetKeyboardState(keyState)) memset(keyState, 0, sizeof(keyState));
  WORD translated = 0;
  int count = ToAscii(virtualKey, keyData, keyState, &translated, 0);
  if (count <= 0) return;
  const char characters[2] = {(char)LOBYTE(translated), (char)HIBYTE(translated)};
  InsertCharacters(characters, count > 2 ? 2 : count);
}
