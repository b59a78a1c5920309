// A hidden window and a real Direct3D 9 device on the virtual display, and a
// bare core that reaches them and the resource managers without the splash
// screen or the rest of start-up. Tests that need textures, buffers or the
// vertex declaration use it.
#pragma once

#include <gtest/gtest.h>

#include <d3d9.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "dvCAnimationManager.h"
#include "dvCCameraManager.h"
#include "dvCCore.h"
#include "dvCD3D.h"
#include "dvCLightManager.h"
#include "dvCModelManager.h"
#include "dvCShaderManager.h"
#include "dvCTextureManager.h"
#include "dvCWorldManager.h"
#include "dvString.h"

// The text of a log file of this test's working directory, with the line
// ends as the program means them ("\n").
inline std::string ReadLog(const char* name) {
  std::string text;
  FILE* file = fopen(name, "rb");
  if (!file) return text;
  int c;
  while ((c = fgetc(file)) != EOF)
    if (c != '\r') text += (char)c;
  fclose(file);
  return text;
}

// An error or warning log without the location in front of every message.
inline std::string ReadMessages(const char* name) {
  std::string text = ReadLog(name), messages;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size() - 1;
    std::string line = text.substr(start, end + 1 - start);
    size_t mark = line.find(" - ");
    messages += mark == std::string::npos ? line : line.substr(mark + 3);
    start = end + 1;
  }
  return messages;
}

// Starts the log files afresh, so that a step's lines can be read alone.
inline void ClearLogs() {
  remove("dvLog.txt");
  remove("dvWarning.txt");
  remove("dvError.txt");
}

// The core's members, initialised as the core does, but without a device.
class dvManagersFixture : public ::testing::Test {
 protected:
  dvCCore Core;
  dvCD3D D3D;
  dvCShaderManager Shaders;
  dvCTextureManager Textures;
  dvCLightManager Lights;
  dvCWorldManager Worlds;
  dvCModelManager Models;
  dvCAnimationManager Animations;

  void SetUp() override {
    Core.Clear();
    D3D.Clear();
    g_pCore = &Core;
    Core.D3D = &D3D;
    Core.ShaderManager = &Shaders;
    Core.TextureManager = &Textures;
    Core.LightManager = &Lights;
    Core.WorldManager = &Worlds;
    Core.ModelManager = &Models;
    Core.AnimationManager = &Animations;
    Shaders.Init(8);
    Textures.Init(16);
    Lights.Init(4);
    Worlds.Init(4);
    Models.Init(16);
    Animations.Init(4);
    ClearLogs();  // each test reads only its own lines
  }

  // The device goes first, as when the application releases it, which tells
  // the shader and model managers.
  void TearDown() override {
    D3D.ReleaseDevice();
    Animations.Shutdown();
    Models.Shutdown();
    Worlds.Shutdown();
    Lights.Shutdown();
    Textures.Shutdown();
    Shaders.Shutdown();
    if (D3D.Direct3D) D3D.Direct3D->Release();
    if (Window) DestroyWindow(Window);
    g_pCore = nullptr;
  }

  // A windowed 64 x 64 device on a hidden window, stored in the core's D3D.
  // The managers are not told; tests call OnResetDevice themselves.
  bool CreateDevice() {
    WNDCLASSA windowClass;
    memset(&windowClass, 0, sizeof(windowClass));
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "dvDeviceFixture";
    RegisterClassA(&windowClass);
    Window = CreateWindowA("dvDeviceFixture", "dvDeviceFixture", WS_OVERLAPPEDWINDOW, 0, 0,
                           64, 64, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (!Window) return false;
    D3D.Direct3D = Direct3DCreate9(D3D_SDK_VERSION);
    if (!D3D.Direct3D) return false;
    D3DPRESENT_PARAMETERS& params = D3D.PresentParams;
    memset(&params, 0, sizeof(params));
    params.BackBufferWidth = 64;
    params.BackBufferHeight = 64;
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
    params.BackBufferCount = 1;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.hDeviceWindow = Window;
    params.Windowed = TRUE;
    params.EnableAutoDepthStencil = TRUE;
    params.AutoDepthStencilFormat = D3DFMT_D24S8;
    params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    HRESULT result = D3D.Direct3D->CreateDevice(
        D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, Window,
        D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, &params, &D3D.Device);
    return SUCCEEDED(result) && D3D.Device;
  }

  HWND Window = nullptr;
};

// A camera manager with one camera at the origin looking along +z over the
// 64 x 64 picture, the core's current camera: models are drawn through it.
struct dvEyeCamera {
  dvCCameraManager Cameras;
  dvCCamera* Camera = nullptr;

  bool Make(dvCCore* core) {
    Cameras.Clear();
    Cameras.Init(4);
    core->CameraManager = &Cameras;
    Camera = Cameras.Create("eye", 0, 0, 64, 64, 60.0f, 1.0f, 0.1f, 100.0f, 0);
    Cameras.CurrentCamera = Camera;
    return Camera != nullptr;
  }
  void Shutdown(dvCCore* core) {
    Cameras.Destroy(&Camera);
    Cameras.Shutdown();
    core->CameraManager = nullptr;
  }
};

// The 64 x 64 render target's pixels, row by row, colour only (zeros when it cannot be read).
inline std::vector<uint32_t> dvReadPicture(IDirect3DDevice9* device) {
  std::vector<uint32_t> pixels(64 * 64, 0);
  IDirect3DSurface9 *target = nullptr, *copy = nullptr;
  D3DLOCKED_RECT locked;
  if (SUCCEEDED(device->GetRenderTarget(0, &target)) &&
      SUCCEEDED(device->CreateOffscreenPlainSurface(64, 64, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr)) &&
      SUCCEEDED(device->GetRenderTargetData(target, copy)) &&
      SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        pixels[size_t(64 * y + x)] = static_cast<const uint32_t*>(locked.pBits)[y * locked.Pitch / 4 + x] & 0xFFFFFF;
    copy->UnlockRect();
  }
  if (copy) copy->Release();
  if (target) target->Release();
  return pixels;
}
