// Direct3D wrapper: the Direct3D 9 object, the one device, its presentation
// parameters and the back-buffer and depth-stencil surfaces the cameras use.
// The core creates it and calls Init/Shutdown; the application creates and
// releases the device and drives resets: OnLostDevice, the device's Reset
// with PresentParams, OnResetDevice. Around a reset it also tells the shader
// and model managers, whose effects and declarations do not survive one.
#pragma once

#include <windows.h>
#include <d3d9.h>
#include <stddef.h>
#include <stdint.h>

class dvCD3D {
 public:
  IDirect3D9* Direct3D;
  IDirect3DDevice9* Device;
  IDirect3DSurface9* BackBuffer;    // render target 0, re-acquired after a reset
  IDirect3DSurface9* DepthStencil;  // automatic depth-stencil surface
  D3DPRESENT_PARAMETERS PresentParams;
  D3DCAPS9 Caps;
  uint32_t AdapterOrdinal;
  uint32_t NumSimultaneousRTs;

  void Clear();
  bool Init();
  void Shutdown();

  bool CreateDevice(uint32_t multiSampleQuality, bool searchPerfHUD);
  void OnLostDevice();
  void OnResetDevice();
  void ReleaseDevice();
  void ToggleFullScreen();
  // Writes render target `renderTarget` as a BMP named from the prefix and
  // the local time; false when nothing was written.
  bool SaveScreenshot(const char* prefix, uint32_t renderTarget);

  // Largest quality the device accepts for `levels` quality levels.
  static uint32_t ClampMultiSampleQuality(uint32_t requested, uint32_t levels);
  // "prefix_YYYYMMDD_HHMMSS.bmp"; a name already taken on disk gets "_2",
  // "_3", ... before ".bmp" so that no screenshot overwrites another.
  // False when the name does not fit in `size`.
  static bool BuildScreenshotName(char* name, size_t size, const char* prefix,
                                  const SYSTEMTIME& time);
};

// A camera holds this many render-target entries.
const uint32_t dvMaxRenderTargets = 16;
