// A small program on the engine library for the archive end-to-end test: it
// loads "stored.bmp" and "deflated.bmp" through the texture manager, which
// finds neither on disk and reads both from an archive in "data/", then draws
// the first over the left half of its 640x480 window and the second over the
// right half, every frame. Alt+F4 (or closing) ends it.
#include <windows.h>

#include "DemoWindow.h"
#include "dvCTextureManager.h"

namespace {

const uint32_t kWidth = 640;
const uint32_t kHeight = 480;

struct ScreenVertex {
  float X, Y, Z, Rhw;  // pixels, pre-transformed
  float U, V;
};

void DrawQuad(IDirect3DDevice9* device, IDirect3DTexture9* texture, float left, float right) {
  const float top = 0, bottom = (float)kHeight;
  const ScreenVertex quad[4] = {{left - 0.5f, top - 0.5f, 0, 1, 0, 0},
                                {right - 0.5f, top - 0.5f, 0, 1, 1, 0},
                                {left - 0.5f, bottom - 0.5f, 0, 1, 0, 1},
                                {right - 0.5f, bottom - 0.5f, 0, 1, 1, 1}};
  device->SetTexture(0, texture);
  device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ScreenVertex));
}

void DrawFrame(IDirect3DDevice9* device, dvCTexture* stored, dvCTexture* deflated) {
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  if (FAILED(device->BeginScene())) return;
  device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetRenderState(D3DRS_ZENABLE, FALSE);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  DrawQuad(device, stored->Texture, 0, kWidth / 2.0f);
  DrawQuad(device, deflated->Texture, kWidth / 2.0f, (float)kWidth);
  device->SetTexture(0, nullptr);
  device->EndScene();
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  DemoWindow demo;
  int result = 1;
  if (demo.Open("Archive textures", kWidth, kHeight)) {
    dvCCore* core = demo.Core;
    dvCTextureManager* textures = core->TextureManager;
    textures->SetPath("textures/");
    dvCTexture* stored = textures->Create("stored.bmp");
    dvCTexture* deflated = textures->Create("deflated.bmp");
    if (stored && deflated) {
      DV_LOG("WinMain", "Drawing the archive textures\n");
      IDirect3DDevice9* device = core->D3D->Device;
      while (!core->Quit) {
        core->ProcessMessages();
        DrawFrame(device, stored, deflated);
        device->Present(nullptr, nullptr, nullptr, nullptr);
      }
      result = 0;
    }
    textures->Destroy(&stored);
    textures->Destroy(&deflated);
    core->D3D->ReleaseDevice();
  }
  demo.Close();
  return result;
}
