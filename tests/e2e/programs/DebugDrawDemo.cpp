// A small program on the engine library for the debug-drawing end-to-end
// test: a 640x480 window whose every frame queues a red 2D line across the
// top and a green 3D triangle in front of the 3D camera, drawn by the debug
// plug-in in the 3D and 2D camera passes. Alt+F4 (or closing) ends it.
#include <windows.h>

#include "dvCCamera.h"
#include "dvCCameraManager.h"
#include "DemoWindow.h"
#include "dvCPluginDebug.h"

namespace {

const uint32_t kWidth = 640;
const uint32_t kHeight = 480;
const uint32_t kRed = 0xFFFF0000;
const uint32_t kGreen = 0xFF00FF00;

void DrawFrame(dvCCameraManager* cameras, dvCCamera* camera3D, dvCCamera* camera2D,
               dvCPluginDebug* debug) {
  debug->AddLine2D(40, 40, 600, 40, kRed);
  debug->AddTriangle3D(-1, -1, 5, 1, -1, 5, 0, 1, 5, kGreen);

  cameras->CurrentCamera = camera3D;
  if (camera3D->Begin(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER)) {
    debug->Render3D();
    camera3D->End();
  }
  cameras->CurrentCamera = camera2D;
  if (camera2D->Begin(D3DCLEAR_ZBUFFER)) {
    debug->Render2D();
    camera2D->End();
  }
  cameras->CurrentCamera = camera3D;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  DemoWindow demo;
  int result = 1;
  if (demo.Open("Debug drawing demo", kWidth, kHeight)) {
    dvCCore* core = demo.Core;
    dvCPluginDebug* debug = new dvCPluginDebug;
    debug->Clear();
    debug->Init(128, 128, 128, 512, 512, 256);
    dvCCameraManager* cameras = core->CameraManager;
    dvCCamera* camera3D = cameras->Create("3D Camera", 0, 0, kWidth, kHeight, 73.74f,
                                          (float)kWidth / kHeight, 0.1f, 1024.0f,
                                          dvProjectionPerspective);
    dvCCamera* camera2D = cameras->Create("2D Camera", 0, 0, kWidth, kHeight, 0, 0, -1.0f, 1.0f,
                                          dvProjectionScreen);
    DV_LOG("WinMain", "Drawing debug primitives\n");
    while (!core->Quit) {
      core->ProcessMessages();
      DrawFrame(cameras, camera3D, camera2D, debug);
      core->D3D->Device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    cameras->Destroy(&camera3D);
    cameras->Destroy(&camera2D);
    debug->Shutdown();
    debug->Clear();
    delete debug;
    core->D3D->ReleaseDevice();
    result = 0;
  }
  demo.Close();
  return result;
}
