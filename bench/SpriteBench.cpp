// Sprite drawing speed, the engine against the platform's own batcher, on one
// device in one run (bench/sprites.sh runs it and prints the ratios):
//   SpriteBench COUNT FRAMES ROUNDS
// COUNT sprites a frame (10,000 in the benchmark) from two atlas textures of
// 16 frames each and 14 single textures, over 4 layers, every seventh
// turned, point-filtered, 800x600 windowed without vertical sync. Modes:
//   engine    dvCPluginSpriteManager::Draw for each sprite (a sheet frame or
//             a single texture), Render once in the 2D camera's pass, with
//             the layer grouped by texture whatever overlaps
//             (SetSortByTexture(true), what ID3DXSprite's texture sort does)
//   ordered   the same, with the default rule (overlapping sprites of a
//             layer keep their order), for information
//   baseline  the like-for-like loop: ID3DXSprite, one Begin (alpha
//             blending, sorted by texture) and End per layer, a transform
//             and a Draw for each sprite, the same textures and rectangles
// Each round draws FRAMES frames of each mode (the first mode changes every
// round) after a warm-up frame. Prints per round "MODE_fps", "MODE_cpu_ms" and
// "MODE_allocs" lines (heap allocations per frame, counted at the program's
// imports of malloc, calloc and realloc: the engine is linked in), then the
// engine's draws and texture changes per frame and the share of pixels in
// which the first frames of engine and baseline differ.
#include <windows.h>
#include <d3d9.h>
#include <d3dx9.h>
#include <psapi.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "BenchAllocations.h"
#include "BenchScene.h"
#include "dvCCamera.h"
#include "dvCCameraManager.h"
#include "dvCCore.h"
#include "dvCD3D.h"
#include "dvCPluginSpriteManager.h"
#include "dvCTextureManager.h"
#include "dvLifecycle.h"

namespace {

const uint32_t kWidth = 800, kHeight = 600;
const int kLayers = 4;

struct Item {
  dvCSprite* Sprite;
  uint32_t Frame;
  RECT Source;
  IDirect3DTexture9* Texture;
  dvSSpriteDraw How;
  D3DXMATRIX Placement;  // for ID3DXSprite
};

std::vector<uint8_t> Tga(uint32_t w, uint32_t h, uint32_t seed) {
  std::vector<uint8_t> b(18 + w * h * 4, 0);
  b[2] = 2, b[12] = uint8_t(w), b[13] = uint8_t(w >> 8), b[14] = uint8_t(h), b[15] = uint8_t(h >> 8);
  b[16] = 32, b[17] = 0x28;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &b[18 + (y * w + x) * 4];
      const bool edge = (x % 32) < 2 || (y % 32) < 2;
      p[0] = uint8_t(seed * 40 + x), p[1] = uint8_t(seed * 90 + y), p[2] = uint8_t(seed * 17 + x + y);
      p[3] = edge ? 0 : 255;  // transparent frame borders
    }
  return b;
}

double CpuSeconds() {
  FILETIME create, exit, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &create, &exit, &kernel, &user);
  ULARGE_INTEGER k, u;
  k.LowPart = kernel.dwLowDateTime, k.HighPart = kernel.dwHighDateTime;
  u.LowPart = user.dwLowDateTime, u.HighPart = user.dwHighDateTime;
  return double(k.QuadPart + u.QuadPart) * 1e-7;
}

double Now() {
  LARGE_INTEGER t, f;
  QueryPerformanceCounter(&t);
  QueryPerformanceFrequency(&f);
  return double(t.QuadPart) / double(f.QuadPart);
}

// The back buffer may be multisampled: resolved into a plain target first.
std::vector<uint32_t> ReadBackBuffer(IDirect3DDevice9* device, IDirect3DSurface9* back) {
  std::vector<uint32_t> pixels;
  IDirect3DSurface9 *plain = nullptr, *copy = nullptr;
  D3DLOCKED_RECT locked;
  if (SUCCEEDED(device->CreateRenderTarget(kWidth, kHeight, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &plain,
                                           nullptr)) &&
      SUCCEEDED(device->StretchRect(back, nullptr, plain, nullptr, D3DTEXF_NONE)) &&
      SUCCEEDED(device->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
                                                    nullptr)) &&
      SUCCEEDED(device->GetRenderTargetData(plain, copy)) &&
      SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x)
        pixels.push_back(static_cast<const uint32_t*>(locked.pBits)[y * locked.Pitch / 4 + x] & 0xFFFFFF);
    copy->UnlockRect();
  }
  if (copy) copy->Release();
  if (plain) plain->Release();
  return pixels;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: SpriteBench COUNT FRAMES ROUNDS\n");
    return 2;
  }
  const uint32_t count = uint32_t(atoi(argv[1]));
  const int frames = atoi(argv[2]), rounds = atoi(argv[3]);
  if (count < 1 || count > 100000 || frames < 1 || rounds < 1) return 2;

  AllocationCounter counter;
  if (!counter.Ready()) return 1;

  dvCCore* core = dvNewCleared<dvCCore>();
  core->Init(4, 8, 32, 4, 4, 4, 4);
  dvCCamera* camera = BenchOpenScene(core, "Sprites", kWidth, kHeight);
  if (!camera) return 1;
  IDirect3DDevice9* device = core->D3D->Device;
  dvCCamera* screen = core->CameraManager->Create("2D", 0, 0, kWidth, kHeight, 0.0f, 0.0f, -1.0f, 1.0f,
                                                  dvProjectionScreen);
  screen->RenderTargets[0] = core->D3D->BackBuffer;
  screen->DepthStencil = core->D3D->DepthStencil;
  screen->ClearColour = 0xFF204060;
  core->CameraManager->CurrentCamera = screen;
  dvCPluginSpriteManager* sprites = dvNewCleared<dvCPluginSpriteManager>();
  sprites->Init(16, count);

  // Two atlases of 4 x 4 frames of 32 x 32, fourteen single 32 x 32 textures.
  char name[32];
  dvCSprite* sheets[16];
  for (uint32_t t = 0; t < 16; ++t) {
    const bool atlas = t < 2;
    const std::vector<uint8_t> bytes = Tga(atlas ? 128 : 32, atlas ? 128 : 32, t);
    snprintf(name, sizeof(name), "texture%u.tga", t);
    dvCTexture* texture = core->TextureManager->CreatePictureFromMemory(name, bytes.data(), uint32_t(bytes.size()));
    snprintf(name + 16, 16, "sprite%u", t);
    sheets[t] = atlas ? sprites->CreateSheet(name + 16, name, 4, 4, 16) : sprites->Create(name + 16, name);
    core->TextureManager->Destroy(&texture);  // the sprite holds its own reference
    if (!sheets[t]) return 1;
  }
  std::vector<Item> items(count);
  uint32_t seed = 12345;
  // The high half of a linear congruential generator: its low bits repeat
  // with short periods.
  auto next = [&seed]() { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  for (uint32_t i = 0; i < count; ++i) {
    Item& item = items[i];
    const uint32_t t = next() % 16;
    item.Sprite = sheets[t];
    item.Frame = t < 2 ? next() % 16 : 0;
    const LONG sx = LONG(item.Frame % 4) * 32, sy = LONG(item.Frame / 4) * 32;
    item.Source = {sx, sy, sx + 32, sy + 32};
    item.Texture = sheets[t]->Texture->Texture;
    item.How = dvSpriteAt(float(next() % (kWidth - 32)), float(next() % (kHeight - 32)));
    item.How.Layer = int32_t(next() % kLayers);
    if (i % 7 == 0) {
      item.How.Rotation = float(next() % 360);
      item.How.PivotX = item.How.PivotY = 16.0f;
    }
    item.How.Colour = 0xFF000000u | (next() & 0x00FFFFFFu) | 0x00808080u;
    D3DXMATRIX toPivot, turn, back;
    D3DXMatrixTranslation(&toPivot, -item.How.PivotX, -item.How.PivotY, 0.0f);
    D3DXMatrixRotationZ(&turn, item.How.Rotation * 3.14159265f / 180.0f);
    D3DXMatrixTranslation(&back, item.How.X + item.How.PivotX, item.How.Y + item.How.PivotY, 0.0f);
    item.Placement = toPivot * turn * back;
  }
  // The baseline draws layer by layer: the items' indices by layer.
  std::vector<uint32_t> byLayer;
  for (int layer = 0; layer < kLayers; ++layer)
    for (uint32_t i = 0; i < count; ++i)
      if (items[i].How.Layer == layer) byLayer.push_back(i);
  ID3DXSprite* batcher = nullptr;
  if (FAILED(D3DXCreateSprite(device, &batcher))) return 1;

  enum { kEngine, kOrdered, kBaseline, kModes };
  const char* names[kModes] = {"engine", "ordered", "baseline"};
  uint64_t draws = 0, changes = 0, engineFrames = 0, orderedDraws = 0, orderedFrames = 0;
  auto frame = [&](int mode) {
    if (mode == kBaseline) {
      device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204060, 1.0f, 0);
      device->BeginScene();
      size_t at = 0;
      for (int layer = 0; layer < kLayers; ++layer) {
        batcher->Begin(D3DXSPRITE_ALPHABLEND | D3DXSPRITE_SORT_TEXTURE);
        device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        for (; at < byLayer.size() && items[byLayer[at]].How.Layer == layer; ++at) {
          const Item& item = items[byLayer[at]];
          batcher->SetTransform(&item.Placement);
          batcher->Draw(item.Texture, &item.Source, nullptr, nullptr, item.How.Colour);
        }
        batcher->End();
      }
      device->EndScene();
    } else {
      sprites->SetSortByTexture(mode == kEngine);
      if (screen->Begin(D3DCLEAR_TARGET)) {
        for (const Item& item : items) sprites->Draw(item.Sprite, item.Frame, item.How);
        sprites->Render();
        screen->End();
      }
      if (mode == kEngine) draws += sprites->Stats.Draws, changes += sprites->Stats.TextureChanges, ++engineFrames;
      if (mode == kOrdered) orderedDraws += sprites->Stats.Draws, ++orderedFrames;
    }
    device->Present(nullptr, nullptr, nullptr, nullptr);
  };

  // The first frames of engine and baseline, compared.
  std::vector<uint32_t> first[kModes];
  for (int mode = 0; mode < kModes; ++mode) {
    frame(mode);
    first[mode] = ReadBackBuffer(device, core->D3D->BackBuffer);
  }
  uint64_t differ = 0, covered = 0;
  for (size_t i = 0; i < first[kEngine].size() && i < first[kBaseline].size(); ++i) {
    differ += first[kEngine][i] != first[kBaseline][i];
    covered += first[kBaseline][i] != 0x204060;
  }
  draws = changes = engineFrames = orderedDraws = orderedFrames = 0;

  std::vector<double> fps[kModes], cpu[kModes], allocs[kModes];
  for (int round = 0; round < rounds; ++round) {
    for (int k = 0; k < kModes; ++k) {
      const int mode = (round + k) % kModes;
      frame(mode);  // warm-up
      const LONG allocations = g_Allocations;
      const double start = Now(), startCpu = CpuSeconds();
      for (int f = 0; f < frames; ++f) frame(mode);
      const double seconds = Now() - start, cpuSeconds = CpuSeconds() - startCpu;
      const LONG made = g_Allocations - allocations;
      fps[mode].push_back(frames / seconds);
      cpu[mode].push_back(cpuSeconds * 1000.0 / frames);
      allocs[mode].push_back(double(made) / frames);
    }
  }
  for (int mode = 0; mode < kModes; ++mode) {
    const char* kinds[3] = {"fps", "cpu_ms", "allocs"};
    std::vector<double>* rows[3] = {fps, cpu, allocs};
    for (int k = 0; k < 3; ++k) {
      printf("%s_%s", names[mode], kinds[k]);
      for (double v : rows[k][mode]) printf(" %.4f", v);
      printf("\n");
    }
  }
  printf("engine_draws_per_frame %.1f\n", engineFrames ? double(draws) / double(engineFrames) : 0.0);
  printf("engine_texture_changes_per_frame %.1f\n", engineFrames ? double(changes) / double(engineFrames) : 0.0);
  printf("ordered_draws_per_frame %.1f\n", orderedFrames ? double(orderedDraws) / double(orderedFrames) : 0.0);
  printf("pixels_differing %.6f\n", double(differ) / double(kWidth * kHeight));
  printf("pixels_covered %.6f\n", double(covered) / double(kWidth * kHeight));

  batcher->Release();
  for (dvCSprite*& sprite : sheets) sprites->Destroy(&sprite);
  dvShutdownAndRelease(sprites);
  core->CameraManager->Destroy(&screen);
  BenchCloseScene(core, &camera);
  dvShutdownAndRelease(core);
  return 0;
}
