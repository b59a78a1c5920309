// Engine core: owns the CPU information, the Direct3D wrapper, the file system
// and the seven resource managers; holds the display settings, the main
// window's handle and position and the loop flags; pumps window messages.
// The application allocates it, clears it, calls Init and later Shutdown.
// Everything else reaches it through g_pCore.
#pragma once

#include <windows.h>
#include <stdint.h>

class dvCCPUInfo;
class dvCD3D;
class dvCFileSystem;
class dvCCameraManager;
class dvCLightManager;
class dvCModelManager;
class dvCShaderManager;
class dvCAnimationManager;
class dvCTextureManager;
class dvCWorldManager;

class dvCCore {
 public:
  dvCCPUInfo* CPUInfo;
  dvCD3D* D3D;
  dvCFileSystem* FileSystem;
  dvCCameraManager* CameraManager;
  dvCLightManager* LightManager;
  dvCModelManager* ModelManager;
  dvCShaderManager* ShaderManager;
  dvCAnimationManager* AnimationManager;
  dvCTextureManager* TextureManager;
  dvCWorldManager* WorldManager;
  HWND WindowHandle;      // focus and device window of the Direct3D device
  char Caption[64];       // class name and title of the main window
  int16_t WindowX;        // screen position of the client area
  int16_t WindowY;
  uint16_t Width;         // back buffer and client area, pixels
  uint16_t Height;
  uint16_t RefreshRate;   // Hz, full screen only
  uint8_t FullScreen;
  uint8_t VSync;
  uint8_t CursorVisible;  // last value given to SetCursorVisible
  uint8_t Active;         // low byte of WM_ACTIVATE's wParam: 0 inactive, 1 or 2 active
  uint8_t Quit;           // ends the main loop

  void Clear();
  bool Init(uint32_t cameras, uint32_t shaders, uint32_t textures, uint32_t lights,
            uint32_t worlds, uint32_t models, uint32_t animations);
  void Shutdown();

  void ProcessMessages();
  void SetCaption(const char* caption);
  void SetWindowPosition(int16_t x, int16_t y);
  void GetWindowPosition(int16_t* x, int16_t* y) const;
  void SetCursorVisible(uint8_t visible);
};

extern dvCCore* g_pCore;
