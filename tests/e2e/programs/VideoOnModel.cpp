// A video on a model, for the video-material test:
//   VideoOnModel VIDEO MODEL WIDTH HEIGHT SECONDS OUT.png [SECONDS OUT.png ...]
// Opens VIDEO with the video plug-in, puts its picture into the base colour
// slot of MODEL's first material (ShowOnMaterial, as a screen in a level is
// made) and, for each SECONDS, seeks there and draws the model into a
// WIDTH x HEIGHT picture (PNG) through a perspective camera of 60 degrees
// (vertically) on +Z at 1.5 / tan(30 degrees) looking at the origin: a 4 x 3
// quad on the origin facing +Z fills the picture. The model is drawn unlit
// (its base colour alone), on magenta. One line on stdout a picture: "SECONDS
// frame N". Exit code 0, or 1 after a line on stderr.
#include <windows.h>
#include <d3dx9.h>

#include <initializer_list>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "dvCCamera.h"
#include "dvCCameraManager.h"
#include "dvCCore.h"
#include "dvCD3D.h"
#include "dvCMesh.h"
#include "dvCModelManager.h"
#include "dvCPluginVideo.h"
#include "dvCTextureManager.h"
#include "dvLifecycle.h"

namespace {

int Fail(const char* what) {
  fprintf(stderr, "VideoOnModel: %s\n", what);
  return 1;
}

// The camera on +Z looking at the origin, +Y up; its local +Z looks forward
// and its +X is up x forward (the projection mirrors X, as a right-handed
// view has it). Pixel centres are covered, not their corners.
void AimCamera(dvCCamera* camera, float distance, unsigned width, unsigned height) {
  const float rows[4][3] = {{-1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 0.0f, distance}};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) camera->Node.Local.m[4 * r + c] = rows[r][c];
    camera->Node.Local.m[4 * r + 3] = r == 3 ? 1.0f : 0.0f;
  }
  camera->UpdateView();
  camera->UpdateFrustum();
  float* m = camera->Perspective.m;
  const float dx = -1.0f / float(width), dy = 1.0f / float(height);
  for (int r = 0; r < 4; ++r) {
    m[4 * r] += dx * m[4 * r + 3];
    m[4 * r + 1] += dy * m[4 * r + 3];
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  if (__argc < 7 || (__argc - 5) % 2 != 0)
    return Fail("usage: VideoOnModel VIDEO MODEL WIDTH HEIGHT SECONDS OUT.png [SECONDS OUT.png ...]");
  const unsigned width = unsigned(atoi(__argv[3])), height = unsigned(atoi(__argv[4]));
  if (width == 0 || height == 0 || width > 4096 || height > 4096) return Fail("a picture size of 1 .. 4096");

  dvCCore* core = dvNewCleared<dvCCore>();
  if (!core->Init(4, 4, 8, 4, 4, 4, 4)) return Fail("no engine");
  core->Width = 64, core->Height = 64, core->FullScreen = 0;
  core->WindowHandle =
      CreateWindowExA(0, "STATIC", "VideoOnModel", WS_POPUP, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
  if (!core->WindowHandle || !core->D3D->CreateDevice(0, false)) return Fail("no device");
  IDirect3DDevice9* device = core->D3D->Device;
  core->TextureManager->SetPath("%s", "");  // names as given, in the working directory
  dvCPluginVideo* video = dvNewCleared<dvCPluginVideo>();
  video->Init(4);
  dvCModel* model = core->ModelManager->Load(__argv[2]);
  if (!model || model->NumMeshes == 0 || model->Meshes[0].NumMaterials == 0) return Fail("no model with a material");
  dvCVideoStream* stream = video->Create(__argv[1]);
  if (!stream) return Fail("no video");
  video->ShowOnMaterial(stream, &model->Meshes[0].Materials[0]);
  core->ModelManager->Unlit = true;

  dvCCamera* camera = core->CameraManager->Create("Picture", 0, 0, width, height, 60.0f,
                                                  float(width) / float(height), 0.1f, 100.0f,
                                                  dvProjectionPerspective);
  if (!camera) return Fail("no camera");
  AimCamera(camera, 1.5f / tanf(30.0f * 3.14159265f / 180.0f), width, height);
  camera->ClearColour = 0xFFFF00FF;
  IDirect3DSurface9 *picture = nullptr, *depth = nullptr, *copy = nullptr;
  if (FAILED(device->CreateRenderTarget(width, height, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &picture,
                                        nullptr)) ||
      FAILED(device->CreateDepthStencilSurface(width, height, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, TRUE, &depth,
                                               nullptr)) ||
      FAILED(device->CreateOffscreenPlainSurface(width, height, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr)))
    return Fail("no surfaces");
  camera->RenderTargets[0] = picture;
  camera->DepthStencil = depth;
  core->CameraManager->CurrentCamera = camera;

  int result = 0;
  for (int i = 5; i + 1 < __argc && result == 0; i += 2) {
    video->Seek(stream, atof(__argv[i]));
    dvCMatrix world;
    world.Identity();
    if (!camera->Begin(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER)) {
      result = Fail("no scene begun");
      break;
    }
    core->ModelManager->Draw(model, world);
    camera->End();
    if (FAILED(device->GetRenderTargetData(picture, copy)) ||
        FAILED(D3DXSaveSurfaceToFileA(__argv[i + 1], D3DXIFF_PNG, copy, nullptr, nullptr)))
      result = Fail("no picture written");
    else
      printf("%s frame %d\n", __argv[i], stream->ShownFrame);
  }
  fflush(stdout);

  device->SetRenderTarget(0, core->D3D->BackBuffer);
  device->SetDepthStencilSurface(core->D3D->DepthStencil);
  for (IDirect3DSurface9* surface : {copy, depth, picture}) surface->Release();
  core->CameraManager->CurrentCamera = nullptr;
  core->CameraManager->Destroy(&camera);
  video->Destroy(&stream);
  core->ModelManager->Destroy(&model);  // the material gives the picture back
  dvShutdownAndRelease(video);
  core->D3D->ReleaseDevice();
  DestroyWindow(core->WindowHandle);
  dvShutdownAndRelease(core);
  return result;
}
