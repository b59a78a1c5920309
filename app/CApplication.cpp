// Start-up, frame loop and shut-down of the test program. Start-up wires the
// engine together in one fixed order; shut-down undoes it in the exact
// reverse. Everything runs on the thread that entered WinMain.
#include "CApplication.h"

#include <initializer_list>
#include <string.h>

#include "CCamera.h"
#include "CLabelFont.h"
#include "Settings.h"
#include "dvCCameraManager.h"
#include "dvCCore.h"
#include "dvCD3D.h"
#include "dvCPluginConsole.h"
#include "dvCPluginDebug.h"
#include "dvCPluginFontManager.h"
#include "dvCPluginInput.h"
#include "dvCPluginProfiler.h"
#include "dvCPluginQuadManager.h"
#include "dvCPluginSoundManager.h"
#include "dvCPluginSpriteManager.h"
#include "dvCPluginTimer.h"
#include "dvCPluginUVAnimation.h"
#include "dvCPluginVideo.h"
#include "dvCPluginWindow.h"
#include "dvCTextureManager.h"
#include "dvLifecycle.h"
#include "dvLog.h"
#include "dvStartupTimeline.h"

CApplication* g_pApp = nullptr;

namespace {

const char* const kCaption = "IS THE POINTER ALIVE?";
const uint32_t kKeyEscape = 0x1B;
const uint32_t kKeyF1 = 0x70;
const uint32_t kKeyF11 = 0x7A;

struct CDisplaySettings {
  int32_t FullScreen = 1;
  int32_t EnableVSync = 1;
  int32_t RefreshRate = 60;
  int32_t MultiSampleQuality = 0;
};

void ReadDisplaySettings(CApplication* app, CDisplaySettings* settings) {
  ReadSetting("Width", &app->Width);
  ReadSetting("Height", &app->Height);
  ReadSetting("FullScreen", &settings->FullScreen);
  ReadSetting("EnableVSync", &settings->EnableVSync);
  ReadSetting("RefreshRate", &settings->RefreshRate);
  ReadSetting("MultiSampleQuality", &settings->MultiSampleQuality);
}

// Each value keeps its low bits, as the core's fields are narrower.
void CopySettingsToCore(const CApplication* app, const CDisplaySettings& settings) {
  dvCCore* core = app->Core;
  core->Width = (uint16_t)app->Width;
  core->Height = (uint16_t)app->Height;
  core->FullScreen = (uint8_t)settings.FullScreen;
  core->VSync = (uint8_t)settings.EnableVSync;
  core->RefreshRate = (uint16_t)settings.RefreshRate;
}

void CreatePlugins(CApplication* app) {
  app->Console = dvNewCleared<dvCPluginConsole>();
  app->Console->Init(16, false);
  dvStampStartup("dvCPluginConsole::Init");
  app->Debug = dvNewCleared<dvCPluginDebug>();
  app->Debug->Init(128, 128, 128, 512, 512, 256);
  dvStampStartup("dvCPluginDebug::Init");
  app->FontManager = dvNewCleared<dvCPluginFontManager>();
  app->FontManager->Init(4);
  dvStampStartup("dvCPluginFontManager::Init");
  app->Input = dvNewCleared<dvCPluginInput>();
  app->Input->Init();
  dvStampStartup("dvCPluginInput::Init");
  app->Profiler = dvNewCleared<dvCPluginProfiler>();
  app->Profiler->Init(true);
  dvStampStartup("dvCPluginProfiler::Init");
  app->QuadManager = dvNewCleared<dvCPluginQuadManager>();
  app->QuadManager->Init(16);
  dvStampStartup("dvCPluginQuadManager::Init");
  app->SoundManager = dvNewCleared<dvCPluginSoundManager>();
  app->SoundManager->Init(8, 8);
  dvStampStartup("dvCPluginSoundManager::Init");
  app->SpriteManager = dvNewCleared<dvCPluginSpriteManager>();
  app->SpriteManager->Init(16);
  dvStampStartup("dvCPluginSpriteManager::Init");
  app->Timer = dvNewCleared<dvCPluginTimer>();
  app->Timer->Init(true);
  dvStampStartup("dvCPluginTimer::Init");
  app->UVAnimation = dvNewCleared<dvCPluginUVAnimation>();
  app->UVAnimation->Init();
  dvStampStartup("dvCPluginUVAnimation::Init");
  app->Video = dvNewCleared<dvCPluginVideo>();
  app->Video->Init(8);
  dvStampStartup("dvCPluginVideo::Init");
}

// The screenshot prefix is the caption without the characters that Windows
// refuses in file names (the caption ends in '?').
void MakeFileNamePrefix(const char* text, char* prefix, size_t size) {
  size_t length = 0;
  for (const char* c = text; *c && length + 1 < size; ++c) {
    if ((unsigned char)*c < 32 || strchr("<>:\"/\\|?*", *c)) continue;
    prefix[length++] = *c;
  }
  prefix[length] = 0;
}

// F1: the device's parameters and the window follow the flipped FullScreen
// flag; the reset that applies the parameters runs in the device check. A
// display that refuses the mode leaves everything as it was before the key.
void SwitchDisplayMode(CApplication* app) {
  dvCCore* core = app->Core;
  const uint8_t fullScreen = core->FullScreen;
  const D3DPRESENT_PARAMETERS params = core->D3D->PresentParams;
  core->D3D->ToggleFullScreen();
  if (!app->Window->ApplyDisplayMode()) {
    core->FullScreen = fullScreen;
    core->D3D->PresentParams = params;
    return;
  }
  app->DeviceLost = true;    // the new presentation parameters need a reset
  app->ResetFailed = false;  // a new attempt, logged again
}

bool KeyPressed(const CApplication* app, uint32_t virtualKey) {
  return app->Input->Keys[virtualKey].Pressed != 0;
}

// Every message of the main window: the window plug-in, the console (which
// keeps key messages while open), the input plug-in, DefWindowProcA.
void LinkMessageChain(CApplication* app) {
  app->Window->MessageHook = app->Console->GetWindowProc();
  app->Console->SetNextWindowProc(app->Input->GetWindowProc());
}

// No plug-in may see a message once it is shut down.
void UnlinkMessageChain(CApplication* app) {
  if (app->Console) app->Console->SetNextWindowProc(DefWindowProcA);
  if (app->Window) app->Window->MessageHook = DefWindowProcA;
}

void ShutdownPlugins(CApplication* app) {
  dvShutdownAndRelease(app->Video);
  dvShutdownAndRelease(app->UVAnimation);
  dvShutdownAndRelease(app->Timer);
  dvShutdownAndRelease(app->SpriteManager);
  dvShutdownAndRelease(app->SoundManager);
  dvShutdownAndRelease(app->QuadManager);
  dvShutdownAndRelease(app->Profiler);
  dvShutdownAndRelease(app->Input);
  dvShutdownAndRelease(app->FontManager);
  dvShutdownAndRelease(app->Debug);
  dvShutdownAndRelease(app->Console);
}

}  // namespace

void CApplication::Clear() {
  memset(this, 0, sizeof(*this));
  Width = 1280;
  Height = 1024;
}

bool AppInit() {
  CApplication* app = g_pApp;
  app->Clear();
  g_NumStartupStamps = 0;
  dvStampStartup("AppInit start");

  app->Core = dvNewCleared<dvCCore>();
  app->Core->Init(4, 8, 16, 4, 4, 16, 4);
  dvStampStartup("dvCCore::Init");

  app->Window = dvNewCleared<dvCPluginWindow>();
  app->Window->Init();
  dvStampStartup("dvCPluginWindow::Init");

  CDisplaySettings settings;
  ReadDisplaySettings(app, &settings);
  app->Core->SetCaption(kCaption);
  CopySettingsToCore(app, settings);
  dvStampStartup("settings and caption");

  app->Core->WindowHandle = app->Window->Create();
  dvStampStartup("main window");
  if (!app->Core->WindowHandle) {
    DV_ERROR("AppInit", "Failed to create the main window\n");
    return false;
  }
  // The frame loop needs a device: without one the program ends cleanly.
  if (!app->Core->D3D->CreateDevice((uint32_t)settings.MultiSampleQuality, false)) {
    DV_ERROR("AppInit", "Failed to create the Direct3D device (%dx%d, %s)\n", app->Width,
             app->Height, settings.FullScreen ? "full screen" : "windowed");
    return false;
  }
  dvStampStartup("Direct3D device");
  app->Core->TextureManager->SetPath("textures/;models/textures/;worlds/textures/");
  dvStampStartup("texture path");

  CreatePlugins(app);
  LinkMessageChain(app);
  app->Input->Update();
  app->Input->Update();
  dvStampStartup("message chain and input polls");
  const bool scene = AppInitScene(app);
  dvStampStartup("AppInitScene");
  return scene;
}

bool AppInitScene(CApplication* app) {
  const DWORD clearAll = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL;
  app->Camera2D = dvNewCleared<CCamera>();
  app->Camera2D->Create("2D Camera", app->Width, app->Height, 0.0f, 0.0f, -1.0f, 1.0f,
                        dvProjectionScreen);
  app->Camera2D->Update();
  if (app->Camera2D->Camera) app->Camera2D->Camera->ClearTargets(clearAll);
  dvStampStartup("2D camera");

  app->Camera3D = dvNewCleared<CCamera>();
  app->Camera3D->Create("3D Camera", app->Width, app->Height, 73.74f,
                        (float)app->Width / (float)app->Height, 0.1f, 1024.0f,
                        dvProjectionPerspective);
  app->Camera3D->SetPosition(0.0f, 0.0f, 0.0f);
  app->Camera3D->SetRotation(0.0f, 0.0f, 0.0f);
  app->Camera3D->Update();
  if (app->Camera3D->Camera) app->Camera3D->Camera->ClearTargets(clearAll);
  dvStampStartup("3D camera");

  // Hidden: no creation line and never offered by name completion.
  app->Console->CreateCommand("exit", "", true, OnQuitCommand);
  app->Console->CreateCommand("quit", "", true, OnQuitCommand);
  dvStampStartup("console commands");

  app->LabelFont = new CLabelFont();
  CreateLabelFont(app->LabelFont, app->FontManager);
  return true;
}

void AppRun() {
  while (!g_pApp->Core->Quit) {
    AppUpdate(g_pApp);
    AppRender(g_pApp);
  }
}

void AppUpdate(CApplication* app) {
  dvCCore* core = app->Core;
  if (!core->Active) Sleep(50);
  app->Input->Update();  // before the pump: Pressed then means "this frame"
  core->ProcessMessages();
  app->Timer->Update();
  app->Console->Update();
  app->SoundManager->Update();
  app->Camera2D->Update();
  app->Camera3D->TrackMouse();
  app->Camera3D->Update();

  if (KeyPressed(app, kKeyF1)) SwitchDisplayMode(app);
  if (KeyPressed(app, kKeyF11)) {
    char prefix[sizeof(core->Caption)];
    MakeFileNamePrefix(kCaption, prefix, sizeof(prefix));
    core->D3D->SaveScreenshot(prefix, 0);
  }
  if (KeyPressed(app, kKeyEscape)) core->Quit = 1;
}

// Presents the frame drawn by the previous pass, then recovers the device.
void AppRender(CApplication* app) {
  dvCD3D* d3d = app->Core->D3D;
  if (FAILED(d3d->Device->Present(nullptr, nullptr, nullptr, nullptr))) app->DeviceLost = true;
  AppCheckDevice(app);

  // The 3D pass clears target and depth, the 2D pass over it depth only; the
  // font manager places text inside the current camera's viewport.
  dvCCameraManager* cameras = app->Core->CameraManager;
  dvCCamera* camera3D = app->Camera3D->Camera;
  dvCCamera* camera2D = app->Camera2D->Camera;
  cameras->CurrentCamera = camera3D;
  if (camera3D && camera3D->Begin(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER)) {
    app->Debug->Render3D();
    camera3D->End();
  }
  cameras->CurrentCamera = camera2D;
  if (camera2D && camera2D->Begin(D3DCLEAR_ZBUFFER)) {
    app->Debug->Render2D();
    DrawLabel(app->LabelFont, app->Camera3D->MouseMoved);
    app->Console->Render();
    camera2D->End();
  }
  cameras->CurrentCamera = camera3D;
}

// Everything that does not survive a reset is given back before it, in one
// fixed order, and re-created after it in the reverse.
static void ResetDevice(CApplication* app) {
  dvCD3D* d3d = app->Core->D3D;
  if (!app->ResetFailed) DV_LOG("AppCheckDevice", "Resetting the Direct3D device\n");
  app->Console->OnLostDevice();
  app->Debug->OnLostDevice();
  app->FontManager->OnLostDevice();
  app->QuadManager->OnLostDevice();
  app->SpriteManager->OnLostDevice();
  d3d->OnLostDevice();

  // A failed reset shows as a failing Present, which marks the device lost
  // again; the retries, one per frame, write no line.
  app->ResetFailed = FAILED(d3d->Device->Reset(&d3d->PresentParams));

  d3d->OnResetDevice();
  app->SpriteManager->OnResetDevice();
  app->QuadManager->OnResetDevice();
  app->FontManager->OnResetDevice();
  app->Debug->OnResetDevice();
  app->Console->OnResetDevice();

  // The old surfaces are gone: both cameras render into the new ones.
  for (CCamera* camera : {app->Camera3D, app->Camera2D}) {
    if (!camera || !camera->Camera) continue;
    camera->Camera->RenderTargets[0] = d3d->BackBuffer;
    camera->Camera->DepthStencil = d3d->DepthStencil;
  }

  app->DeviceLost = false;
}

void AppCheckDevice(CApplication* app) {
  IDirect3DDevice9* device = app->Core->D3D->Device;
  if (device->TestCooperativeLevel() == D3DERR_DEVICELOST) {
    app->DeviceLost = true;
    Sleep(100);
    return;
  }
  if (!app->DeviceLost) return;
  // A pending reset also runs when the device answers that it works: a
  // windowed device need not be lost by F1's display-mode change, and
  // without the reset the new presentation parameters would never apply.
  const HRESULT level = device->TestCooperativeLevel();
  if (level == D3DERR_DEVICENOTRESET || level == D3D_OK) ResetDevice(app);
}

bool AppShutdown() {
  CApplication* app = g_pApp;
  if (app->LabelFont) {
    DestroyLabelFont(app->LabelFont, app->FontManager);
    delete app->LabelFont;
    app->LabelFont = nullptr;
  }
  for (CCamera** camera : {&app->Camera3D, &app->Camera2D}) {
    if (!*camera) continue;
    (*camera)->Destroy();
    delete *camera;
    *camera = nullptr;
  }
  UnlinkMessageChain(app);
  ShutdownPlugins(app);
  if (app->Core && app->Core->D3D) app->Core->D3D->ReleaseDevice();
  if (app->Window) {
    app->Window->Destroy();
    dvShutdownAndRelease(app->Window);
  }
  dvShutdownAndRelease(app->Core);
  app->Clear();
  return true;
}

bool OnQuitCommand(dvCConsoleCommand* command) {
  (void)command;
  g_pApp->Core->Quit = 1;
  return true;
}
