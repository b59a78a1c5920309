// Start-up, frame loop and shut-down of the test program. Start-up wires the
// engine together in one fixed order; shut-down undoes it in the exact
// reverse. Everything runs on the thread that entered WinMain.
#include "CApplication.h"

#include <string.h>

#include "Settings.h"
#include "dvCCore.h"
#include "dvCPluginWindow.h"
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

  return AppInitScene(app);
}

bool AppInitScene(CApplication* app) {
  (void)app;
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
}

void AppRender(CApplication* app) {
  AppCheckDevice(app);
  Sleep(1);  // no device yet: keep the loop from spinning
}

void AppCheckDevice(CApplication* app) { (void)app; }

bool AppShutdown() {
  CApplication* app = g_pApp;
  if (app->Window) {
    app->Window->MessageHook = DefWindowProcA;
    app->Window->Destroy();
    ShutdownAndRelease(app->Window);
  }
  ShutdownAndRelease(app->Core);
  app->Clear();
  return true;
}

bool OnQuitCommand() {
  g_pApp->Core->Quit = 1;
  return true;
}
