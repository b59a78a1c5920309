// The window, device and perspective camera of the drawing benchmarks, made
// and given back: a borderless visible window of the given size at the top
// left, the engine's device in it without vertical sync and with the
// multisampling the benchmark was given (BenchReadMultiSample: none unless
// asked), and a 60 degree camera made current.
#pragma once

#include <windows.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dvCCamera.h"
#include "dvCCameraManager.h"
#include "dvCCore.h"
#include "dvCD3D.h"
#include "dvCTextureManager.h"

// The multisampling of the benchmark's device: "--multisample N" before its
// other arguments, N samples per pixel (2 .. 16), 0 for none (the default).
struct BenchMultiSample {
  D3DMULTISAMPLE_TYPE Type = D3DMULTISAMPLE_NONE;

  // Takes the option off the front of argv; false after a line on stderr.
  bool Read(int* argc, char*** argv) {
    if (*argc < 3 || strcmp((*argv)[1], "--multisample") != 0) return true;
    char* end = nullptr;
    const long samples = strtol((*argv)[2], &end, 10);
    if (*end || !(samples == 0 || (samples >= 2 && samples <= 16))) {
      fprintf(stderr, "--multisample %s: 0 (none) or 2 .. 16 samples per pixel\n", (*argv)[2]);
      return false;
    }
    Type = (D3DMULTISAMPLE_TYPE)samples;
    (*argv)[2] = (*argv)[0];
    *argv += 2;
    *argc -= 2;
    return true;
  }
  // "none" or "4 samples per pixel", for the benchmark's output.
  void Print() const {
    if (Type == D3DMULTISAMPLE_NONE)
      printf("multisample none\n");
    else
      printf("multisample %d\n", (int)Type);
  }
};
inline BenchMultiSample g_BenchMultiSample;

// The camera, or null after a line on stderr.
inline dvCCamera* BenchOpenScene(dvCCore* core, const char* name, uint32_t width, uint32_t height) {
  core->Width = (uint16_t)width;
  core->Height = (uint16_t)height;
  core->FullScreen = 0;
  core->VSync = 0;
  core->TextureManager->SetPath("%s", "");  // names as given, in the working directory
  core->WindowHandle = CreateWindowExA(0, "STATIC", name, WS_POPUP | WS_VISIBLE, 0, 0, (int)width, (int)height,
                                       nullptr, nullptr, nullptr, nullptr);
  if (!core->WindowHandle || !core->D3D->CreateDevice(g_BenchMultiSample.Type, 0, false)) {
    fprintf(stderr, "no window or Direct3D device (multisampling %d)\n", (int)g_BenchMultiSample.Type);
    return nullptr;
  }
  dvCCamera* camera = core->CameraManager->Create(name, 0, 0, width, height, 60.0f, float(width) / float(height),
                                                  1.0f, 100.0f, dvProjectionPerspective);
  if (!camera) {
    fprintf(stderr, "no camera\n");
    return nullptr;
  }
  core->CameraManager->CurrentCamera = camera;
  return camera;
}

// Gives back what BenchOpenScene made: the camera (no longer current), the
// device and the window. The caller's models go first.
inline void BenchCloseScene(dvCCore* core, dvCCamera** camera) {
  if (*camera) {
    core->CameraManager->CurrentCamera = nullptr;
    core->CameraManager->Destroy(camera);
  }
  core->D3D->ReleaseDevice();
  if (core->WindowHandle) DestroyWindow(core->WindowHandle);
  core->WindowHandle = nullptr;
}
