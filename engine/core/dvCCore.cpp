#include "dvCCore.h"

#include <string.h>

#include "dvCAnimationManager.h"
#include "dvCCPUInfo.h"
#include "dvCCameraManager.h"
#include "dvCD3D.h"
#include "dvCFileSystem.h"
#include "dvCLightManager.h"
#include "dvCModelManager.h"
#include "dvCShaderManager.h"
#include "dvCTextureManager.h"
#include "dvCWorldManager.h"
#include "dvLifecycle.h"
#include "dvLog.h"
#include "dvSplash.h"
#include "dvStartupTimeline.h"

dvCCore* g_pCore = nullptr;

void dvCCore::Clear() { memset(this, 0, sizeof(*this)); }

// Members are created and initialised in one fixed order and shut down in the
// exact reverse; the first member whose Init fails ends Init with false and
// leaves the members before it initialised.
bool dvCCore::Init(uint32_t cameras, uint32_t shaders, uint32_t textures,
                   uint32_t lights, uint32_t worlds, uint32_t models,
                   uint32_t animations) {
  Clear();
  g_pCore = this;
  dvStampStartup("dvCCore::Init start");
  ShowSplash(nullptr, 1.5f);  // returns when the splash window is gone, about 2.1 s
  dvStampStartup("splash");

  CPUInfo = dvNewCleared<dvCCPUInfo>();
  D3D = dvNewCleared<dvCD3D>();
  FileSystem = dvNewCleared<dvCFileSystem>();
  CameraManager = dvNewCleared<dvCCameraManager>();
  ShaderManager = dvNewCleared<dvCShaderManager>();
  TextureManager = dvNewCleared<dvCTextureManager>();
  LightManager = dvNewCleared<dvCLightManager>();
  WorldManager = dvNewCleared<dvCWorldManager>();
  ModelManager = dvNewCleared<dvCModelManager>();
  AnimationManager = dvNewCleared<dvCAnimationManager>();

  if (!CPUInfo->Init()) {
    DV_ERROR("dvCCore::Init", "Failed to init dvCCPUInfo\n");
    return false;
  }
  dvStampStartup("dvCCPUInfo::Init");
  if (!D3D->Init()) {
    DV_ERROR_AT("dvCCore::Init", 380, "Failed to init dvCD3D\n");
    return false;
  }
  dvStampStartup("dvCD3D::Init");
  if (!FileSystem->Init()) {
    DV_ERROR("dvCCore::Init", "Failed to init dvCFileSystem");
    return false;
  }
  dvStampStartup("dvCFileSystem::Init");
  if (!CameraManager->Init(cameras)) {
    DV_ERROR("dvCCore::Init", "Failed to init dvCCameraManager\n");
    return false;
  }
  dvStampStartup("dvCCameraManager::Init");
  if (!ShaderManager->Init(shaders)) {
    DV_ERROR("dvCCore::Init", "Failed to init dvCShaderManager\n");
    return false;
  }
  dvStampStartup("dvCShaderManager::Init");
  if (!TextureManager->Init(textures)) {
    DV_ERROR("dvCCore::Init", "Failed to init dvCTextureManager\n");
    return false;
  }
  dvStampStartup("dvCTextureManager::Init");
  if (!LightManager->Init(lights)) {
    DV_ERROR("dvCCore::Init", "Failed to init dvCLightManager\n");
    return false;
  }
  dvStampStartup("dvCLightManager::Init");
  if (!WorldManager->Init(worlds)) {
    DV_ERROR("dvCCore::Init", "Failed to init dvCWorldManager\n");
    return false;
  }
  dvStampStartup("dvCWorldManager::Init");
  if (!ModelManager->Init(models)) {
    DV_ERROR("dvCCore::Init", "Failed to init dvCModelManager\n");
    return false;
  }
  dvStampStartup("dvCModelManager::Init");
  if (!AnimationManager->Init(animations)) {
    DV_ERROR("dvCCore::Init", "Failed to init dvCAnimationManager\n");
    return false;
  }
  dvStampStartup("dvCAnimationManager::Init");


  Width = 640;
  Active = 1;
  Quit = 0;
  Height = 480;
  RefreshRate = 60;
  FullScreen = 0;
  VSync = 1;
  SetCaption("Dravnix");
  return true;
}

// Every member is shut down, also one whose Init was never reached: each
// Shutdown accepts a cleared object. The global pointer goes last, so that
// nothing reaches a core that is gone.
void dvCCore::Shutdown() {
  dvShutdownAndRelease(AnimationManager);
  dvShutdownAndRelease(ModelManager);
  dvShutdownAndRelease(WorldManager);
  dvShutdownAndRelease(LightManager);
  dvShutdownAndRelease(TextureManager);
  dvShutdownAndRelease(ShaderManager);
  dvShutdownAndRelease(CameraManager);
  dvShutdownAndRelease(FileSystem);
  dvShutdownAndRelease(D3D);
  dvShutdownAndRelease(CPUInfo);
  Clear();
  if (g_pCore == this) g_pCore = nullptr;
}

void dvCCore::ProcessMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
    if (message.message == WM_QUIT) Quit = 1;
  }
}

void dvCCore::SetCaption(const char* caption) {
  memset(Caption, 0, sizeof(Caption));
  if (caption) strncpy(Caption, caption, sizeof(Caption) - 1);
}

void dvCCore::SetWindowPosition(int16_t x, int16_t y) {
  WindowX = x;
  WindowY = y;
}

void dvCCore::GetWindowPosition(int16_t* x, int16_t* y) const {
  if (x) *x = WindowX;
  if (y) *y = WindowY;
}

// ShowCursor keeps a display counter; walk it to exactly 0 (shown) or -1
// (hidden) whatever other code did to it before.
void dvCCore::SetCursorVisible(uint8_t visible) {
  CursorVisible = visible;
  int target = visible ? 0 : -1;
  int count = ShowCursor(TRUE);
  while (count < target) count = ShowCursor(TRUE);
  while (count > target) count = ShowCursor(FALSE);
}
