// World viewer: a sample program on the Dravnix engine. It loads a glTF 2.0
// level (.gltf, .glb) with the world manager and walks it: a walking body
// (a sphere 0.3 in radius) moved through the level's triangle tree, seen by a
// first-person camera at its eye; the level drawn culled by the camera, with
// the sections drawn and culled in the corner. Where the walker starts, and
// where it ends, go to dvLog.txt.
//
//   mouse        look around (the cursor is held in the window)
//   W A S D, arrow keys  walk     Shift  run     Space  jump
//   F11  screenshot (BMP)         Escape  quit
//
// Usage: WorldViewer FILE      walks FILE in a 1024x768 window
//        WorldViewer --info FILE
//            loads FILE on a hidden window's device with no frame loop and
//            prints one line: "sections S, triangles T, lights L, moving M"
//            and the load line; exit code 0, or 1 after the error line
//        WorldViewer --shot FILE OUT.png --camera EX,EY,EZ,TX,TY,TZ,FOVY [--size WxH]
//            draws one frame off-screen (512x512 unless given) on magenta
//            (255, 0, 255), seen from the eye E towards the target T in the
//            file's coordinates, +Y up, FOVY the vertical field of view in
//            degrees, writes it as PNG and prints "drawn D sections, culled C
//            of N, places drawn P culled Q, near NEAR far FAR", then "nodes
//            drawn:" and the glTF nodes with a triangle in a drawn section;
//            exit code 0, or 1 after the error line
//        WorldViewer --ray FILE OX,OY,OZ,DX,DY,DZ [OX,OY,OZ,DX,DY,DZ ...]
//            prints one line: "distance D point X Y Z normal X Y Z" for the
//            nearest hit of the ray from O along D (any length, no end), or
//            "no hit"; a line for each ray given, in one start; exit code 0,
//            or 1 after the error line of the first ray refused
// Files are looked for as given, then under textures/, models/ and
// models/textures/, on disk and in the zip archives of the working directory
// and of data/. Everything the engine says goes to dvLog.txt, dvWarning.txt
// and dvError.txt; an error line is also printed.
#include <windows.h>

#include <float.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <initializer_list>
#include <set>

#include "dvCCamera.h"
#include "dvCCameraManager.h"
#include "dvCCore.h"
#include "dvCD3D.h"
#include "dvCFirstPersonCamera.h"
#include "dvCModelInstance.h"
#include "dvCModelManager.h"
#include "dvCPluginFontManager.h"
#include "dvCPluginInput.h"
#include "dvCPluginTimer.h"
#include "dvCPluginWindow.h"
#include "dvCTextureManager.h"
#include "dvCWalkingBody.h"
#include "dvCWorldManager.h"
#include "dvCrashTrace.h"
#include "dvLifecycle.h"
#include "dvLog.h"

namespace {

const char* const kCaption = "Dravnix World Viewer";
const char* const kSearchPath = ";textures/;models/;models/textures/";
const uint32_t kClearColour = 0xFF6080A0;     // a sky
const uint32_t kShotBackground = 0xFFFF00FF;  // magenta, opaque
const unsigned kShotMaxSize = 8192;
const float kFov = 70.0f;
const float kRadius = 0.3f, kEyeHeight = 1.4f;  // above the sphere's centre
const float kWalkSpeed = 3.0f, kRunSpeed = 8.0f, kJumpSpeed = 4.5f;
const uint32_t kKeyEscape = 0x1B, kKeyF11 = 0x7A, kKeySpace = 0x20, kKeyShift = 0x10;

struct Viewer {
  dvCCore* Core;
  dvCPluginWindow* Window;
  dvCPluginInput* Input;
  dvCPluginFontManager* Fonts;
  dvCPluginTimer* Timer;
  dvCCamera* Camera3D;
  dvCCamera* Camera2D;
  dvCFont* Font;
  dvCWorld* World;
  dvCModelInstance Moving;  // plays the level's moving part's first clip, when it has one
  dvCWalkingBody Body;
  dvCFirstPersonCamera Eye;
  uint32_t Frames;  // walked; the first ones' mouse moves are where the cursor was, not the mouse's
};
Viewer g_viewer;

// The tool modes' answers, on the standard output.
void Say(const char* text) {
  fputs(text, stdout);
  fflush(stdout);
}

// The last error line the engine wrote, printed on the standard error too.
void PrintLastError() {
  FILE* file = fopen("dvError.txt", "r");
  char line[1024], last[1024] = "";
  while (file && fgets(line, sizeof(line), file)) strcpy(last, line);
  if (file) fclose(file);
  if (last[0]) fputs(last, stderr);
}

float Clamp(float value, float low, float high) { return value < low ? low : value > high ? high : value; }

// ---- start-up and shut-down ---------------------------------------------------------

bool OpenCore(Viewer* viewer, uint16_t width, uint16_t height) {
  viewer->Core = dvNewCleared<dvCCore>();
  if (!viewer->Core->Init(4, 8, 16, 4, 4, 16, 4)) return false;
  dvCCore* core = viewer->Core;
  core->SetCaption(kCaption);
  core->Width = width;
  core->Height = height;
  core->FullScreen = 0;
  core->VSync = 1;
  core->RefreshRate = 60;
  core->TextureManager->SetPath("%s", kSearchPath);
  return true;
}

// The tool modes: a window that is never shown carries the device.
bool OpenHidden(Viewer* viewer) {
  if (!OpenCore(viewer, 64, 64)) return false;
  dvCCore* core = viewer->Core;
  core->WindowHandle = CreateWindowExA(0, "STATIC", kCaption, WS_POPUP, 0, 0, 64, 64, nullptr, nullptr, nullptr,
                                       nullptr);
  if (core->WindowHandle && core->D3D->CreateDevice(D3DMULTISAMPLE_NONE, 0, false)) return true;
  DV_ERROR("OpenHidden", "Failed to create a hidden window's Direct3D device\n");
  return false;
}

void CloseHidden(Viewer* viewer) {
  dvCCore* core = viewer->Core;
  viewer->Moving.Shutdown();
  if (core && viewer->World) core->WorldManager->Destroy(&viewer->World);
  if (core && core->D3D) core->D3D->ReleaseDevice();
  if (core && core->WindowHandle) DestroyWindow(core->WindowHandle);
  if (core) core->WindowHandle = nullptr;
  dvShutdownAndRelease(viewer->Core);
}

// "A,B,C,..." of count finite numbers and nothing else.
bool ReadNumbers(const char* text, float* values, int count) {
  for (int i = 0; i < count; ++i) {
    char* end = nullptr;
    values[i] = strtof(text, &end);
    if (end == text || !isfinite(values[i]) || *end != (i < count - 1 ? ',' : 0)) return false;
    text = end + (i < count - 1 ? 1 : 0);
  }
  return true;
}

// ---- --info ------------------------------------------------------------------------

int PrintInfo(const char* fileName) {
  Viewer* viewer = &g_viewer;
  int result = 1;
  if (OpenHidden(viewer) && (viewer->World = viewer->Core->WorldManager->Load(fileName))) {
    const dvCWorldLevel* level = viewer->World->Level;
    char line[512];
    snprintf(line, sizeof(line), "sections %u, triangles %u, lights %u, moving %u\n", viewer->World->NumSections,
             level->NumTriangles, level->NumLights, level->NumMoving);
    Say(line);
    FILE* log = fopen("dvLog.txt", "r");
    while (log && fgets(line, sizeof(line), log))
      if (strstr(line, " Loading world: ")) Say(strstr(line, " Loading world: ") + 1);
    if (log) fclose(log);
    result = 0;
  }
  if (result) PrintLastError();
  CloseHidden(viewer);
  return result;
}

// ---- --ray -------------------------------------------------------------------------

int CastRays(const char* fileName, int count, char** rayTexts) {
  for (int r = 0; r < count; ++r) {
    float ray[6];
    if (ReadNumbers(rayTexts[r], ray, 6)) continue;
    DV_ERROR("CastRays", "--ray: %s is not OX,OY,OZ,DX,DY,DZ (six finite numbers)\n", rayTexts[r]);
    PrintLastError();
    return 1;
  }
  Viewer* viewer = &g_viewer;
  int result = 1;
  if (OpenHidden(viewer) && (viewer->World = viewer->Core->WorldManager->Load(fileName))) {
    result = 0;
    for (int r = 0; r < count && result == 0; ++r) {
      float ray[6];
      ReadNumbers(rayTexts[r], ray, 6);
      const dvCVector3 origin = {ray[0], ray[1], ray[2]}, direction = {ray[3], ray[4], ray[5]};
      dvCWorldHit hit;
      const bool found = viewer->Core->WorldManager->CastRay(viewer->World, origin, direction, FLT_MAX, &hit);
      // A miss writes nothing; a refused ray its error line.
      FILE* errors = fopen("dvError.txt", "r");
      const bool refused = !found && errors && fgetc(errors) != EOF;
      if (errors) fclose(errors);
      if (refused) {
        result = 1;
        break;
      }
      char line[256];
      if (found)
        snprintf(line, sizeof(line), "distance %.9g point %.9g %.9g %.9g normal %.9g %.9g %.9g\n", hit.Distance,
                 hit.Point.x, hit.Point.y, hit.Point.z, hit.Normal.x, hit.Normal.y, hit.Normal.z);
      else
        snprintf(line, sizeof(line), "no hit\n");
      Say(line);
    }
  }
  if (result) PrintLastError();
  CloseHidden(viewer);
  return result;
}

// ---- --shot ------------------------------------------------------------------------

struct ShotRequest {
  const char* FileName;
  const char* Out;
  unsigned Width, Height;
  float Camera[7];  // eye, target, vertical field of view
  bool HasCamera;
};

dvCVector3 Cross(const dvCVector3& a, const dvCVector3& b) {
  const dvCVector3 c = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  return c;
}

// The camera at eye looking at target, +Y up: its local +Z looks forward and
// its +X is up x forward (the projections mirror X, so that axis shows on the
// left, as a right-handed view has it). Far reaches past the whole level;
// near is a ten-thousandth of that.
void AimCamera(dvCCamera* camera, const dvCVector3& eye, const dvCVector3& target, const dvCBounds& level) {
  dvCVector3 forward = {target.x - eye.x, target.y - eye.y, target.z - eye.z};
  forward.Normalize();
  const dvCVector3 up = {0.0f, 1.0f, 0.0f};
  dvCVector3 side = Cross(up, forward);
  side.Normalize();
  const dvCVector3 lift = Cross(forward, side);
  float* m = camera->Node.Local.m;
  const dvCVector3* rows[4] = {&side, &lift, &forward, &eye};
  for (int r = 0; r < 4; ++r) {
    m[4 * r] = rows[r]->x;
    m[4 * r + 1] = rows[r]->y;
    m[4 * r + 2] = rows[r]->z;
    m[4 * r + 3] = r == 3 ? 1.0f : 0.0f;
  }
  const dvCVector3 centre = level.Centre();
  const dvCVector3 toCentre = {centre.x - eye.x, centre.y - eye.y, centre.z - eye.z};
  const float reach = (sqrtf(toCentre.LengthSquared()) + level.Radius()) * 1.5f + 1.0f;
  camera->SetFar(reach);
  camera->SetNear(reach * 1e-4f);
  camera->UpdateView();
  camera->UpdateFrustum();
}

// Direct3D 9 covers a pixel when its corner, not its centre, is inside a
// triangle: the projection moves the picture back by half a pixel.
void CentrePixels(dvCCamera* camera, unsigned width, unsigned height) {
  float* m = camera->Perspective.m;
  const float dx = -1.0f / float(width), dy = 1.0f / float(height);
  for (int r = 0; r < 4; ++r) {
    m[4 * r] += dx * m[4 * r + 3];
    m[4 * r + 1] += dy * m[4 * r + 3];
  }
}

bool ReadShotRequest(int count, char** args, ShotRequest* shot) {
  memset(shot, 0, sizeof(*shot));
  shot->Width = shot->Height = 512;
  bool ok = count >= 2;
  if (ok) shot->FileName = args[0], shot->Out = args[1];
  for (int i = 2; ok && i < count; i += 2) {
    const char* value = i + 1 < count ? args[i + 1] : nullptr;
    char extra = 0;
    if (value && strcmp(args[i], "--size") == 0)
      ok = sscanf(value, "%ux%u%c", &shot->Width, &shot->Height, &extra) == 2 && shot->Width >= 1 &&
           shot->Height >= 1 && shot->Width <= kShotMaxSize && shot->Height <= kShotMaxSize;
    else if (value && strcmp(args[i], "--camera") == 0)
      ok = shot->HasCamera = ReadNumbers(value, shot->Camera, 7);
    else
      ok = false;
  }
  const float* c = shot->Camera;
  const float lookX = c[3] - c[0], lookY = c[4] - c[1], lookZ = c[5] - c[2];
  const float sideways = lookX * lookX + lookZ * lookZ;
  // Up is +Y: a camera looking straight up or down has no way to hold it.
  ok = ok && shot->HasCamera && c[6] > 0.0f && c[6] < 180.0f &&
       sideways > 1e-12f * (sideways + lookY * lookY);
  if (!ok) {
    DV_ERROR("ReadShotRequest", "--shot FILE OUT.png --camera EX,EY,EZ,TX,TY,TZ,FOVY [--size WxH]: FOVY in (0, 180), "
             "not looking straight up or down, sizes 1 .. %u\n", kShotMaxSize);
    PrintLastError();
  }
  return ok;
}

bool DrawShot(Viewer* viewer, const ShotRequest& shot, dvCCamera* camera) {
  dvCCore* core = viewer->Core;
  IDirect3DDevice9* device = core->D3D->Device;
  IDirect3DSurface9 *target = nullptr, *depth = nullptr, *copy = nullptr;
  bool ok = SUCCEEDED(device->CreateRenderTarget(shot.Width, shot.Height, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0,
                                                 FALSE, &target, nullptr)) &&
            SUCCEEDED(device->CreateDepthStencilSurface(shot.Width, shot.Height, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0,
                                                        TRUE, &depth, nullptr)) &&
            SUCCEEDED(device->CreateOffscreenPlainSurface(shot.Width, shot.Height, D3DFMT_X8R8G8B8,
                                                          D3DPOOL_SYSTEMMEM, &copy, nullptr));
  if (!ok) DV_ERROR("DrawShot", "Failed to create the %ux%u picture's surfaces\n", shot.Width, shot.Height);
  if (ok) {
    camera->RenderTargets[0] = target;
    camera->DepthStencil = depth;
    core->CameraManager->CurrentCamera = camera;
    ok = camera->Begin(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
    if (!ok) DV_ERROR("DrawShot", "Failed to begin the picture's scene\n");
  }
  if (ok) {
    core->WorldManager->Draw(viewer->World);
    camera->End();
  }
  device->SetRenderTarget(0, core->D3D->BackBuffer);
  device->SetDepthStencilSurface(core->D3D->DepthStencil);
  if (ok && FAILED(device->GetRenderTargetData(target, copy))) {
    DV_ERROR("DrawShot", "Failed to read the picture back\n");
    ok = false;
  }
  if (ok && FAILED(D3DXSaveSurfaceToFileA(shot.Out, D3DXIFF_PNG, copy, nullptr, nullptr))) {
    DV_ERROR("DrawShot", "Failed to write the picture to %s\n", shot.Out);
    ok = false;
  }
  for (IDirect3DSurface9* surface : {copy, depth, target})
    if (surface) surface->Release();
  return ok;
}

// What was drawn: the counts, then every node with a triangle in a drawn section.
void PrintDrawn(const dvCWorld* world, const dvCCamera* camera) {
  const dvCWorldLevel* level = world->Level;
  char line[256];
  snprintf(line, sizeof(line), "drawn %u sections, culled %u of %u, places drawn %u culled %u, near %.9g far %.9g\n",
           level->SectionsDrawn, level->SectionsCulled, world->NumSections, level->PlacesDrawn, level->PlacesCulled,
           camera->Near, camera->Far);
  Say(line);
  std::set<int32_t> nodes;
  for (uint32_t s = 0; s < world->NumSections; ++s)
    if (level->Visible[s])
      for (uint32_t t = level->SectionFirst[s]; t < level->SectionFirst[s + 1]; ++t) nodes.insert(level->TriangleNodes[t]);
  Say("nodes drawn:");
  for (int32_t node : nodes) {
    snprintf(line, sizeof(line), " %d", (int)node);
    Say(line);
  }
  Say("\n");
}

int TakeShot(int count, char** args) {
  ShotRequest shot;
  if (!ReadShotRequest(count, args, &shot)) return 1;
  Viewer* viewer = &g_viewer;
  bool ok = OpenHidden(viewer);
  dvCCore* core = viewer->Core;
  dvCCamera* camera = nullptr;
  if (ok)
    camera = core->CameraManager->Create("Picture", 0, 0, shot.Width, shot.Height, shot.Camera[6],
                                         float(shot.Width) / float(shot.Height), 0.1f, 1000.0f,
                                         dvProjectionPerspective);
  ok = camera && (viewer->World = core->WorldManager->Load(shot.FileName));
  if (ok) {
    camera->ClearColour = kShotBackground;
    const dvCVector3 eye = {shot.Camera[0], shot.Camera[1], shot.Camera[2]};
    const dvCVector3 target = {shot.Camera[3], shot.Camera[4], shot.Camera[5]};
    AimCamera(camera, eye, target, viewer->World->Level->Bounds);
    CentrePixels(camera, shot.Width, shot.Height);
    ok = DrawShot(viewer, shot, camera);
    if (ok) PrintDrawn(viewer->World, camera);
  }
  if (!ok) PrintLastError();
  if (camera) core->CameraManager->Destroy(&camera);
  CloseHidden(viewer);
  return ok ? 0 : 1;
}

// ---- walking -----------------------------------------------------------------------

// The body starts above the middle of the level, dropped on what lies below.
void PlaceWalker(Viewer* viewer) {
  const dvCBounds& bounds = viewer->World->Level->Bounds;
  dvCVector3 start = bounds.Centre();
  start.y = bounds.Max.y + 1.0f;
  dvCWorldHit hit;
  const dvCVector3 down = {0, -1, 0};
  if (viewer->Core->WorldManager->CastRay(viewer->World, start, down, FLT_MAX, &hit))
    start.y = hit.Point.y + kRadius + 0.05f;
  viewer->Body.Clear();
  viewer->Body.Init(start, kRadius);
  const dvCVector3 eye = {start.x, start.y + kEyeHeight, start.z};
  viewer->Eye.Init(eye, 0.0f, 0.0f);
  DV_LOG("PlaceWalker", " Walker placed at (%.3f, %.3f, %.3f)\n", start.x, start.y, start.z);
}

void Walk(Viewer* viewer) {
  dvCPluginInput* input = viewer->Input;
  const float seconds = Clamp(float(viewer->Timer->FrameTime), 0.0f, 0.25f);
  if (viewer->Frames++ >= 2)  // by then the cursor has been held at the middle once
    viewer->Eye.Turn(-0.15f * float(input->MouseDeltaX), -0.15f * float(input->MouseDeltaY));
  auto down = [&](uint32_t key) { return input->Keys[key].Down != 0; };
  const float forward = float(down('W') || down(VK_UP)) - float(down('S') || down(VK_DOWN));
  const float right = float(down('D') || down(VK_RIGHT)) - float(down('A') || down(VK_LEFT));
  dvCVector3 walk = viewer->Eye.WalkDirection(forward, right);
  walk.Scale(down(kKeyShift) ? kRunSpeed : kWalkSpeed);
  if (input->Keys[kKeySpace].Pressed) viewer->Body.Jump(kJumpSpeed);
  const dvCTriangleTree& tree = viewer->World->Level->Tree;
  viewer->Body.Move(tree, walk, seconds);
  if (viewer->Body.Position.y < viewer->World->Level->Bounds.Min.y - 50.0f) PlaceWalker(viewer);  // fell off
  viewer->Eye.Position.Set(viewer->Body.Position.x, viewer->Body.Position.y + kEyeHeight, viewer->Body.Position.z);
  viewer->Eye.Apply(viewer->Camera3D);
  viewer->Moving.Advance(seconds);
}

void Render(Viewer* viewer) {
  dvCCore* core = viewer->Core;
  core->D3D->Device->Present(nullptr, nullptr, nullptr, nullptr);
  dvCCameraManager* cameras = core->CameraManager;
  cameras->CurrentCamera = viewer->Camera3D;
  if (viewer->Camera3D->Begin(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER)) {
    core->WorldManager->Draw(viewer->World);
    viewer->Camera3D->End();
  }
  cameras->CurrentCamera = viewer->Camera2D;
  if (viewer->Camera2D->Begin(D3DCLEAR_ZBUFFER)) {
    const dvCWorldLevel* level = viewer->World->Level;
    char text[512];
    snprintf(text, sizeof(text),
             "%s\n%u sections drawn, %u culled; %u triangles\n(%.1f, %.1f, %.1f)%s\n%.1f ms per frame",
             viewer->World->Name, level->SectionsDrawn, level->SectionsCulled, level->NumTriangles,
             viewer->Body.Position.x, viewer->Body.Position.y, viewer->Body.Position.z,
             viewer->Body.OnGround ? " on the ground" : "", viewer->Timer->FrameTime * 1000.0);
    viewer->Font->RenderText(text, 8.0f, 8.0f, 0.0f, 0.0f, false, 0xFFFFFFFF);
    viewer->Camera2D->End();
  }
  cameras->CurrentCamera = viewer->Camera3D;
}

bool OpenWindow(Viewer* viewer, const char* fileName) {
  dvCCore* core = viewer->Core;
  viewer->Window = dvNewCleared<dvCPluginWindow>();
  viewer->Window->Init();
  core->WindowHandle = viewer->Window->Create();
  if (!core->WindowHandle || !core->D3D->CreateDevice(D3DMULTISAMPLE_NONE, 0, false)) {
    DV_ERROR("OpenWindow", "Failed to create the window or the Direct3D device (%ux%u)\n", (unsigned)core->Width,
             (unsigned)core->Height);
    return false;
  }
  viewer->Fonts = dvNewCleared<dvCPluginFontManager>();
  viewer->Fonts->Init(4);
  viewer->Input = dvNewCleared<dvCPluginInput>();
  viewer->Input->Init();
  viewer->Input->MouseLocked = 1;  // relative mouse: the cursor stays in the window
  viewer->Timer = dvNewCleared<dvCPluginTimer>();
  viewer->Timer->Init(true);
  viewer->Window->MessageHook = viewer->Input->GetWindowProc();
  const float width = core->Width, height = core->Height;
  viewer->Camera3D = core->CameraManager->Create("3D Camera", 0, 0, core->Width, core->Height, kFov, width / height,
                                                 0.05f, 2000.0f, dvProjectionPerspective);
  viewer->Camera2D = core->CameraManager->Create("2D Camera", 0, 0, core->Width, core->Height, 0.0f, 0.0f, -1.0f,
                                                 1.0f, dvProjectionScreen);
  viewer->Font = viewer->Fonts->Create("info", "Arial", 10, 400);
  if (!viewer->Camera3D || !viewer->Camera2D || !viewer->Font) return false;
  viewer->Camera3D->ClearColour = kClearColour;
  viewer->World = core->WorldManager->Load(fileName);
  if (!viewer->World) return false;
  const dvCWorldLevel* level = viewer->World->Level;
  for (uint32_t p = 0; p < level->NumPlaces; ++p) {
    dvCWorldPlace* place = &viewer->World->Level->Places[p];
    if (place->Owned && place->Model->NumClips > 0 && viewer->Moving.Init(place->Model)) {
      viewer->Moving.Play(0, true);
      place->Instance = &viewer->Moving;
      break;
    }
  }
  PlaceWalker(viewer);
  return true;
}

void Close(Viewer* viewer) {
  dvCCore* core = viewer->Core;
  viewer->Moving.Shutdown();
  if (core && viewer->World) core->WorldManager->Destroy(&viewer->World);
  if (viewer->Font) viewer->Fonts->Destroy(&viewer->Font);
  if (core && viewer->Camera2D) core->CameraManager->Destroy(&viewer->Camera2D);
  if (core && viewer->Camera3D) core->CameraManager->Destroy(&viewer->Camera3D);
  if (viewer->Window) viewer->Window->MessageHook = DefWindowProcA;
  dvShutdownAndRelease(viewer->Timer);
  dvShutdownAndRelease(viewer->Input);
  dvShutdownAndRelease(viewer->Fonts);
  if (core && core->D3D) core->D3D->ReleaseDevice();
  if (viewer->Window) {
    viewer->Window->Destroy();
    dvShutdownAndRelease(viewer->Window);
  }
  dvShutdownAndRelease(viewer->Core);
}

int WalkLevel(const char* fileName) {
  Viewer* viewer = &g_viewer;
  int result = 1;
  if (OpenCore(viewer, 1024, 768) && OpenWindow(viewer, fileName)) {
    dvCCore* core = viewer->Core;
    while (!core->Quit) {
      if (!core->Active) Sleep(50);
      viewer->Input->Update();
      core->ProcessMessages();
      viewer->Timer->Update();
      Walk(viewer);
      if (viewer->Input->Keys[kKeyF11].Pressed) core->D3D->SaveScreenshot("WorldViewer", 0);
      if (viewer->Input->Keys[kKeyEscape].Pressed) core->Quit = 1;
      Render(viewer);
    }
    const dvCVector3& at = viewer->Body.Position;
    DV_LOG("WalkLevel", " Walker at (%.3f, %.3f, %.3f)%s\n", at.x, at.y, at.z,
           viewer->Body.OnGround ? ", on the ground" : "");
    result = 0;
  }
  if (result) PrintLastError();
  Close(viewer);
  return result;
}

int Usage() {
  fputs("WorldViewer FILE\nWorldViewer --info FILE\n"
        "WorldViewer --shot FILE OUT.png --camera EX,EY,EZ,TX,TY,TZ,FOVY [--size WxH]\n"
        "WorldViewer --ray FILE OX,OY,OZ,DX,DY,DZ [OX,OY,OZ,DX,DY,DZ ...]\n",
        stderr);
  return 1;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  dvInstallCrashTrace();  // a crash leaves its cause in dvError.txt
  if (__argc == 3 && strcmp(__argv[1], "--info") == 0) return PrintInfo(__argv[2]);
  if (__argc >= 4 && strcmp(__argv[1], "--ray") == 0) return CastRays(__argv[2], __argc - 3, __argv + 3);
  if (__argc >= 2 && strcmp(__argv[1], "--shot") == 0) return TakeShot(__argc - 2, __argv + 2);
  if (__argc == 2 && __argv[1][0] != '-') return WalkLevel(__argv[1]);
  return Usage();
}
