/// \file
/// Engine core: owns the CPU information, the Direct3D wrapper, the file system
/// and the seven resource managers; holds the display settings, the main
/// window's handle and position and the loop flags; pumps window messages.
/// The application allocates it, clears it, calls Init and later Shutdown.
/// Everything else reaches it through g_pCore.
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

/// \copydoc dvCCore.h
class dvCCore {
 public:
  dvCCPUInfo* CPUInfo;  ///< processor identification; owned, created first
  dvCD3D* D3D;          ///< Direct3D object and device wrapper; owned
  dvCFileSystem* FileSystem;  ///< data directories and zip catalogue; owned
  dvCCameraManager* CameraManager;  ///< cameras; owned
  dvCLightManager* LightManager;    ///< lights; owned
  dvCModelManager* ModelManager;    ///< models and the model vertex declaration; owned
  dvCShaderManager* ShaderManager;  ///< effects; owned
  dvCAnimationManager* AnimationManager;  ///< animation data; owned
  dvCTextureManager* TextureManager;      ///< textures and their search path; owned
  dvCWorldManager* WorldManager;          ///< worlds; owned
  HWND WindowHandle;      ///< focus and device window of the Direct3D device
  char Caption[64];       ///< class name and title of the main window
  int16_t WindowX;        ///< screen position of the client area
  int16_t WindowY;        ///< see WindowX
  uint16_t Width;         ///< back buffer and client area, pixels
  uint16_t Height;        ///< see Width; 480 after Init
  uint16_t RefreshRate;   ///< Hz, full screen only
  uint8_t FullScreen;     ///< 1: full screen, 0: windowed (the default after Init)
  uint8_t VSync;          ///< 1: present on the vertical blank (the default after Init), 0: at once
  uint8_t CursorVisible;  ///< last value given to SetCursorVisible
  uint8_t Active;         ///< low byte of WM_ACTIVATE's wParam: 0 inactive, 1 or 2 active
  uint8_t Quit;           ///< ends the main loop

  /// Sets every field to zero; members are not released (call Shutdown first).
  void Clear();
  /// Shows the splash, then creates and initialises the members in a fixed order
  /// (the numbers are each manager's records per array) and sets the default
  /// display settings (640 x 480 windowed, 60 Hz, VSync) and the caption "Dravnix".
  /// False after an error line when a member fails; the members before it stay
  /// initialised, and Shutdown releases them all. Sets g_pCore to this core.
  bool Init(uint32_t cameras, uint32_t shaders, uint32_t textures, uint32_t lights,
            uint32_t worlds, uint32_t models, uint32_t animations);
  /// Shuts down and releases every member in the reverse order of Init (also
  /// after a failed Init), clears the core and resets g_pCore if it points here.
  void Shutdown();

  /// Dispatches every waiting window message of the thread; sets Quit on WM_QUIT.
  void ProcessMessages();
  /// Copies the caption (cut to 63 characters; null leaves it empty).
  void SetCaption(const char* caption);
  /// Records the client area's screen position (the window is not moved).
  void SetWindowPosition(int16_t x, int16_t y);
  /// Gives the recorded position; either pointer may be null.
  void GetWindowPosition(int16_t* x, int16_t* y) const;
  /// Shows (1) or hides (0) the cursor, whatever the system's display count was.
  void SetCursorVisible(uint8_t visible);
};

/// The one core, set by dvCCore::Init and reset by dvCCore::Shutdown; null otherwise.
extern dvCCore* g_pCore;
