// Video player: a sample program on the Dravnix engine. It plays one AVI file
// through the video plug-in: its frames on the stream's texture, drawn over
// the window by the sprite manager, and its sound through the plug-in's own
// DirectSound device.
//
//   Space  pause / resume        Left / Right  back / on 5 seconds
//   F1     full screen / window (a device reset; the video plays on)
//   Escape quit
//
// Usage: VideoPlayer FILE            plays FILE in a window; at its end the
//                                    last frame stays (Space plays it again)
//        VideoPlayer --play FILE     plays FILE once in a window, with its
//                                    sound, and ends at its end
//        VideoPlayer --info FILE     one line per stream on the standard
//                                    output and in dvLog.txt:
//                                      video: WIDTHxHEIGHT, FPS fps, N frames, codec FOURCC
//                                      audio: FORMAT, N channels, RATE Hz
//        VideoPlayer --shot FILE SECONDS OUT.png [--shot FILE SECONDS OUT.png ...]
//                                    writes the frame shown at SECONDS of
//                                    play as a PNG of the video's own width
//                                    and height, for each --shot in turn
// Exit code 0, or 1 after the error line (in dvError.txt). Files are looked
// for on disk, then in the zip archives of the working directory and of data/.
#include <windows.h>
#include <d3dx9.h>

#include <initializer_list>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dvCCamera.h"
#include "dvCCameraManager.h"
#include "dvCCore.h"
#include "dvCD3D.h"
#include "dvCFrameLoop.h"
#include "dvCPluginInput.h"
#include "dvCPluginSpriteManager.h"
#include "dvCPluginTimer.h"
#include "dvCPluginVideo.h"
#include "dvCPluginWindow.h"
#include "dvCTextureManager.h"
#include "dvCrashTrace.h"
#include "dvLifecycle.h"
#include "dvLog.h"

namespace {

const char* const kCaption = "Dravnix Video Player";
const uint32_t kKeySpace = 0x20, kKeyLeft = 0x25, kKeyRight = 0x27, kKeyF1 = 0x70;
const double kSeekStep = 5.0;  // seconds, for the arrows
const unsigned kMaxShots = 64;

struct Player {
  dvCCore* Core;
  dvCPluginWindow* Window;
  dvCPluginInput* Input;
  dvCPluginTimer* Timer;
  dvCPluginSpriteManager* Sprites;  // draws the video's texture
  dvCPluginVideo* Video;
  dvCVideoStream* Stream;
  dvCCamera* Camera;                  // the 2D pass the sprites are drawn in
  uint16_t WindowWidth, WindowHeight;  // the windowed client area
  bool Once;                           // --play: ends at the video's end
  dvCFrameLoop Loop;                   // runs the frames and the device's resets
};
Player g_player;

// ---- drawing ------------------------------------------------------------------------

// The stream's picture as a sprite over the rectangle (pixels) of the
// current camera's viewport; at the picture's own size and with point
// filtering, texel (i, j) lands on pixel (x + i, y + j).
void DrawVideo(dvCPluginSpriteManager* sprites, const dvCVideoStream* stream, float x, float y, float width,
               float height, bool point) {
  if (!stream->Texture) return;
  const dvSSpriteRect frame = {0.0f, 0.0f, float(stream->Width), float(stream->Height)};
  dvSSpriteDraw how = dvSpriteAt(x, y);
  how.Width = width;
  how.Height = height;
  if (!point) how.Flags |= dvSpriteLinear;
  sprites->DrawTexture(stream->Texture, &frame, how);
}

// A 2D camera (pixels, y down) of the given size in place of the one before.
bool MakeCamera(Player* player, uint32_t width, uint32_t height) {
  dvCCameraManager* cameras = player->Core->CameraManager;
  if (player->Camera) {
    if (cameras->CurrentCamera == player->Camera) cameras->CurrentCamera = nullptr;
    cameras->Destroy(&player->Camera);
  }
  player->Camera = cameras->Create("Video", 0, 0, width, height, 0.0f, 0.0f, -1.0f, 1.0f, dvProjectionScreen);
  if (player->Camera) player->Camera->ClearColour = 0xFF000000;
  return player->Camera != nullptr;
}

// The 2D pass: the picture as large as the back buffer holds it, its shape
// kept, on black. The frame loop draws the queued sprite after this.
bool Render(void* user, dvCCamera*) {
  Player* player = static_cast<Player*>(user);
  const dvCD3D* d3d = player->Core->D3D;
  const float screenWidth = float(d3d->PresentParams.BackBufferWidth);
  const float screenHeight = float(d3d->PresentParams.BackBufferHeight);
  const dvCVideoStream* stream = player->Stream;
  float scale = screenWidth / float(stream->Width);
  if (float(stream->Height) * scale > screenHeight) scale = screenHeight / float(stream->Height);
  const float width = floorf(float(stream->Width) * scale), height = floorf(float(stream->Height) * scale);
  DrawVideo(player->Sprites, stream, floorf((screenWidth - width) / 2), floorf((screenHeight - height) / 2), width,
            height, false);
  return true;
}

// ---- the window ----------------------------------------------------------------------

// Full screen takes the desktop's size; the window gets its own size back.
void SwitchDisplayMode(Player* player) {
  dvCCore* core = player->Core;
  dvCD3D* d3d = core->D3D;
  const D3DPRESENT_PARAMETERS params = d3d->PresentParams;
  const uint16_t width = core->Width, height = core->Height;
  const uint8_t fullScreen = core->FullScreen;
  core->Width = fullScreen ? player->WindowWidth : uint16_t(GetSystemMetrics(SM_CXSCREEN));
  core->Height = fullScreen ? player->WindowHeight : uint16_t(GetSystemMetrics(SM_CYSCREEN));
  // The video waits while the display changes (which takes a second or more).
  player->Video->OnLostDevice();
  d3d->ToggleFullScreen();
  d3d->PresentParams.BackBufferWidth = core->Width;
  d3d->PresentParams.BackBufferHeight = core->Height;
  if (!player->Window->ApplyDisplayMode()) {  // refused: everything stays as it was
    core->Width = width;
    core->Height = height;
    core->FullScreen = fullScreen;
    d3d->PresentParams = params;
    player->Video->OnResetDevice();
    return;
  }
  player->Loop.RequestReset();
}

// After the frame loop's reset (the video plug-in and the sprite manager
// took part): the stream's texture is a managed one and survived; the
// camera is made again for the back buffer's new size.
void AfterReset(void* user) {
  Player* player = static_cast<Player*>(user);
  const D3DPRESENT_PARAMETERS& params = player->Core->D3D->PresentParams;
  MakeCamera(player, params.BackBufferWidth, params.BackBufferHeight);
  player->Loop.Camera2D = player->Camera;
}

bool OpenCore(Player* player, uint16_t width, uint16_t height) {
  player->Core = dvNewCleared<dvCCore>();
  if (!player->Core->Init(4, 4, 8, 4, 4, 4, 4)) return false;
  dvCCore* core = player->Core;
  core->SetCaption(kCaption);
  core->Width = width;
  core->Height = height;
  core->FullScreen = 0;
  core->VSync = 1;
  core->RefreshRate = 60;
  return true;
}

// The video plug-in binds its sound device to the core's window: it comes
// after the window.
bool OpenVideo(Player* player) {
  player->Sprites = dvNewCleared<dvCPluginSpriteManager>();
  player->Sprites->Init(4, 16);
  player->Video = dvNewCleared<dvCPluginVideo>();
  player->Video->Init(4);  // without a sound device, videos play silent
  return player->Video->Streams.ElementSize != 0;
}

// A window that is never shown carries the device for --info and --shot.
bool OpenHidden(Player* player) {
  if (!OpenCore(player, 64, 64)) return false;
  dvCCore* core = player->Core;
  // Its own caption: whoever looks for the player's window finds the real one.
  core->WindowHandle = CreateWindowExA(0, "STATIC", "Dravnix Video Player device", WS_POPUP, 0, 0, 64, 64,
                                       nullptr, nullptr, nullptr, nullptr);
  if (!core->WindowHandle || !core->D3D->CreateDevice(D3DMULTISAMPLE_NONE, 0, false)) {
    DV_ERROR("OpenHidden", "Failed to create a hidden window's Direct3D device\n");
    return false;
  }
  return OpenVideo(player);
}

// The window is the video's size times the largest whole number that keeps
// it within 1024 x 768 (at least once).
bool OpenWindow(Player* player, const char* fileName) {
  if (!OpenHidden(player)) return false;
  // The file is read once on the hidden device for its size; the window's
  // device opens it again.
  dvCVideoStream* probe = player->Video->Create(fileName);
  if (!probe) return false;
  unsigned scale = 1;
  while (probe->Width * (scale + 1) <= 1024 && probe->Height * (scale + 1) <= 768) ++scale;
  player->WindowWidth = uint16_t(probe->Width * scale);
  player->WindowHeight = uint16_t(probe->Height * scale);
  player->Video->Destroy(&probe);
  dvShutdownAndRelease(player->Video);
  dvShutdownAndRelease(player->Sprites);
  dvCCore* core = player->Core;
  core->D3D->ReleaseDevice();
  DestroyWindow(core->WindowHandle);
  core->WindowHandle = nullptr;

  core->Width = player->WindowWidth;
  core->Height = player->WindowHeight;
  player->Window = dvNewCleared<dvCPluginWindow>();
  player->Window->Init();
  core->WindowHandle = player->Window->Create();
  if (!core->WindowHandle || !core->D3D->CreateDevice(D3DMULTISAMPLE_NONE, 0, false)) {
    DV_ERROR("OpenWindow", "Failed to create the window or the Direct3D device (%ux%u)\n",
             unsigned(core->Width), unsigned(core->Height));
    return false;
  }
  player->Input = dvNewCleared<dvCPluginInput>();
  player->Input->Init();
  player->Input->MouseLocked = 0;
  player->Window->MessageHook = player->Input->GetWindowProc();
  player->Timer = dvNewCleared<dvCPluginTimer>();
  player->Timer->Init(true);
  core->SetCursorVisible(1);
  if (!OpenVideo(player) || !MakeCamera(player, core->Width, core->Height)) return false;
  player->Stream = player->Video->Create(fileName);
  return player->Stream != nullptr;
}

// Undoes everything in reverse; safe after a failure at any step.
void Close(Player* player) {
  dvCCore* core = player->Core;
  if (player->Stream) player->Video->Destroy(&player->Stream);
  dvShutdownAndRelease(player->Video);
  dvShutdownAndRelease(player->Sprites);
  if (player->Camera) {
    core->CameraManager->CurrentCamera = nullptr;
    core->CameraManager->Destroy(&player->Camera);
  }
  if (player->Window) player->Window->MessageHook = DefWindowProcA;
  dvShutdownAndRelease(player->Timer);
  dvShutdownAndRelease(player->Input);
  if (core && core->D3D) core->D3D->ReleaseDevice();
  if (player->Window) {
    player->Window->Destroy();
    dvShutdownAndRelease(player->Window);
  } else if (core && core->WindowHandle) {
    DestroyWindow(core->WindowHandle);
  }
  if (core) core->WindowHandle = nullptr;
  dvShutdownAndRelease(player->Core);
}

// Once a frame, after input, the message pump, the timer and the video
// plug-in's update.
bool Update(void* user, double) {
  Player* player = static_cast<Player*>(user);
  dvCPluginVideo* video = player->Video;
  dvCVideoStream* stream = player->Stream;
  const dvCButtonState* keys = player->Input->Keys;
  if (keys[kKeyF1].Pressed) SwitchDisplayMode(player);
  if (keys[kKeySpace].Pressed) {
    if (stream->Playing && stream->Started)
      video->Pause(stream);
    else
      video->Play(stream, false);
  }
  if (keys[kKeyLeft].Pressed) video->Seek(stream, video->GetPosition(stream) - kSeekStep);
  if (keys[kKeyRight].Pressed) video->Seek(stream, video->GetPosition(stream) + kSeekStep);
  if (player->Once && stream->Ended && !player->Core->Quit) {
    DV_LOG("Run", "Played %s to its end (%.3f s)\n", stream->Name, stream->Duration);
    player->Core->Quit = 1;
  }
  return true;
}

// The engine's frame loop runs the frames (Escape quits) and resets the
// device for the sprite manager and the video plug-in. The video's sound is
// refilled once a frame: a window in the background or a lost device slows
// the frames down only a little.
void Run(Player* player, bool once) {
  player->Once = once;
  player->Video->Play(player->Stream, false);
  dvCFrameLoop* loop = &player->Loop;
  loop->Clear();
  loop->BackgroundSleep = 10;
  loop->LostDeviceSleep = 10;
  loop->Input = player->Input;
  loop->Timer = player->Timer;
  loop->Video = player->Video;
  loop->Sprites = player->Sprites;
  loop->Camera2D = player->Camera;
  loop->Clear2D = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
  loop->User = player;
  loop->Update = Update;
  loop->Draw2D = Render;
  loop->OnResetDevice = AfterReset;
  loop->Run();
}

int Play(const char* fileName, bool once) {
  Player* player = &g_player;
  const bool opened = OpenWindow(player, fileName);
  if (opened) Run(player, once);
  Close(player);
  return opened ? 0 : 1;
}

// ---- --info --------------------------------------------------------------------------

void Say(const char* line) {
  fputs(line, stdout);
  fflush(stdout);
  DV_LOG("PrintInfo", "%s", line);
}

const char* AudioFormatName(uint16_t tag, char* buffer, size_t size) {
  switch (tag) {
    case WAVE_FORMAT_PCM: return "PCM";
    case 0x0002: return "Microsoft ADPCM";
    case 0x0011: return "IMA ADPCM";
    case 0x0050: return "MPEG";
    case 0x0055: return "MP3";
  }
  snprintf(buffer, size, "format 0x%04X", tag);
  return buffer;
}

int PrintInfo(const char* fileName) {
  Player* player = &g_player;
  int result = 1;
  if (OpenHidden(player)) {
    dvCVideoStream* stream = player->Video->Create(fileName);
    if (stream) {
      char line[256], name[32];
      snprintf(line, sizeof(line), "video: %ux%u, %.6g fps, %d frames, codec %s\n", stream->Width, stream->Height,
               double(stream->RateNumerator) / stream->RateDenominator, stream->NumFrames, stream->Codec);
      Say(line);
      if (stream->AudioFormat) {
        snprintf(line, sizeof(line), "audio: %s, %u channels, %u Hz\n",
                 AudioFormatName(stream->AudioFormat, name, sizeof(name)), unsigned(stream->AudioChannels),
                 unsigned(stream->AudioRate));
        Say(line);
      }
      player->Video->Destroy(&stream);
      result = 0;
    }
  }
  Close(player);
  return result;
}

// ---- --shot --------------------------------------------------------------------------

struct Shot {
  const char* FileName;
  double Seconds;
  const char* Out;
};

// The frame at shot.Seconds drawn as a sprite on a target of the video's
// size, read back, saved.
bool TakeShot(Player* player, const Shot& shot) {
  dvCPluginVideo* video = player->Video;
  dvCVideoStream* stream = video->Create(shot.FileName);
  if (!stream) return false;
  video->Seek(stream, shot.Seconds);
  IDirect3DDevice9* device = player->Core->D3D->Device;
  IDirect3DSurface9 *target = nullptr, *copy = nullptr;
  bool ok = SUCCEEDED(device->CreateRenderTarget(stream->Width, stream->Height, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE,
                                                 0, FALSE, &target, nullptr)) &&
            SUCCEEDED(device->CreateOffscreenPlainSurface(stream->Width, stream->Height, D3DFMT_X8R8G8B8,
                                                          D3DPOOL_SYSTEMMEM, &copy, nullptr));
  if (!ok) DV_ERROR("TakeShot", "Failed to create the %ux%u picture's surfaces\n", stream->Width, stream->Height);
  IDirect3DSurface9* backBuffer = nullptr;
  device->GetRenderTarget(0, &backBuffer);
  IDirect3DSurface9* depth = nullptr;
  device->GetDepthStencilSurface(&depth);
  if (ok && !MakeCamera(player, stream->Width, stream->Height)) ok = false;
  if (ok) {
    dvCCamera* camera = player->Camera;
    camera->RenderTargets[0] = target;
    camera->DepthStencil = nullptr;
    camera->ClearColour = 0xFFFF00FF;  // magenta: what no frame covers shows
    player->Core->CameraManager->CurrentCamera = camera;
    ok = camera->Begin(D3DCLEAR_TARGET);
    if (ok) {
      DrawVideo(player->Sprites, stream, 0.0f, 0.0f, float(stream->Width), float(stream->Height), true);
      player->Sprites->Render();
      camera->End();
    }
    device->SetRenderTarget(0, backBuffer);
    device->SetDepthStencilSurface(depth);
    ok = ok && SUCCEEDED(device->GetRenderTargetData(target, copy));
    if (!ok) DV_ERROR("TakeShot", "Failed to draw or read back the picture of %s\n", shot.FileName);
  }
  if (ok && FAILED(D3DXSaveSurfaceToFileA(shot.Out, D3DXIFF_PNG, copy, nullptr, nullptr))) {
    DV_ERROR("TakeShot", "Failed to write the picture to %s\n", shot.Out);
    ok = false;
  }
  if (ok)
    DV_LOG("TakeShot", " Picture of %s at %.3f s: frame %d, %s\n", shot.FileName, shot.Seconds, stream->ShownFrame,
           shot.Out);
  for (IDirect3DSurface9* surface : {depth, backBuffer, copy, target})
    if (surface) surface->Release();
  video->Destroy(&stream);
  return ok;
}

// "--shot FILE SECONDS OUT.png" one or more times: every request is read
// before the engine starts (its start takes seconds, a picture milliseconds).
int TakeShots(int count, char** args) {
  Shot shots[kMaxShots];
  unsigned numShots = 0;
  for (int i = 0; i < count; i += 4) {
    char* end = nullptr;
    const bool well = i + 3 < count && strcmp(args[i], "--shot") == 0 && numShots < kMaxShots;
    const double seconds = well ? strtod(args[i + 2], &end) : 0.0;
    if (!well || end == args[i + 2] || *end || !isfinite(seconds) || seconds < 0.0) {
      DV_ERROR("TakeShots", "--shot FILE SECONDS OUT.png [--shot FILE SECONDS OUT.png ...] (SECONDS >= 0, "
                            "at most %u pictures)\n", kMaxShots);
      return 1;
    }
    shots[numShots++] = {args[i + 1], seconds, args[i + 3]};
  }
  Player* player = &g_player;
  bool ok = OpenHidden(player);
  for (unsigned s = 0; ok && s < numShots; ++s) ok = TakeShot(player, shots[s]) && ok;
  Close(player);
  return ok ? 0 : 1;
}

int Usage() {
  MessageBoxA(nullptr,
              "VideoPlayer FILE\nVideoPlayer --play FILE\nVideoPlayer --info FILE\n"
              "VideoPlayer --shot FILE SECONDS OUT.png [--shot FILE SECONDS OUT.png ...]\n\n"
              "FILE: an AVI file\n\n"
              "Space: pause, Left / Right: 5 s back / on, F1: full screen, Escape: quit.",
              kCaption, MB_OK | MB_ICONINFORMATION);
  return 2;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  dvInstallCrashTrace();  // a crash leaves its cause in dvError.txt
  if (__argc == 3 && strcmp(__argv[1], "--info") == 0) return PrintInfo(__argv[2]);
  if (__argc == 3 && strcmp(__argv[1], "--play") == 0) return Play(__argv[2], true);
  if (__argc >= 2 && strcmp(__argv[1], "--shot") == 0) return TakeShots(__argc - 1, __argv + 1);
  if (__argc == 2 && __argv[1][0] != '-') return Play(__argv[1], false);
  return Usage();
}
