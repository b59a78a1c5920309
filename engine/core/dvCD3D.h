// Direct3D wrapper: the Direct3D 9 object, the one device, its presentation
// parameters and the back-buffer and depth-stencil surfaces the cameras use.
// PLACEHOLDER: the fields and operations are those the engine relies on; the
// operations are built by the graphics-device issue, which replaces the .cpp.
#pragma once

#include <d3d9.h>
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
  bool SaveScreenshot(const char* prefix, uint32_t renderTarget);
};
