// A real Direct3D 9 device on a small hidden window of the virtual display,
// wired into a bare core (no splash, no managers but the cameras) so that the
// camera and font code finds it through g_pCore as in the program.
#pragma once

#include <windows.h>
#include <d3d9.h>
#include <stdio.h>
#include <string>

#include "dvCCameraManager.h"
#include "dvCCore.h"
#include "dvCD3D.h"
#include "dvTestFiles.h"

// Create fills the core, device wrapper and camera manager members, publishes the core through
// g_pCore and ends by fetching the surfaces that ReadBackBuffer reads from. Destroy undoes the
// device, the window and the global pointer; it must be called explicitly, as there is no
// destructor. The objects are members, so this one must outlive every use of g_pCore.
class dvSceneTestDevice {
 public:
  HWND Window = nullptr;
  dvCCore Core;
  dvCD3D D3D;
  dvCCameraManager Cameras;

  // Creates a windowed device with a width x height back buffer.
  bool Create(int width, int height) {
    Core.Clear();
    D3D.Clear();
    Cameras.Clear();
    Core.D3D = &D3D;
    Core.CameraManager = &Cameras;
    Core.Width = (uint16_t)width;
    Core.Height = (uint16_t)height;
    g_pCore = &Core;
    Cameras.Init(4);

    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "dvSceneTestDevice";
    // The result is ignored because a second Create in the same process finds the class already
    // registered, and CreateWindowA then uses that registration.
    RegisterClassA(&windowClass);
    Window = CreateWindowA("dvSceneTestDevice", "scene test", WS_POPUP, 0, 0, width, height,
                           nullptr, nullptr, windowClass.hInstance, nullptr);
    // A failure here or below leaves what was already made in the members; Destroy checks each for
    // null and so cleans up a partial Create.
    if (!Window) return false;
    D3D.Direct3D = Direct3DCreate9(D3D_SDK_VERSION);
    if (!D3D.Direct3D) return false;

    D3DPRESENT_PARAMETERS& pp = D3D.PresentParams;
    pp.BackBufferWidth = (UINT)width;
    pp.BackBufferHeight = (UINT)height;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = Window;
    pp.Windowed = TRUE;
    // The automatic depth buffer is what GetDepthStencilSurface returns in AcquireSurfaces.
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    if (FAILED(D3D.Direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, Window,
                                          D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp,
                                          &D3D.Device)))
      return false;
    D3D.Device->GetDeviceCaps(&D3D.Caps);
    D3D.NumSimultaneousRTs = D3D.Caps.NumSimultaneousRTs;
    return AcquireSurfaces();
  }

  // Both getters add a reference, so each success needs a ReleaseSurfaces, also before a device
  // Reset, which fails while these are held.
  bool AcquireSurfaces() {
    return SUCCEEDED(D3D.Device->GetRenderTarget(0, &D3D.BackBuffer)) &&
           SUCCEEDED(D3D.Device->GetDepthStencilSurface(&D3D.DepthStencil));
  }

  void ReleaseSurfaces() {
    if (D3D.BackBuffer) { D3D.BackBuffer->Release(); D3D.BackBuffer = nullptr; }
    if (D3D.DepthStencil) { D3D.DepthStencil->Release(); D3D.DepthStencil = nullptr; }
  }

  // Releases in reverse order of creation; the nulled pointers make a second call do nothing.
  void Destroy() {
    ReleaseSurfaces();
    if (D3D.Device) { D3D.Device->Release(); D3D.Device = nullptr; }
    if (D3D.Direct3D) { D3D.Direct3D->Release(); D3D.Direct3D = nullptr; }
    if (Window) { DestroyWindow(Window); Window = nullptr; }
    g_pCore = nullptr;
  }

  // ARGB pixels of render target 0, row by row.
  bool ReadBackBuffer(std::basic_string<uint32_t>* pixels, int* width, int* height) {
    D3DSURFACE_DESC desc;
    D3D.BackBuffer->GetDesc(&desc);
    IDirect3DSurface9* copy = nullptr;
    if (FAILED(D3D.Device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                                       D3DPOOL_SYSTEMMEM, &copy, nullptr)))
      return false;
    // GetRenderTargetData needs a system memory target of the same size and format, hence the copy
    // built from desc.
    bool ok = SUCCEEDED(D3D.Device->GetRenderTargetData(D3D.BackBuffer, copy));
    D3DLOCKED_RECT locked;
    if (ok && SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
      pixels->resize((size_t)desc.Width * desc.Height);
      // Rows are copied singly because Pitch may exceed Width * 4: at width 100, row 2 starts at
      // byte 2 * Pitch but lands at pixel 200.
      for (UINT y = 0; y < desc.Height; ++y)
        memcpy(&(*pixels)[(size_t)y * desc.Width],
               static_cast<const char*>(locked.pBits) + (size_t)y * locked.Pitch,
               desc.Width * 4);
      copy->UnlockRect();
    } else {
      // Pixels stay untouched here, though width and height are still set.
      ok = false;
    }
    copy->Release();
    *width = (int)desc.Width;
    *height = (int)desc.Height;
    return ok;
  }
};

