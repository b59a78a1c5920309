// The platform's own sprite batcher as the reference for the sprite tests:
//   SpriteReference LIST.txt OUT.png [--size WxH] [--bench N]
// draws the sprites of a list in the line format of the Sprites sample
// ("texture  sx sy sw sh  x y w h  rotation  pivotx pivoty  AARRGGBB  layer
// point|linear", integer source rectangles) through D3DX's ID3DXSprite, on
// the same background (0xFF204060) and writes the picture as PNG. It reads
// the list with its own few lines of sscanf, loads each texture with D3DX at
// its file's own size, draws the lines by layer (the order of the lines
// within one), each placed by a sprite transform: scale to the destination,
// turn clockwise about the pivot, move to the destination. Point or linear
// filtering is set on the sampler after ID3DXSprite's Begin (which sets its
// own states then) and before its End (which draws).
// --bench N: the benchmark's baseline instead of a picture: N frames of the
// list into the window's back buffer, ID3DXSprite sorting by texture, then
// "frames F seconds S" on stdout. Exit code 0, or 1 after a line on stderr.
#include <windows.h>
#include <d3d9.h>
#include <d3dx9.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct Line {
  char Texture[260];
  int Sx, Sy, Sw, Sh;
  float X, Y, W, H, Rotation, PivotX, PivotY;
  unsigned Colour;
  int Layer;
  bool Linear;
  size_t Order;
  IDirect3DTexture9* Loaded;
};

int Fail(const char* what) {
  fprintf(stderr, "SpriteReference: %s\n", what);
  return 1;
}

bool ReadList(const char* path, std::vector<Line>* lines) {
  FILE* file = fopen(path, "r");
  if (!file) return false;
  char text[1024];
  while (fgets(text, sizeof(text), file)) {
    Line line = {};
    char filter[16] = "";
    const char* start = text;
    while (*start == ' ' || *start == '\t') ++start;
    if (*start == '#' || *start == '\n' || *start == '\r' || !*start) continue;
    if (sscanf(text, "%259s %d %d %d %d %f %f %f %f %f %f %f %x %d %15s", line.Texture, &line.Sx, &line.Sy,
               &line.Sw, &line.Sh, &line.X, &line.Y, &line.W, &line.H, &line.Rotation, &line.PivotX, &line.PivotY,
               &line.Colour, &line.Layer, filter) != 15) {
      fclose(file);
      return false;
    }
    line.Linear = strcmp(filter, "linear") == 0;
    line.Order = lines->size();
    lines->push_back(line);
  }
  fclose(file);
  return true;
}

// Scale the source rectangle to the destination's size, turn it about the
// pivot, move it to the destination.
D3DXMATRIX Placement(const Line& line) {
  D3DXMATRIX scale, toPivot, turn, back;
  D3DXMatrixScaling(&scale, line.W / float(line.Sw), line.H / float(line.Sh), 1.0f);
  D3DXMatrixTranslation(&toPivot, -line.PivotX, -line.PivotY, 0.0f);
  D3DXMatrixRotationZ(&turn, line.Rotation * 3.14159265358979f / 180.0f);
  D3DXMatrixTranslation(&back, line.X + line.PivotX, line.Y + line.PivotY, 0.0f);
  return scale * toPivot * turn * back;
}

void DrawList(IDirect3DDevice9* device, ID3DXSprite* sprite, const std::vector<Line>& lines, DWORD flags) {
  sprite->Begin(D3DXSPRITE_ALPHABLEND | flags);
  bool linear = !lines.empty() && !lines[0].Linear;  // forces the first setting
  for (const Line& line : lines) {
    if (line.Linear != linear) {
      // Batched sprites are drawn at the next flush: one filter per batch.
      sprite->Flush();
      const DWORD filter = line.Linear ? D3DTEXF_LINEAR : D3DTEXF_POINT;
      device->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
      device->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
      device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
      linear = line.Linear;
    }
    const D3DXMATRIX placement = Placement(line);
    sprite->SetTransform(&placement);
    const RECT source = {line.Sx, line.Sy, line.Sx + line.Sw, line.Sy + line.Sh};
    sprite->Draw(line.Loaded, &source, nullptr, nullptr, line.Colour);
  }
  sprite->End();
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  if (__argc < 3) return Fail("usage: SpriteReference LIST.txt OUT.png [--size WxH] [--bench N]");
  unsigned width = 256, height = 256, frames = 0;
  for (int i = 3; i + 1 < __argc; i += 2) {
    if (strcmp(__argv[i], "--size") == 0 && sscanf(__argv[i + 1], "%ux%u", &width, &height) == 2) continue;
    if (strcmp(__argv[i], "--bench") == 0 && sscanf(__argv[i + 1], "%u", &frames) == 1) continue;
    return Fail("bad option");
  }
  std::vector<Line> lines;
  if (!ReadList(__argv[1], &lines)) return Fail("cannot read the list");
  std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.Layer < b.Layer; });

  HWND window = CreateWindowExA(0, "STATIC", "SpriteReference", WS_POPUP | (frames ? WS_VISIBLE : 0), 0, 0,
                                int(width), int(height), nullptr, nullptr, nullptr, nullptr);
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  D3DPRESENT_PARAMETERS params = {};
  params.Windowed = TRUE;
  params.SwapEffect = D3DSWAPEFFECT_DISCARD;
  params.BackBufferWidth = width;
  params.BackBufferHeight = height;
  params.BackBufferFormat = D3DFMT_X8R8G8B8;
  params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  params.hDeviceWindow = window;
  IDirect3DDevice9* device = nullptr;
  if (!window || !d3d ||
      FAILED(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                               &params, &device)))
    return Fail("no device");
  std::vector<std::pair<std::string, IDirect3DTexture9*>> loaded;
  for (Line& line : lines) {
    for (auto& entry : loaded)
      if (entry.first == line.Texture) line.Loaded = entry.second;
    if (line.Loaded) continue;
    if (FAILED(D3DXCreateTextureFromFileExA(device, line.Texture, D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, 1, 0,
                                            D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_FILTER_NONE, 0,
                                            nullptr, nullptr, &line.Loaded)))
      return Fail("a texture does not load");
    loaded.push_back({line.Texture, line.Loaded});
  }
  ID3DXSprite* sprite = nullptr;
  if (FAILED(D3DXCreateSprite(device, &sprite))) return Fail("no sprite");

  if (frames) {
    LARGE_INTEGER start, end, frequency;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    for (unsigned f = 0; f < frames; ++f) {
      device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204060, 1.0f, 0);
      device->BeginScene();
      DrawList(device, sprite, lines, D3DXSPRITE_SORT_TEXTURE);
      device->EndScene();
      device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    QueryPerformanceCounter(&end);
    printf("frames %u seconds %.6f\n", frames, double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart));
  } else {
    IDirect3DSurface9 *target = nullptr, *copy = nullptr;
    if (FAILED(device->CreateRenderTarget(width, height, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &target,
                                          nullptr)) ||
        FAILED(device->CreateOffscreenPlainSurface(width, height, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
                                                   nullptr)))
      return Fail("no surfaces");
    device->SetRenderTarget(0, target);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204060, 1.0f, 0);
    device->BeginScene();
    DrawList(device, sprite, lines, 0);
    device->EndScene();
    if (FAILED(device->GetRenderTargetData(target, copy)) ||
        FAILED(D3DXSaveSurfaceToFileA(__argv[2], D3DXIFF_PNG, copy, nullptr, nullptr)))
      return Fail("cannot write the picture");
    copy->Release();
    target->Release();
  }
  sprite->Release();
  for (auto& entry : loaded) entry.second->Release();
  device->Release();
  d3d->Release();
  DestroyWindow(window);
  return 0;
}
