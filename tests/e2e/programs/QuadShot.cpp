// Quads in the 3D camera's pass for the billboard test:
//   QuadShot SCENE.txt OUT.png CAMERA.txt
// SCENE.txt: "camera EX EY EZ TX TY TZ FOVY W H" (eye, target, +Y up, the
// vertical field of view in degrees, the picture's size), then one quad a
// line: "billboard|axis|fixed CX CY CZ W H RX RY RZ UX UY UZ AARRGGBB
// opaque|blend|additive|test" (R and U only for fixed; U the axis of axis).
// Each quad shows a 2x2 texture, point-filtered: red top-left, green
// top-right, blue bottom-left, yellow bottom-right, times its colour. The
// quads are queued in the order of the lines and drawn by the quad manager
// on a black background; the picture is written as PNG, and the camera's
// view and projection matrices (row-major, row vectors, as the device takes
// them) to CAMERA.txt, for a projection computed outside. Exit code 0, or 1
// after a line on stderr.
#include <windows.h>
#include <d3dx9.h>

#include <initializer_list>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "dvCCamera.h"
#include "dvCCameraManager.h"
#include "dvCCore.h"
#include "dvCD3D.h"
#include "dvCPluginQuadManager.h"
#include "dvCTextureManager.h"
#include "dvLifecycle.h"

namespace {

int Fail(const char* what) {
  fprintf(stderr, "QuadShot: %s\n", what);
  return 1;
}

dvCVector3 Cross(const dvCVector3& a, const dvCVector3& b) {
  const dvCVector3 c = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  return c;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  if (__argc != 4) return Fail("usage: QuadShot SCENE.txt OUT.png CAMERA.txt");
  FILE* scene = fopen(__argv[1], "r");
  if (!scene) return Fail("no scene");
  float eye[3], target[3], fov;
  unsigned width, height;
  if (fscanf(scene, " camera %f %f %f %f %f %f %f %u %u", &eye[0], &eye[1], &eye[2], &target[0], &target[1],
             &target[2], &fov, &width, &height) != 9)
    return Fail("no camera line");

  dvCCore* core = dvNewCleared<dvCCore>();
  core->Init(4, 4, 8, 4, 4, 4, 4);
  core->Width = 64, core->Height = 64, core->FullScreen = 0;
  core->WindowHandle =
      CreateWindowExA(0, "STATIC", "QuadShot", WS_POPUP, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
  if (!core->WindowHandle || !core->D3D->CreateDevice(0, false)) return Fail("no device");
  IDirect3DDevice9* device = core->D3D->Device;
  dvCPluginQuadManager* quads = dvNewCleared<dvCPluginQuadManager>();
  quads->Init(16);

  // The 2x2 texture, as a TGA in memory (top-left first).
  uint8_t tga[18 + 16] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 0x28,
                          0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 0, 255, 255, 255};
  dvCTexture* texture = core->TextureManager->CreatePictureFromMemory("quadrants.tga", tga, sizeof(tga));
  if (!texture) return Fail("no texture");

  dvCCamera* camera = core->CameraManager->Create("Picture", 0, 0, width, height, fov, float(width) / float(height),
                                                  0.5f, 100.0f, dvProjectionPerspective);
  // Looking from eye at target, +Y up: the camera's local +Z forward.
  dvCVector3 forward = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
  forward.Normalize();
  const dvCVector3 up = {0.0f, 1.0f, 0.0f};
  dvCVector3 side = Cross(up, forward);
  side.Normalize();
  const dvCVector3 lift = Cross(forward, side);
  const dvCVector3 place = {eye[0], eye[1], eye[2]};
  const dvCVector3* rows[4] = {&side, &lift, &forward, &place};
  for (int r = 0; r < 4; ++r) {
    camera->Node.Local.m[4 * r] = rows[r]->x;
    camera->Node.Local.m[4 * r + 1] = rows[r]->y;
    camera->Node.Local.m[4 * r + 2] = rows[r]->z;
    camera->Node.Local.m[4 * r + 3] = r == 3 ? 1.0f : 0.0f;
  }
  camera->UpdateView();
  camera->ClearColour = 0xFF000000;

  char kind[16], blend[16];
  float v[11];
  unsigned colour;
  while (fscanf(scene, " %15s %f %f %f %f %f %f %f %f %f %f %f %x %15s", kind, &v[0], &v[1], &v[2], &v[3], &v[4],
                &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &colour, blend) == 14) {
    dvSQuadDraw how = dvQuadAt({v[0], v[1], v[2]}, v[3], v[4]);
    how.Facing = strcmp(kind, "fixed") == 0 ? dvQuadFixed : strcmp(kind, "axis") == 0 ? dvQuadAxis : dvQuadBillboard;
    how.Right = {v[5], v[6], v[7]};
    how.Up = {v[8], v[9], v[10]};
    how.Colour = colour;
    how.Blend = strcmp(blend, "opaque") == 0 ? dvQuadOpaque : strcmp(blend, "test") == 0 ? dvQuadAlphaTest
                : strcmp(blend, "additive") == 0 ? dvQuadAdditive : dvQuadAlphaBlend;
    const dvSSpriteRect whole = {0.0f, 0.0f, 2.0f, 2.0f};
    if (!quads->DrawTexture(texture->Texture, whole, how)) return Fail("a quad was refused");
  }
  fclose(scene);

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
  if (!camera->Begin(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER)) return Fail("no scene begun");
  quads->Render(camera);
  camera->End();
  if (FAILED(device->GetRenderTargetData(picture, copy)) ||
      FAILED(D3DXSaveSurfaceToFileA(__argv[2], D3DXIFF_PNG, copy, nullptr, nullptr)))
    return Fail("no picture written");
  FILE* out = fopen(__argv[3], "w");
  if (!out) return Fail("no camera file");
  fprintf(out, "view");
  for (float m : camera->View.m) fprintf(out, " %.9g", m);
  fprintf(out, "\nprojection");
  for (float m : camera->ActiveProjection().m) fprintf(out, " %.9g", m);
  fprintf(out, "\n");
  fclose(out);

  device->SetRenderTarget(0, core->D3D->BackBuffer);
  device->SetDepthStencilSurface(core->D3D->DepthStencil);
  for (IDirect3DSurface9* surface : {copy, depth, picture}) surface->Release();
  core->TextureManager->Destroy(&texture);
  core->CameraManager->Destroy(&camera);
  dvShutdownAndRelease(quads);
  core->D3D->ReleaseDevice();
  DestroyWindow(core->WindowHandle);
  dvShutdownAndRelease(core);
  return 0;
}
