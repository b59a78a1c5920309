// The like-for-like baseline of the frame-loop benchmark: the least Direct3D 9
// program, with no engine code, that makes the device calls the test program
// must make in every frame. Same window form, presentation parameters and
// behaviour flags (D3DMULTISAMPLE_NONMASKABLE, D3DCREATE_MULTITHREADED), the
// default render states, the 1 ms timer resolution, then per frame: the
// cursor poll, the message pump and the two clock readings (timer and
// console) every frame of the program makes, Present, TestCooperativeLevel,
// the 3D camera pass and the 2D camera pass (every simultaneous render target
// and the depth surface bound, scissor, viewport, clear, three transforms,
// BeginScene/EndScene), the 72-point label measured and drawn with D3DX, and
// with the console open its two strips and one text per visible history line
// plus three in the console's font.
// Usage: LikeForLike.exe WIDTH HEIGHT FRAMES closed|open|typed [calls|turns BLOCKS]
// "open" draws the console over a full history, "typed" over the history of
// a few typed lines (bench/BenchConsole.h), as the program's benchmark does.
// "calls" records the device and font calls of one frame (through the tests'
// recording proxy) into calls.txt instead of timing, for bench/frame_loop.sh
// to compare with the program's. "turns" runs BLOCKS + 1 blocks of FRAMES
// frames, taking turns with the program (bench/BenchTurns.h), which runs
// BLOCKS blocks.
#include <d3d9.h>
#include <d3dx9.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <mmsystem.h>
#include "BenchCommon.h"
#include "BenchCalls.h"
#include "BenchConsole.h"
#include "BenchTurns.h"

namespace {

const char* const kCaption = "IS THE POINTER ALIVE?";
const int kLineHeight = 14;
const int kLineSize = 96;

struct Vertex {
  float X, Y, Z;
  DWORD Colour;
  float U, V;
};

HWND MakeWindow(int width, int height) {
  WNDCLASSEXA windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
  windowClass.lpszClassName = kCaption;
  RegisterClassExA(&windowClass);
  const DWORD style = WS_VISIBLE | WS_CAPTION | WS_SYSMENU;
  RECT rect = {0, 0, width, height};
  AdjustWindowRectEx(&rect, style, FALSE, WS_EX_WINDOWEDGE);
  const int outerWidth = rect.right - rect.left, outerHeight = rect.bottom - rect.top;
  return CreateWindowExA(WS_EX_WINDOWEDGE, kCaption, kCaption, style,
                         (GetSystemMetrics(SM_CXSCREEN) - outerWidth) / 2,
                         (GetSystemMetrics(SM_CYSCREEN) - outerHeight) / 2, outerWidth,
                         outerHeight, nullptr, nullptr, nullptr, nullptr);
}

void PumpMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

void SetDefaultRenderStates(IDirect3DDevice9* device) {
  device->SetRenderState(D3DRS_ALPHAREF, 0);
  device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
}

struct Pass {
  D3DXMATRIX Projection;
  D3DVIEWPORT9 Viewport;
  RECT Scissor;
};

struct Scene {
  IDirect3DDevice9* Device;
  IDirect3DSurface9* BackBuffer;
  IDirect3DSurface9* DepthStencil;
  DWORD RenderTargets;
  ID3DXFont* LabelFont;
  ID3DXFont* ConsoleFont;
  int Width, Height;
  bool ConsoleOpen;
  Pass Pass3D, Pass2D;
  Vertex Background[4], CaretBar[4];
  int NumLines;
  char History[kBenchFullHistoryLines][kLineSize];
};

bool BeginPass(Scene* scene, const Pass& pass, DWORD clearFlags) {
  IDirect3DDevice9* device = scene->Device;
  for (DWORD i = 0; i < scene->RenderTargets; ++i)
    device->SetRenderTarget(i, i == 0 ? scene->BackBuffer : nullptr);
  device->SetDepthStencilSurface(scene->DepthStencil);
  device->SetScissorRect(&pass.Scissor);
  device->SetViewport(&pass.Viewport);
  device->Clear(0, nullptr, clearFlags, 0xFF000000, 1.0f, 0);
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  device->SetTransform(D3DTS_PROJECTION, &pass.Projection);
  device->SetTransform(D3DTS_VIEW, &identity);
  device->SetTransform(D3DTS_WORLDMATRIX(0), &identity);
  return SUCCEEDED(device->BeginScene());
}

// The label is measured in every frame, as the program must, then drawn once.
void DrawLabel(Scene* scene) {
  const char* text = "NO";
  RECT measure = {0, 0, 0, 0};
  scene->LabelFont->DrawTextA(nullptr, text, -1, &measure, DT_CALCRECT, 0xFFFFFFFF);
  const LONG height = measure.bottom - measure.top;
  measure = RECT{0, 0, 0, 0};
  scene->LabelFont->DrawTextA(nullptr, text, (INT)strlen(text), &measure, DT_CALCRECT,
                              0xFFFFFFFF);
  const LONG width = measure.right - measure.left;
  RECT rect = {640 - width / 2, 512 - height / 2, 640 - width / 2, 512 - height / 2};
  scene->LabelFont->DrawTextA(nullptr, text, -1, &rect, DT_NOCLIP, 0xFFFF0000);
}

void DrawConsole(Scene* scene) {
  IDirect3DDevice9* device = scene->Device;
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, scene->Background, sizeof(Vertex));
  device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, scene->CaretBar, sizeof(Vertex));
  device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);

  const int height = scene->Height / 2;
  RECT rect;
  rect.left = rect.right = 4;
  for (int i = 0; i < scene->NumLines; ++i) {
    const int y = height - 28 - kLineHeight * (scene->NumLines - i);
    if (y < 0 || y > height - 42) continue;
    rect.top = rect.bottom = y;
    scene->ConsoleFont->DrawTextA(nullptr, scene->History[i], -1, &rect, DT_NOCLIP, 0xFFFFFFFF);
  }
  char separator[256];
  memset(separator, '-', sizeof(separator) - 1);
  separator[sizeof(separator) - 1] = 0;
  rect.top = rect.bottom = height - 30;
  scene->ConsoleFont->DrawTextA(nullptr, separator, -1, &rect, DT_NOCLIP, 0xFFFFFFFF);
  rect.top = rect.bottom = height - 20;
  scene->ConsoleFont->DrawTextA(nullptr, "", -1, &rect, DT_NOCLIP, 0xFFFFFFFF);
  SYSTEMTIME time;
  GetLocalTime(&time);
  char clock[16];
  snprintf(clock, sizeof(clock), "%02i:%02i:%02i", (int)time.wHour, (int)time.wMinute,
           (int)time.wSecond);
  rect.left = rect.right = scene->Width - 4;
  scene->ConsoleFont->DrawTextA(nullptr, clock, -1, &rect, DT_NOCLIP | DT_RIGHT, 0xFFFFFFFF);
}

// What the program's update makes of the platform in every frame: the input
// plug-in's cursor poll before the pump, the timer's and the console's clock
// readings after it.
void Update() {
  POINT cursor;
  GetCursorPos(&cursor);
  PumpMessages();
  LARGE_INTEGER timer, console;
  QueryPerformanceCounter(&timer);
  QueryPerformanceCounter(&console);
}

void Frame(Scene* scene) {
  Update();
  IDirect3DDevice9* device = scene->Device;
  device->Present(nullptr, nullptr, nullptr, nullptr);
  device->TestCooperativeLevel();
  if (BeginPass(scene, scene->Pass3D, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER)) device->EndScene();
  if (BeginPass(scene, scene->Pass2D, D3DCLEAR_ZBUFFER)) {
    DrawLabel(scene);
    if (scene->ConsoleOpen) DrawConsole(scene);
    device->EndScene();
  }
}

void SetQuad(Vertex* quad, float left, float top, float right, float bottom, DWORD colour) {
  const float x[4] = {left, right, left, right}, y[4] = {top, top, bottom, bottom};
  for (int i = 0; i < 4; ++i) quad[i] = Vertex{x[i] - 0.5f, y[i] - 0.5f, 0.0f, colour, 0, 0};
}

void SetUpPasses(Scene* scene) {
  const float width = (float)scene->Width, height = (float)scene->Height;
  const D3DVIEWPORT9 viewport = {0, 0, (DWORD)scene->Width, (DWORD)scene->Height, 0.0f, 1.0f};
  const RECT scissor = {0, 0, scene->Width, scene->Height};
  D3DXMATRIX mirror, flip, shift;
  D3DXMatrixPerspectiveFovLH(&scene->Pass3D.Projection, (float)(73.74 * 0.017453292519943295),
                             width / height, 0.1f, 1024.0f);
  D3DXMatrixScaling(&mirror, -1.0f, 1.0f, 1.0f);
  scene->Pass3D.Projection *= mirror;
  D3DXMatrixOrthoLH(&scene->Pass2D.Projection, width, height, -1.0f, 1.0f);
  D3DXMatrixScaling(&flip, 1.0f, -1.0f, 1.0f);
  D3DXMatrixTranslation(&shift, -1.0f, 1.0f, 0.0f);
  scene->Pass2D.Projection *= flip * shift;
  scene->Pass3D.Viewport = scene->Pass2D.Viewport = viewport;
  scene->Pass3D.Scissor = scene->Pass2D.Scissor = scissor;

  const float consoleHeight = (float)(scene->Height / 2);
  SetQuad(scene->Background, 0.0f, 0.0f, width, consoleHeight, 0xFF000000);
  SetQuad(scene->CaretBar, 4.0f, consoleHeight - 7.0f, 12.0f, consoleHeight - 5.0f, 0xFFFFFFFF);
}

// The full history's lines, or each typed line with the console's answer.
void SetUpHistory(Scene* scene, bool typed) {
  if (!typed) {
    for (int i = 0; i < kBenchFullHistoryLines; ++i)
      snprintf(scene->History[i], kLineSize, BENCH_FULL_HISTORY_LINE, i);
    scene->NumLines = kBenchFullHistoryLines;
    return;
  }
  scene->NumLines = 0;
  for (const char* line : kBenchTypedLines) {
    snprintf(scene->History[scene->NumLines++], kLineSize, "%s", line);
    BenchNotFoundLine(line, scene->History[scene->NumLines++], kLineSize);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int width = argc > 1 ? atoi(argv[1]) : 1280;
  const int height = argc > 2 ? atoi(argv[2]) : 1024;
  const int frames = argc > 3 ? atoi(argv[3]) : 300;
  const char* state = argc > 4 ? argv[4] : "closed";
  const bool typed = strcmp(state, "typed") == 0;
  const bool open = typed || strcmp(state, "open") == 0;
  const bool calls = argc > 5 && strcmp(argv[5], "calls") == 0;
  const bool turns = argc > 5 && strcmp(argv[5], "turns") == 0;

  // The program's timer plug-in runs at a 1 ms timer resolution, and under
  // Wine the frame rate depends on it (1.35 to 1.6 times faster measured).
  timeBeginPeriod(1);
  int result = 0;
  static Scene scene;
  scene.Width = width;
  scene.Height = height;
  scene.ConsoleOpen = open;
  HWND window = MakeWindow(width, height);
  IDirect3D9* direct3D = Direct3DCreate9(D3D_SDK_VERSION);
  if (!window || !direct3D) return 1;
  D3DCAPS9 caps;
  if (FAILED(direct3D->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps))) return 1;
  D3DPRESENT_PARAMETERS params = {};
  params.BackBufferWidth = width;
  params.BackBufferHeight = height;
  params.BackBufferFormat = D3DFMT_X8R8G8B8;
  params.BackBufferCount = 1;
  params.MultiSampleType = D3DMULTISAMPLE_NONMASKABLE;
  params.SwapEffect = D3DSWAPEFFECT_DISCARD;
  params.hDeviceWindow = window;
  params.Windowed = TRUE;
  params.EnableAutoDepthStencil = TRUE;
  params.AutoDepthStencilFormat = D3DFMT_D24S8;
  params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  const DWORD behaviour = (caps.VertexProcessingCaps ? D3DCREATE_HARDWARE_VERTEXPROCESSING
                                                     : D3DCREATE_SOFTWARE_VERTEXPROCESSING) |
                          D3DCREATE_MULTITHREADED;
  IDirect3DDevice9* device = nullptr;
  if (FAILED(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, window, behaviour, &params, &device)))
    return 1;
  SetDefaultRenderStates(device);
  device->GetRenderTarget(0, &scene.BackBuffer);
  device->GetDepthStencilSurface(&scene.DepthStencil);
  scene.RenderTargets = caps.NumSimultaneousRTs < 16 ? caps.NumSimultaneousRTs : 16;

  HDC screen = GetDC(nullptr);
  const int labelPixels = MulDiv(72, GetDeviceCaps(screen, LOGPIXELSY), 72);
  ReleaseDC(nullptr, screen);
  if (FAILED(D3DXCreateFontA(device, -labelPixels, 0, 700, 0, FALSE, DEFAULT_CHARSET, 0, 0, 0,
                             "Arial", &scene.LabelFont)) ||
      FAILED(D3DXCreateFontA(device, 10, 0, 400, 0, FALSE, DEFAULT_CHARSET, 0, 0, 0, "Fixedsys",
                             &scene.ConsoleFont)))
    return 1;
  scene.Device = device;
  SetUpPasses(&scene);
  SetUpHistory(&scene, typed);

  Frame(&scene);  // the first presented frame
  WriteResult("startup_seconds", SecondsSinceProcessStart());

  if (calls) {
    Frame(&scene);
    BenchCallRecording recording(&scene.Device, &scene.LabelFont, &scene.ConsoleFont);
    Frame(&scene);
    recording.Save("calls.txt");
  } else if (turns) {
    if (!BenchTakeTurns(true, window, nullptr, frames, argc > 6 ? atoi(argv[6]) : 0,
                        [] { Frame(&scene); }))
      result = 1;
  } else {
    BenchTimedFrames(frames, [] { Frame(&scene); }, "frames_per_second", "cpu_ms_per_frame");
    WriteResult("window_foreground", GetForegroundWindow() == window ? 1 : 0);
    WriteResult("peak_working_set_mib", PeakWorkingSetMiB());
  }

  scene.ConsoleFont->Release();
  scene.LabelFont->Release();
  scene.DepthStencil->Release();
  scene.BackBuffer->Release();
  device->Release();
  direct3D->Release();
  DestroyWindow(window);
  timeEndPeriod(1);
  return result;
}
