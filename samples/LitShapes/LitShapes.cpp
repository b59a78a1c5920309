// LitShapes: a plane, a box and a sphere made in code by the model manager,
// lit by the light manager's lights: a white point light that circles over
// them, a warm spot light shining down on the sphere, and a dim blue
// directional light (no ambient level). It opens an 800x600 window;
// Escape or closing the window ends it.
//
//   LitShapes.exe                     the window, the point light circling
//   LitShapes.exe --shot OUT.png      one frame with the point light at its
//                                     start, (-2, 1, 0), written as a PNG
//
// Exit code 0, or 1 after the error line in dvError.txt. Start it from its
// folder: the log files are written in the working directory.
#include <windows.h>
#include <d3dx9.h>
#include <math.h>
#include <string.h>

#include <initializer_list>

#include "dvCCamera.h"
#include "dvCCameraManager.h"
#include "dvCCameraRig.h"
#include "dvCCore.h"
#include "dvCD3D.h"
#include "dvCLightManager.h"
#include "dvCModelManager.h"
#include "dvCPluginInput.h"
#include "dvCPluginWindow.h"
#include "dvCrashTrace.h"
#include "dvLifecycle.h"
#include "dvLog.h"

namespace {

const uint16_t kWidth = 800;
const uint16_t kHeight = 600;
const float kCircle = 2.0f;        // the point light's circle: radius about +Y
const float kLampHeight = 1.0f;    // its height over the floor
const float kTurnsPerSecond = 0.1f;

struct Shapes {
  dvCCore* Core;
  dvCPluginWindow* Window;
  dvCPluginInput* Input;
  dvCCamera* Camera;
  dvCModel* Floor;
  dvCModel* Box;
  dvCModel* Ball;
  dvCLight* Lamp;   // the point light that circles
  dvCLight* Torch;  // the spot light over the ball
  dvCLight* Sky;    // the dim directional light
  ULONGLONG Start;  // GetTickCount64 at the first frame
};

Shapes g_Shapes;  // zero until Startup fills it in

bool MakeScene(Shapes* s) {
  dvCModelManager* models = s->Core->ModelManager;
  // Point and spot lights are lit per vertex: the floor has squares of 0.125
  // units, small beside the pools of light on it.
  const dvCShapeMaterial floor = {{0.8f, 0.8f, 0.8f, 1.0f}, 0.0f, 1.0f, {0, 0, 0}, false};
  const dvCShapeMaterial red = {{0.9f, 0.15f, 0.1f, 1.0f}, 0.0f, 0.6f, {0, 0, 0}, false};
  const dvCShapeMaterial gold = {{1.0f, 0.8f, 0.3f, 1.0f}, 1.0f, 0.4f, {0, 0, 0}, false};
  s->Floor = models->CreatePlane("floor", 12.0f, 12.0f, 96, 96, floor);
  s->Box = models->CreateBox("box", 1.0f, 1.0f, 1.0f, red);
  s->Ball = models->CreateSphere("ball", 0.6f, 32, 16, gold);
  if (!s->Floor || !s->Box || !s->Ball) return false;  // dvError.txt says why

  // The lights, in glTF's units: candela for point and spot lights (a rough
  // white surface facing one of intensity I at distance d shows I / (pi d^2)),
  // lux for directional ones.
  dvCLightManager* lights = s->Core->LightManager;
  const float white[3] = {1.0f, 1.0f, 1.0f}, warm[3] = {1.0f, 0.7f, 0.4f}, blue[3] = {0.3f, 0.4f, 1.0f};
  const dvCVector3 lamp = {-kCircle, kLampHeight, 0.0f};
  const dvCVector3 over = {1.5f, 3.0f, 0.0f}, down = {0.0f, -1.0f, 0.0f}, slant = {0.3f, -1.0f, -0.4f};
  s->Lamp = lights->CreatePoint("lamp", lamp, white, 2.0f, 5.0f);
  s->Torch = lights->CreateSpot("torch", over, down, warm, 30.0f, 0.0f, 10.0f, 25.0f);
  s->Sky = lights->CreateDirectional("sky", slant, blue, 0.5f);
  if (!s->Lamp || !s->Torch || !s->Sky) return false;
  for (int c = 0; c < 3; ++c) models->Light.Ambient[c] = 0.0f;  // the lights alone
  return true;
}

bool Startup(Shapes* s, bool hidden) {
  s->Core = dvNewCleared<dvCCore>();
  if (!s->Core->Init(4, 8, 16, 4, 4, 16, 4)) return false;
  s->Window = dvNewCleared<dvCPluginWindow>();
  s->Window->Init();
  s->Core->SetCaption("Dravnix LitShapes");
  s->Core->Width = kWidth;
  s->Core->Height = kHeight;
  s->Core->FullScreen = 0;
  s->Core->WindowHandle = s->Window->Create();
  if (!s->Core->WindowHandle || !s->Core->D3D->CreateDevice(D3DMULTISAMPLE_NONE, 0, false)) {
    DV_ERROR("Startup", "Failed to create the main window or the Direct3D device\n");
    return false;
  }
  if (hidden) ShowWindow(s->Core->WindowHandle, SW_HIDE);
  s->Input = dvNewCleared<dvCPluginInput>();
  s->Input->Init();
  s->Window->MessageHook = s->Input->GetWindowProc();
  s->Camera = s->Core->CameraManager->Create("3D Camera", 0, 0, kWidth, kHeight, 55.0f,
                                             (float)kWidth / (float)kHeight, 0.1f, 100.0f,
                                             dvProjectionPerspective);
  if (!s->Camera) return false;
  s->Camera->ClearColour = 0xFF000000;
  const dvCVector3 eye = {0.0f, 5.0f, 7.0f}, target = {0.0f, 0.0f, 0.0f}, up = {0.0f, 1.0f, 0.0f};
  if (!dvCCameraRig::LookAt(s->Camera, eye, target, up)) return false;
  s->Start = GetTickCount64();
  return MakeScene(s);
}

// The point light's place on its circle after seconds.
void MoveLamp(Shapes* s, float seconds) {
  const float angle = 6.2831853f * kTurnsPerSecond * seconds;
  s->Lamp->Position.Set(-kCircle * cosf(angle), kLampHeight, kCircle * sinf(angle));
}

void Draw(Shapes* s) {
  s->Core->CameraManager->CurrentCamera = s->Camera;
  if (!s->Camera->Begin(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER)) return;
  dvCModelManager* models = s->Core->ModelManager;
  dvCMatrix world;
  world.Identity();
  models->Queue(s->Floor, world);
  world.At(3, 0) = -1.2f;
  world.At(3, 1) = 0.5f;
  models->Queue(s->Box, world);  // standing on the floor
  world.At(3, 0) = 1.5f;
  world.At(3, 1) = 0.6f;
  models->Queue(s->Ball, world);  // resting on it, under the spot light
  models->DrawQueued();
  s->Camera->End();
}

// One frame into the back buffer, written as a PNG.
bool SaveShot(Shapes* s, const char* out) {
  MoveLamp(s, 0.0f);
  Draw(s);
  if (FAILED(D3DXSaveSurfaceToFileA(out, D3DXIFF_PNG, s->Core->D3D->BackBuffer, nullptr, nullptr))) {
    DV_ERROR("SaveShot", "Failed to write the picture to %s\n", out);
    return false;
  }
  DV_LOG("SaveShot", " Picture written: %s\n", out);
  return true;
}

void Run(Shapes* s) {
  dvCCore* core = s->Core;
  bool lost = false;
  while (!core->Quit) {
    if (!core->Active) Sleep(50);
    s->Input->Update();
    core->ProcessMessages();
    if (s->Input->Keys[VK_ESCAPE].Pressed) core->Quit = 1;
    MoveLamp(s, (float)(GetTickCount64() - s->Start) / 1000.0f);
    if (FAILED(core->D3D->Device->Present(nullptr, nullptr, nullptr, nullptr))) lost = true;
    if (core->D3D->Device->TestCooperativeLevel() == D3DERR_DEVICELOST) {
      Sleep(100);
      continue;
    }
    if (lost) {  // the shapes' buffers are in the managed pool and survive it
      dvCD3D* d3d = core->D3D;
      d3d->OnLostDevice();
      d3d->Device->Reset(&d3d->PresentParams);
      d3d->OnResetDevice();
      s->Camera->RenderTargets[0] = d3d->BackBuffer;
      s->Camera->DepthStencil = d3d->DepthStencil;
      lost = false;
    }
    Draw(s);
  }
}

// The reverse of Startup; every step accepts what a failed start-up left.
void Shutdown(Shapes* s) {
  dvCCore* core = s->Core;
  if (core && core->LightManager) {
    for (dvCLight** light : {&s->Sky, &s->Torch, &s->Lamp})
      if (*light) core->LightManager->Destroy(light);
  }
  if (core && core->ModelManager) {
    for (dvCModel** model : {&s->Ball, &s->Box, &s->Floor})
      if (*model) core->ModelManager->Destroy(model);
  }
  if (s->Camera) core->CameraManager->Destroy(&s->Camera);
  if (s->Window) s->Window->MessageHook = DefWindowProcA;
  dvShutdownAndRelease(s->Input);
  if (core && core->D3D) core->D3D->ReleaseDevice();
  if (s->Window) {
    s->Window->Destroy();
    dvShutdownAndRelease(s->Window);
  }
  dvShutdownAndRelease(s->Core);  // reports any resource never destroyed
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  dvInstallCrashTrace();  // a crash leaves its cause in dvError.txt
  const bool shot = __argc == 3 && strcmp(__argv[1], "--shot") == 0;
  if (__argc != 1 && !shot) {
    MessageBoxA(nullptr, "LitShapes\nLitShapes --shot OUT.png", "LitShapes", MB_OK | MB_ICONINFORMATION);
    return 2;
  }
  Shapes* s = &g_Shapes;
  bool ok = Startup(s, shot);
  if (ok && shot)
    ok = SaveShot(s, __argv[2]);
  else if (ok)
    Run(s);
  Shutdown(s);
  return ok ? 0 : 1;
}
