// The platform's ceiling in the frame-loop benchmark: a bare Direct3D 9 loop
// of the same size as the test program (clear, one D3DX text, present, no
// multisampling), no vsync. bench/LikeForLike.cpp is the like-for-like one.
// Usage: BareLoop.exe WIDTH HEIGHT FRAMES
#include <d3d9.h>
#include <d3dx9.h>
#include <stdlib.h>

#include "BenchCommon.h"

namespace {

// Times a minimal render loop and appends three figures to the result file through WriteResult.
// main makes the window first, since the device presents into it, then runs one untimed frame
// followed by the timed ones, draining the message queue before each draw. Start-up time is
// written after the first Present, and the frame rate and peak memory once the loop ends.
LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

HWND MakeWindow(int width, int height) {
  WNDCLASSEXA windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
  windowClass.lpszClassName = "BareLoop";
  RegisterClassExA(&windowClass);
  const DWORD style = WS_VISIBLE | WS_CAPTION | WS_SYSMENU;
  RECT rect = {0, 0, width, height};
  // Grows the wanted client area to the outer window size, so the client area matches the back
  // buffer; left and top can turn negative, hence the subtractions below.
  AdjustWindowRectEx(&rect, style, FALSE, WS_EX_WINDOWEDGE);
  return CreateWindowExA(WS_EX_WINDOWEDGE, "BareLoop", "BareLoop", style, 0, 0,
                         rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                         nullptr, nullptr);
}

// Empties the queue without waiting: PeekMessageA returns zero when nothing is pending, so an idle
// window does not stall the frame.
void PumpMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int width = argc > 1 ? atoi(argv[1]) : 800;
  const int height = argc > 2 ? atoi(argv[2]) : 600;
  const int frames = argc > 3 ? atoi(argv[3]) : 1000;

  HWND window = MakeWindow(width, height);
  IDirect3D9* direct3D = Direct3DCreate9(D3D_SDK_VERSION);
  if (!window || !direct3D) return 1;
  D3DPRESENT_PARAMETERS params = {};
  params.BackBufferWidth = width;
  params.BackBufferHeight = height;
  params.BackBufferFormat = D3DFMT_X8R8G8B8;
  params.BackBufferCount = 1;
  params.SwapEffect = D3DSWAPEFFECT_DISCARD;
  params.hDeviceWindow = window;
  params.Windowed = TRUE;
  // The Clear in the loop names the depth buffer too, and would fail without one attached.
  params.EnableAutoDepthStencil = TRUE;
  params.AutoDepthStencilFormat = D3DFMT_D24S8;
  params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  IDirect3DDevice9* device = nullptr;
  if (FAILED(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, window,
                                    D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device)))
    return 1;
  ID3DXFont* font = nullptr;
  D3DXCreateFontA(device, -96, 0, 700, 0, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                  DEFAULT_QUALITY, DEFAULT_PITCH, "Arial", &font);

  double started = 0;
  // The bound is inclusive: with 1000 frames the body runs 1001 times, and frames 1 to 1000 are
  // timed.
  for (int frame = 0; frame <= frames; ++frame) {
    if (frame == 1) started = NowSeconds();  // frame 0 is the start-up frame
    PumpMessages();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    if (SUCCEEDED(device->BeginScene())) {
      // At 800 x 600 this is 300, 244, 500, 356; DT_NOCLIP lets the text run past it.
      RECT rect = {width / 2 - 100, height / 2 - 56, width / 2 + 100, height / 2 + 56};
      if (font) font->DrawTextA(nullptr, (frame & 1) ? "YES" : "NO", -1, &rect, DT_NOCLIP,
                                D3DCOLOR_XRGB(255, 0, 0));
      device->EndScene();
    }
    device->Present(nullptr, nullptr, nullptr, nullptr);
    if (frame == 0) WriteResult("startup_seconds", SecondsSinceProcessStart());
  }
  const double seconds = NowSeconds() - started;
  WriteResult("frames_per_second", frames / seconds);
  WriteResult("peak_working_set_mib", PeakWorkingSetMiB());

  // Released in reverse order of creation; the font is null if its creation failed.
  if (font) font->Release();
  device->Release();
  direct3D->Release();
  DestroyWindow(window);
  return 0;
}
