// Start-up, frame loop and shut-down of the test program. Start-up wires the
// engine together in one fixed order; shut-down undoes it in the exact
// reverse. Everything runs on the thread that entered WinMain.
#include "CApplication.h"

#include <string.h>

#include "Settings.h"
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
#include "dvLog.h"

CApplication* g_pApp = nullptr;

namespace {

const char* const kCaption = "IS THE POINTER ALIVE?";

template <class T>
T* NewCleared() {
  T* object = new T;
  object->Clear();
  return object;
}

template <class T>
void ShutdownAndRelease(T*& object) {
  if (!object) return;
  object->Shutdown();
  object->Clear();
  delete object;
  object = nullptr;
}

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
  app->Console = NewCleared<dvCPluginConsole>();
  app->Console->Init(16, false);
  app->Debug = NewCleared<dvCPluginDebug>();
  app->Debug->Init(128, 128, 128, 512, 512, 256);
  app->FontManager = NewCleared<dvCPluginFontManager>();
  app->FontManager->Init(4);
  app->Input = NewCleared<dvCPluginInput>();
  app->Input->Init();
  app->Profiler = NewCleared<dvCPluginProfiler>();
  app->Profiler->Init(true);
  app->QuadManager = NewCleared<dvCPluginQuadManager>();
  app->QuadManager->Init(16);
  app->SoundManager = NewCleared<dvCPluginSoundManager>();
  app->SoundManager->Init(8, 8);
  app->SpriteManager = NewCleared<dvCPluginSpriteManager>();
  app->SpriteManager->Init(16);
  app->Timer = NewCleared<dvCPluginTimer>();
  app->Timer->Init(true);
  app->UVAnimation = NewCleared<dvCPluginUVAnimation>();
  app->UVAnimation->Init();
  app->Video = NewCleared<dvCPluginVideo>();
  app->Video->Init(8);
}

void ShutdownPlugins(CApplication* app) {
  ShutdownAndRelease(app->Video);
  ShutdownAndRelease(app->UVAnimation);
  ShutdownAndRelease(app->Timer);
  ShutdownAndRelease(app->SpriteManager);
  ShutdownAndRelease(app->SoundManager);
  ShutdownAndRelease(app->QuadManager);
  ShutdownAndRelease(app->Profiler);
  ShutdownAndRelease(app->Input);
  ShutdownAndRelease(app->FontManager);
  ShutdownAndRelease(app->Debug);
  ShutdownAndRelease(app->Console);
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

  app->Core = NewCleared<dvCCore>();
  app->Core->Init(4, 8, 16, 4, 4, 16, 4);

  app->Window = NewCleared<dvCPluginWindow>();
  app->Window->Init();

  CDisplaySettings settings;
  ReadDisplaySettings(app, &settings);
  app->Core->SetCaption(kCaption);
  CopySettingsToCore(app, settings);

  app->Core->WindowHandle = app->Window->Create();
  if (!app->Core->WindowHandle) {
    DV_ERROR("AppInit", "Failed to create the main window\n");
    return false;
  }
  app->Core->D3D->CreateDevice((uint32_t)settings.MultiSampleQuality, false);
  app->Core->TextureManager->SetPath("textures/;models/textures/;worlds/textures/");

  CreatePlugins(app);
  return AppInitScene(app);
}

bool AppInitScene(CApplication* app) {
  // Hidden: no creation line and never offered by name completion.
  app->Console->CreateCommand("exit", "", true, OnQuitCommand);
  app->Console->CreateCommand("quit", "", true, OnQuitCommand);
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
  core->ProcessMessages();
  app->Timer->Update();
  app->Console->Update();
  app->SoundManager->Update();
}

void AppRender(CApplication* app) {
  AppCheckDevice(app);
  Sleep(1);  // no device yet: keep the loop from spinning
}

void AppCheckDevice(CApplication* app) { (void)app; }

bool AppShutdown() {
  CApplication* app = g_pApp;
  if (app->Window) app->Window->MessageHook = DefWindowProcA;
  ShutdownPlugins(app);
  if (app->Core && app->Core->D3D) app->Core->D3D->ReleaseDevice();
  if (app->Window) {
    app->Window->Destroy();
    ShutdownAndRelease(app->Window);
  }
  ShutdownAndRelease(app->Core);
  app->Clear();
  return true;
}

bool OnQuitCommand(dvCConsoleCommand* command) {
  (void)command;
  g_pApp->Core->Quit = 1;
  return true;
}
