#include "dvCFrameLoop.h"

#include <d3d9.h>
#include <string.h>

#include "dvCCamera.h"
#include "dvCCameraManager.h"
#include "dvCCore.h"
#include "dvCD3D.h"
#include "dvCPluginConsole.h"
#include "dvCPluginDebug.h"
#include "dvCPluginFontManager.h"
#include "dvCPluginInput.h"
#include "dvCPluginQuadManager.h"
#include "dvCPluginSoundManager.h"
#include "dvCPluginSpriteManager.h"
#include "dvCPluginTimer.h"
#include "dvCPluginUVAnimation.h"
#include "dvCPluginVideo.h"
#include "dvCPluginWindow.h"
#include "dvCSpriteQueue.h"
#include "dvLog.h"

namespace {

// A frame longer than this (a breakpoint, a display change, a dragged
// window) reaches the program's update as this much: nothing jumps.
const double kLongestFrame = 0.25;

bool Pressed(const dvCPluginInput* input, uint32_t key) {
  return input && key && key < dvNumKeys && input->Keys[key].Pressed;
}

// A camera on the surfaces the reset destroyed draws into the new ones; one
// that draws into surfaces of the program's own keeps them.
void MoveToNewSurfaces(dvCCamera* camera, const IDirect3DSurface9* oldBackBuffer,
                       const IDirect3DSurface9* oldDepthStencil, const dvCD3D* d3d) {
  if (!camera) return;
  if (camera->RenderTargets[0] == oldBackBuffer) camera->RenderTargets[0] = d3d->BackBuffer;
  if (camera->DepthStencil == oldDepthStencil) camera->DepthStencil = d3d->DepthStencil;
}

// Something to draw (or a refusal to report) since the last Render: a
// program that drew its queue itself keeps that Render's statistics.
bool Queued(const dvCSpriteQueue* queue) { return queue && (queue->Count || queue->Refused); }

}  // namespace

void dvCFrameLoop::Clear() {
  memset(this, 0, sizeof(*this));
  Clear3D = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
  Clear2D = D3DCLEAR_ZBUFFER;
  BackgroundSleep = 50;
  LostDeviceSleep = 100;
  QuitKey = VK_ESCAPE;
  strcpy(ScreenshotPrefix, "Screenshot");
}

bool dvCFrameLoop::Run() {
  dvCCore* core = g_pCore;
  if (!core || !core->D3D || !core->D3D->Device) {
    DV_ERROR("dvCFrameLoop::Run", "Failed to run the frame loop: no core or no Direct3D device\n");
    return false;
  }
  while (!core->Quit)
    if (!Frame()) return false;
  return true;
}

bool dvCFrameLoop::Frame() {
  if (!g_pCore || !g_pCore->D3D || !g_pCore->D3D->Device) {
    DV_ERROR("dvCFrameLoop::Frame", "Failed to run a frame: no core or no Direct3D device\n");
    return false;
  }
  double seconds = 0.0;
  const bool updated = UpdatePass(&seconds);
  // The frame in which the program fails or quits is still shown.
  const bool drawn = DrawPasses();
  ++Frames;
  return updated && drawn;
}

double dvCFrameLoop::MeasureSeconds() {
  double seconds;
  if (Timer) {
    seconds = Timer->FrameTime;
  } else {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    seconds = LastTicks && frequency.QuadPart ? double(now.QuadPart - LastTicks) / double(frequency.QuadPart)
                                              : 0.0;
    LastTicks = now.QuadPart;
  }
  if (!(seconds >= 0.0)) seconds = 0.0;
  return seconds > kLongestFrame ? kLongestFrame : seconds;
}

bool dvCFrameLoop::UpdatePass(double* seconds) {
  dvCCore* core = g_pCore;
  if (!core->Active) Sleep(BackgroundSleep);  // in the background: spare the processor
  // Input before the pump: Pressed then means "went down during this frame".
  if (Input) Input->Update();
  core->ProcessMessages();  // the window's close sets Quit here
  if (Timer) Timer->Update();
  *seconds = MeasureSeconds();
  if (Console) Console->Update();
  if (Sounds) Sounds->Update();
  if (Video) Video->Update();
  if (UVAnimation) UVAnimation->Update(*seconds);

  // While the console is open it keeps the keys, so none of these fire.
  if (Pressed(Input, QuitKey)) core->Quit = 1;
  if (Pressed(Input, FullScreenKey)) ToggleFullScreen();
  if (Pressed(Input, ScreenshotKey)) core->D3D->SaveScreenshot(ScreenshotPrefix, 0);

  if (Update && !Update(User, *seconds)) {
    DV_ERROR("dvCFrameLoop::Frame", "Failed to update frame %llu: the program's update reported failure\n",
             (unsigned long long)Frames);
    return false;
  }
  return true;
}

void dvCFrameLoop::CheckDevice() {
  IDirect3DDevice9* device = g_pCore->D3D->Device;
  const HRESULT level = device->TestCooperativeLevel();
  if (level == D3DERR_DEVICELOST) {  // nothing to do until it can be reset
    ResetPending = true;
    Sleep(LostDeviceSleep);
    return;
  }
  // A pending reset also runs when the device answers that it works: a
  // windowed device is not lost by a display-mode change, and the new
  // presentation parameters apply only through a reset.
  if (level == D3DERR_DEVICENOTRESET || (ResetPending && level == D3D_OK)) ResetDevice();
}

bool dvCFrameLoop::DrawPasses() {
  dvCD3D* d3d = g_pCore->D3D;
  if (FAILED(d3d->Device->Present(nullptr, nullptr, nullptr, nullptr))) ResetPending = true;
  CheckDevice();
  dvCCameraManager* cameras = g_pCore->CameraManager;
  bool ok = true, drawn3D = false, drawn2D = false;
  // Nothing is drawn on a device that waits for its reset.
  if (!ResetPending && Camera3D && cameras) {
    cameras->CurrentCamera = Camera3D;
    if (Camera3D->Begin(Clear3D)) {
      if (Draw3D && !Draw3D(User, Camera3D)) {
        DV_ERROR("dvCFrameLoop::Frame", "Failed to draw frame %llu: the program's 3D pass reported failure\n",
                 (unsigned long long)Frames);
        ok = false;
      }
      if (Quads && Queued(Quads->Queue)) Quads->Render(Camera3D);
      if (Debug) Debug->Render3D();
      Camera3D->End();
      drawn3D = true;
    }
  }
  if (ok && !ResetPending && Camera2D && cameras) {
    cameras->CurrentCamera = Camera2D;
    if (Camera2D->Begin(Clear2D)) {
      if (Draw2D && !Draw2D(User, Camera2D)) {
        DV_ERROR("dvCFrameLoop::Frame", "Failed to draw frame %llu: the program's 2D pass reported failure\n",
                 (unsigned long long)Frames);
        ok = false;
      }
      if (Sprites && Queued(Sprites->Queue)) Sprites->Render();
      if (Debug) Debug->Render2D();
      if (Console) Console->Render();  // over everything
      Camera2D->End();
      drawn2D = true;
    }
  }
  // What was queued for a pass that was not drawn does not pile up into the
  // next frame.
  if (Quads && !drawn3D) Quads->Discard();
  if (Sprites && !drawn2D) Sprites->Discard();
  return ok;
}

void dvCFrameLoop::RequestReset() {
  ResetPending = true;
  ResetFailed = false;  // a new attempt, logged again
}

bool dvCFrameLoop::ToggleFullScreen() {
  dvCCore* core = g_pCore;
  if (!Window || !core || !core->D3D) {
    DV_ERROR("dvCFrameLoop::ToggleFullScreen", "Failed to switch the display mode: the loop has no window plug-in\n");
    return false;
  }
  const uint8_t fullScreen = core->FullScreen;
  const D3DPRESENT_PARAMETERS params = core->D3D->PresentParams;
  core->D3D->ToggleFullScreen();
  if (!Window->ApplyDisplayMode()) {  // refused: everything stays as it was
    core->FullScreen = fullScreen;
    core->D3D->PresentParams = params;
    return false;
  }
  RequestReset();
  return true;
}

bool dvCFrameLoop::ResetDevice() {
  dvCCore* core = g_pCore;
  dvCD3D* d3d = core->D3D;
  if (!ResetFailed) DV_LOG("dvCFrameLoop::ResetDevice", "Resetting the Direct3D device\n");
  if (OnLostDevice) OnLostDevice(User);
  if (Video) Video->OnLostDevice();
  if (Console) Console->OnLostDevice();
  if (Debug) Debug->OnLostDevice();
  if (Fonts) Fonts->OnLostDevice();
  if (Quads) Quads->OnLostDevice();
  if (Sprites) Sprites->OnLostDevice();
  // Only compared below, never used: the surfaces are released here.
  const IDirect3DSurface9* oldBackBuffer = d3d->BackBuffer;
  const IDirect3DSurface9* oldDepthStencil = d3d->DepthStencil;
  d3d->OnLostDevice();

  const bool reset = SUCCEEDED(d3d->Device->Reset(&d3d->PresentParams));

  d3d->OnResetDevice();
  if (Sprites) Sprites->OnResetDevice();
  if (Quads) Quads->OnResetDevice();
  if (Fonts) Fonts->OnResetDevice();
  if (Debug) Debug->OnResetDevice();
  if (Console) Console->OnResetDevice();
  if (Video) Video->OnResetDevice();
  if (core->CameraManager) {
    core->CameraManager->Cameras.VisitLive<dvCCamera>([&](dvCCamera& camera) {
      MoveToNewSurfaces(&camera, oldBackBuffer, oldDepthStencil, d3d);
    });
  }
  MoveToNewSurfaces(Camera3D, oldBackBuffer, oldDepthStencil, d3d);
  MoveToNewSurfaces(Camera2D, oldBackBuffer, oldDepthStencil, d3d);
  if (OnResetDevice) OnResetDevice(User);

  // A failed reset is tried again next frame, without another line.
  ResetFailed = !reset;
  ResetPending = !reset;
  if (reset) ++Resets;
  return reset;
}
