// Model viewer: a sample program on the Dravnix engine. It loads one glTF 2.0
// (.gltf, .glb) or DirectX (.x) model with the model manager, frames it by its
// bounds and draws it through a 3D camera, with a few lines of text about it
// from the font plug-in and the drop-down console over it. A glTF model with
// animation clips is drawn through a model instance, which plays its first
// clip in a loop; a model without clips (a .x model, which the instance
// cannot pose, among them) is drawn as loaded.
//
//   left mouse button + move  orbit            mouse wheel  zoom
//   F1   full screen / window (a device reset) F11  screenshot (BMP)
//   Space  pause / resume      PageUp / PageDown  previous / next clip
//   Escape  quit               `  the console, with these commands:
//     load FILE     shows another model
//     clip N        plays clip N looped (-1: the rest pose)
//     time SECONDS  moves the playing clip to SECONDS of its own time line
//     speed X       playback speed (1: real time, negative: backwards)
//   clip, time and speed alone print what is playing, the time and the speed.
//
// Usage: ModelViewer [--size WIDTHxHEIGHT] FILE   a window (1024x768 unless given)
//        ModelViewer --info FILE   loads FILE on a hidden window's device with no
//                                  frame loop, lists its animations after the
//                                  load line; exit code 0, or 1 after the error
//        ModelViewer --pose FILE CLIP SECONDS OUT
//                                  writes every triangle corner posed on the
//                                  processor at SECONDS of animation CLIP (-1:
//                                  the rest pose), one "x y z" line each, to
//                                  OUT (points and lines are not posed: a file
//                                  of nothing else fails); exit code 0, or 1
//                                  after the error
//        ModelViewer --shot FILE OUT.png [--size WxH]
//                    [--camera EX,EY,EZ,TX,TY,TZ,FOVY] [--clip N --time SECONDS]
//                                  draws one frame off-screen (512x512 unless
//                                  given) and writes it as PNG: the model alone
//                                  on magenta (255, 0, 255), seen from the eye
//                                  E towards the target T, both in the file's
//                                  own coordinates, +Y up, FOVY the vertical
//                                  field of view in degrees; without --camera
//                                  framed as the window frames it; posed at
//                                  SECONDS of clip N when given; several
//                                  pictures in one run by repeating --shot
//                                  and its arguments (up to 64); exit code 0,
//                                  or 1 after the error of any
// Files are looked for as given, then under textures/, models/ and
// models/textures/, on disk and in the zip archives of the working directory
// and of data/. Everything the engine says goes to dvLog.txt, dvWarning.txt
// and dvError.txt.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <errno.h>
#include <initializer_list>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dvAnimationClip.h"
#include "dvCAnimationManager.h"
#include "dvCCamera.h"
#include "dvCCameraManager.h"
#include "dvCCore.h"
#include "dvCD3D.h"
#include "dvCFrameLoop.h"
#include "dvCModelInstance.h"
#include "dvCModelManager.h"
#include "dvCPluginConsole.h"
#include "dvCPluginFontManager.h"
#include "dvCPluginInput.h"
#include "dvCPluginTimer.h"
#include "dvCPluginWindow.h"
#include "dvCTextureManager.h"
#include "dvCrashTrace.h"
#include "dvLifecycle.h"
#include "dvLog.h"

namespace {

const char* const kCaption = "Dravnix Model Viewer";
const char* const kSearchPath = ";textures/;models/;models/textures/";
const uint32_t kClearColour = 0xFF404040;  // grey: no model texture is likely to match it
const float kFov = 60.0f;                  // vertical, degrees
const uint32_t kKeyF1 = 0x70, kKeyF11 = 0x7A;
const uint32_t kKeySpace = 0x20, kKeyPageUp = 0x21, kKeyPageDown = 0x22;
const int kLeftButton = 1;

struct Viewer {
  dvCCore* Core;
  dvCPluginWindow* Window;
  dvCPluginInput* Input;
  dvCPluginConsole* Console;
  dvCPluginFontManager* Fonts;
  dvCPluginTimer* Timer;
  dvCCamera* Camera3D;
  dvCCamera* Camera2D;
  dvCFont* Font;
  dvCModel* Model;
  dvCModelInstance Instance;  // poses and draws Model; Instance.Model null: Model drawn as loaded
  bool SkipAdvance;         // this frame's time went on loading the model: not played
  char FileName[MAX_PATH];  // of Model
  uint32_t NumVertices;     // in Model's vertex buffers
  uint32_t NumTriangles;    // drawn, over every mesh's ranges
  dvCVector3 Centre;        // of the model's bounds
  float Radius;             // half the diagonal of the bounds, > 0
  float Yaw, Pitch;         // degrees about Y and X
  float Distance;           // camera to Centre
  dvCFrameLoop Loop;        // runs the frames and the device's resets
};
Viewer g_viewer;

// ---- the model and the camera ---------------------------------------------------

float Clamp(float value, float low, float high) {
  return value < low ? low : (value > high ? high : value);
}

// Near and far follow the zoom so that depth precision stays where the model is.
void PlaceCamera(Viewer* viewer) {
  dvCCamera* camera = viewer->Camera3D;
  dvCMatrix rotation;
  const dvCVector3 angles = {viewer->Pitch, viewer->Yaw, 0.0f};
  const dvCVector3 origin = {0.0f, 0.0f, 0.0f};
  rotation.RotateTranslate(angles, origin, dvMatrixSet);
  const float* forward = &rotation.m[8];  // the camera looks along its local +Z
  const dvCVector3 position = {viewer->Centre.x - forward[0] * viewer->Distance,
                               viewer->Centre.y - forward[1] * viewer->Distance,
                               viewer->Centre.z - forward[2] * viewer->Distance};
  camera->Node.Local.RotateTranslate(angles, position, dvMatrixSet);
  camera->SetNear(viewer->Distance * 0.01f);
  camera->SetFar(viewer->Distance + viewer->Radius * 4.0f);
  camera->UpdateView();
  camera->UpdateFrustum();
}

// The whole bounding sphere fits the vertical field of view, seen from the
// front: from +Z, where a glTF model faces (the engine's world is right-handed
// like glTF's: its projections mirror X).
void FrameModel(Viewer* viewer) {
  const dvCVector3& low = viewer->Model->BoundsMin;
  const dvCVector3& high = viewer->Model->BoundsMax;
  viewer->Centre.Set((low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f, (low.z + high.z) * 0.5f);
  dvCVector3 half = {(high.x - low.x) * 0.5f, (high.y - low.y) * 0.5f, (high.z - low.z) * 0.5f};
  viewer->Radius = std::sqrt(half.LengthSquared());
  if (!(viewer->Radius > 1e-6f) || !std::isfinite(viewer->Radius)) viewer->Radius = 1.0f;
  viewer->Yaw = 180.0f;
  viewer->Pitch = 0.0f;
  viewer->Distance = viewer->Radius / std::sin(kFov * 0.5f * 3.14159265f / 180.0f) * 1.1f;
  PlaceCamera(viewer);
}

void CountModel(Viewer* viewer) {
  viewer->NumVertices = viewer->NumTriangles = 0;
  for (uint32_t m = 0; m < viewer->Model->NumMeshes; ++m) {
    const dvCMesh& mesh = viewer->Model->Meshes[m];
    D3DVERTEXBUFFER_DESC buffer;
    if (mesh.VertexBuffer && SUCCEEDED(mesh.VertexBuffer->GetDesc(&buffer)))
      viewer->NumVertices += buffer.Size / (uint32_t)sizeof(dvCModelVertex);
    for (uint32_t r = 0; mesh.Ranges && r < mesh.NumMaterials; ++r)
      if (mesh.Ranges[r].Kind == dvDrawTriangles) viewer->NumTriangles += mesh.Ranges[r].NumTriangles;
  }
}

// Loads before it lets go of the old model, so that a failed load keeps it
// (and its instance). The instance goes before the model it poses.
bool ShowModel(Viewer* viewer, const char* fileName) {
  dvCModelManager* models = viewer->Core->ModelManager;
  dvCModel* model = models->Load(fileName);
  if (!model) return false;
  viewer->Instance.Shutdown();
  if (model != viewer->Model) {
    if (viewer->Model) models->Destroy(&viewer->Model);
    viewer->Model = model;
  }
  snprintf(viewer->FileName, sizeof(viewer->FileName), "%s", fileName);
  CountModel(viewer);
  FrameModel(viewer);
  // A model with clips plays clip 0 through an instance (which reads the
  // file again for what posing needs); one without is drawn as loaded.
  if (model->NumClips && viewer->Instance.Init(model)) viewer->Instance.Play(0, true);
  viewer->SkipAdvance = true;
  return true;
}

void UpdateCamera(Viewer* viewer) {
  const dvCPluginInput* input = viewer->Input;
  bool moved = false;
  if (input->MouseButtons[kLeftButton].Down && (input->MouseDeltaX || input->MouseDeltaY)) {
    // The model turns with the mouse: the camera goes the other way round it.
    viewer->Yaw -= (float)input->MouseDeltaX * 0.4f;
    viewer->Pitch = Clamp(viewer->Pitch + (float)input->MouseDeltaY * 0.4f, -89.0f, 89.0f);
    moved = true;
  }
  if (input->MouseWheelDelta) {  // one notch: 10 % nearer or farther
    const float distance = viewer->Distance * std::pow(0.9f, (float)input->MouseWheelDelta);
    viewer->Distance = Clamp(distance, viewer->Radius * 0.05f, viewer->Radius * 100.0f);
    moved = true;
  }
  if (moved) PlaceCamera(viewer);
}

// ---- animation ----------------------------------------------------------------------

// A clip's block, or null for -1, a clip the model lacks, or one whose record is gone.
const dvAnimationClip* ClipData(const dvCModel* model, int32_t clip) {
  if (!model || clip < 0 || uint32_t(clip) >= model->NumClips || !model->Clips[clip]) return nullptr;
  return static_cast<const dvAnimationClip*>(model->Clips[clip]->Data);
}

// "Clip 0: Walk  1.25 / 2.00 s", the speed when it is not 1 and "(paused)";
// "Rest pose" when no clip plays. Empty without an instance or without clips.
void DescribePlayback(const Viewer* viewer, char* text, size_t size) {
  const dvCModelInstance& instance = viewer->Instance;
  text[0] = 0;
  if (!instance.Model || !instance.Model->NumClips) return;
  const dvAnimationClip* clip = ClipData(instance.Model, instance.Clip);
  int length = clip ? snprintf(text, size, "Clip %d: %.63s  %.2f / %.2f s", (int)instance.Clip,
                               clip->Name[0] ? clip->Name : "(no name)", double(instance.Time), double(clip->End))
                    : snprintf(text, size, "Rest pose");
  if (length > 0 && size_t(length) < size && instance.Speed != 1.0f)
    length += snprintf(text + length, size - size_t(length), "  speed %g", double(instance.Speed));
  if (length > 0 && size_t(length) < size && instance.Paused)
    snprintf(text + length, size - size_t(length), "  (paused)");
}

// Space: the clip stops where it is, or goes on from there.
void TogglePause(Viewer* viewer) {
  dvCModelInstance* instance = &viewer->Instance;
  if (instance->Model && instance->Model->NumClips) instance->Paused = !instance->Paused;
}

// PageUp (-1) / PageDown (+1): the previous or next clip, round the list;
// from the rest pose PageDown starts the first and PageUp the last.
void StepClip(Viewer* viewer, int32_t step) {
  dvCModelInstance* instance = &viewer->Instance;
  const int32_t count = instance->Model ? int32_t(instance->Model->NumClips) : 0;
  if (count == 0) return;
  const int32_t clip = instance->Clip < 0 ? (step > 0 ? 0 : count - 1) : (instance->Clip + step + count) % count;
  instance->Play(clip, true);
}

// Once a frame, after the keys: the clip moves on by the frame's time.
void UpdateAnimation(Viewer* viewer) {
  const dvCPluginInput* input = viewer->Input;
  if (input->Keys[kKeySpace].Pressed) TogglePause(viewer);
  if (input->Keys[kKeyPageUp].Pressed) StepClip(viewer, -1);
  if (input->Keys[kKeyPageDown].Pressed) StepClip(viewer, 1);
  if (!viewer->SkipAdvance) viewer->Instance.Advance(float(viewer->Timer->FrameTime));
  viewer->SkipAdvance = false;
}

// ---- console ----------------------------------------------------------------------

// The engine writes why a load failed to dvError.txt; the console shows that line.
void PrintLastLoadError(dvCPluginConsole* console, const char* fileName) {
  char line[512], last[512] = "";
  if (FILE* file = fopen("dvError.txt", "r")) {
    while (fgets(line, sizeof(line), file))
      if (const char* text = strstr(line, "Failed to load model: "))
        snprintf(last, sizeof(last), "%s", text);
    fclose(file);
  }
  if (!last[0]) snprintf(last, sizeof(last), "Failed to load model: %s\n", fileName);
  console->Print("%s", last);
}

// "load FILE": the argument arrives as the command's value.
bool OnLoadCommand(dvCConsoleCommand* command) {
  Viewer* viewer = &g_viewer;
  if (!command->Value[0]) {
    viewer->Console->Print("load FILE: shows the .gltf, .glb or .x model FILE\n");
    return false;
  }
  char fileName[sizeof(command->Value)];
  snprintf(fileName, sizeof(fileName), "%s", command->Value);
  const bool loaded = ShowModel(viewer, fileName);
  if (loaded)
    viewer->Console->Print("Showing %s\n", fileName);
  else
    PrintLastLoadError(viewer->Console, fileName);
  // "load" alone then names the model on the screen, not the one that failed.
  viewer->Console->SetCommandValue(command, "%s", viewer->FileName);
  return loaded;
}

// The argument of "clip", "time" or "speed" without its leading spaces; ""
// when the command was typed alone.
const char* Argument(const dvCConsoleCommand* command) {
  const char* text = command->Value;
  while (*text == ' ') ++text;
  return text;
}

// The whole text is a decimal integer (spaces after it allowed).
bool ReadInteger(const char* text, long* value) {
  char* end = nullptr;
  errno = 0;
  *value = strtol(text, &end, 10);
  if (end == text || errno == ERANGE) return false;
  while (*end == ' ') ++end;
  return *end == 0;
}

// The whole text is a number that is finite as a float (not "nan", "inf" or 1e39).
bool ReadFinite(const char* text, float* value) {
  char* end = nullptr;
  *value = float(strtod(text, &end));
  if (end == text || !std::isfinite(*value)) return false;
  while (*end == ' ') ++end;
  return *end == 0;
}

// The instance the playing commands work on; null after a line saying why
// there is none.
dvCModelInstance* CommandInstance(Viewer* viewer, const char* name) {
  if (viewer->Instance.Model) return &viewer->Instance;
  viewer->Console->Print("%s: %s has no clips to play: it is drawn as loaded\n", name, viewer->FileName);
  return nullptr;
}

// The playing commands keep no value: a value would be printed by a bare
// "clip" instead of the callback running (dvCConsoleCore::Execute), and the
// time changes every frame anyway.
bool ForgetValue(dvCConsoleCommand* command, bool result) {
  g_viewer.Console->SetCommandValue(command, "%s", "");
  return result;
}

void PrintPlayback(Viewer* viewer) {
  char text[160];
  DescribePlayback(viewer, text, sizeof(text));
  viewer->Console->Print("%s\n", text[0] ? text : "Rest pose (the model has no clips)");
}

// "clip N": plays clip N looped, -1 the rest pose; alone: what is playing.
bool OnClipCommand(dvCConsoleCommand* command) {
  Viewer* viewer = &g_viewer;
  dvCModelInstance* instance = CommandInstance(viewer, "clip");
  if (!instance) return ForgetValue(command, false);
  const char* text = Argument(command);
  long clip = 0;
  if (text[0]) {
    const long count = long(instance->Model->NumClips);
    if (!ReadInteger(text, &clip) || clip < -1 || clip >= count || !instance->Play(int32_t(clip), true)) {
      if (count)
        viewer->Console->Print("clip %s: no such clip: 0 .. %ld, or -1 for the rest pose\n", text, count - 1);
      else
        viewer->Console->Print("clip %s: no such clip: the model has none, -1 is the rest pose\n", text);
      return ForgetValue(command, false);
    }
  }
  PrintPlayback(viewer);
  return ForgetValue(command, true);
}

// "time SECONDS": the playing clip moved there (clamped to its keys); alone: the time.
bool OnTimeCommand(dvCConsoleCommand* command) {
  Viewer* viewer = &g_viewer;
  dvCModelInstance* instance = CommandInstance(viewer, "time");
  if (!instance) return ForgetValue(command, false);
  const char* text = Argument(command);
  const dvAnimationClip* clip = ClipData(instance->Model, instance->Clip);
  float seconds = 0;
  if (!clip) {
    viewer->Console->Print("time%s%s: no clip is playing (the rest pose)\n", text[0] ? " " : "", text);
    return ForgetValue(command, false);
  }
  if (text[0] && !ReadFinite(text, &seconds)) {
    viewer->Console->Print("time %s: not a number of seconds\n", text);
    return ForgetValue(command, false);
  }
  if (text[0]) instance->SetTime(seconds);
  viewer->Console->Print("Time %.3f s of clip %d (%.3f .. %.3f s)\n", double(instance->Time), (int)instance->Clip,
                         double(clip->Start), double(clip->End));
  return ForgetValue(command, true);
}

// "speed X": how fast the clip plays (1: real time, 0: held, negative:
// backwards); alone: the speed.
bool OnSpeedCommand(dvCConsoleCommand* command) {
  Viewer* viewer = &g_viewer;
  dvCModelInstance* instance = CommandInstance(viewer, "speed");
  if (!instance) return ForgetValue(command, false);
  const char* text = Argument(command);
  float speed = 0;
  if (text[0] && !ReadFinite(text, &speed)) {
    viewer->Console->Print("speed %s: not a finite number\n", text);
    return ForgetValue(command, false);
  }
  if (text[0]) instance->Speed = speed;
  viewer->Console->Print("Speed %g\n", double(instance->Speed));
  return ForgetValue(command, true);
}

bool OnQuitCommand(dvCConsoleCommand*) {
  g_viewer.Core->Quit = 1;
  return true;
}

// ---- frame ------------------------------------------------------------------------

// The file, what it draws, its size and the frame time; with clips, the one
// playing and its time.
void DrawInfo(Viewer* viewer) {
  const dvCModel* model = viewer->Model;
  const dvCVector3 size = {model->BoundsMax.x - model->BoundsMin.x,
                           model->BoundsMax.y - model->BoundsMin.y,
                           model->BoundsMax.z - model->BoundsMin.z};
  char playback[160];
  DescribePlayback(viewer, playback, sizeof(playback));
  char text[MAX_PATH + 400];
  snprintf(text, sizeof(text),
           "%s\n%u meshes, %u vertices, %u triangles, %u bones, size %g x %g x %g\n"
           "%.1f ms per frame%s%s",
           viewer->FileName, model->NumMeshes, viewer->NumVertices, viewer->NumTriangles,
           model->NumBones, size.x, size.y, size.z, viewer->Timer->FrameTime * 1000.0,
           playback[0] ? "\n" : "", playback);
  viewer->Font->RenderText(text, 8.0f, 8.0f, 0.0f, 0.0f, false, 0xFFFFFFFF);
}

// The 3D pass: the model, posed or as loaded, at the origin.
bool DrawModel(void* user, dvCCamera*) {
  Viewer* viewer = static_cast<Viewer*>(user);
  dvCMatrix world;
  world.Identity();
  if (viewer->Instance.Model)
    viewer->Instance.Draw(world);
  else
    viewer->Core->ModelManager->Draw(viewer->Model, world);
  return true;
}

// The 2D pass over it: the lines about the model; the console comes over them.
bool DrawText2D(void* user, dvCCamera*) {
  DrawInfo(static_cast<Viewer*>(user));
  return true;
}

// Once a frame, after input, the message pump, the timer and the console.
bool Update(void* user, double) {
  Viewer* viewer = static_cast<Viewer*>(user);
  UpdateCamera(viewer);
  UpdateAnimation(viewer);
  return true;
}

// The engine's frame loop: Escape quits, F1 switches between the window and
// full screen, F11 saves a screenshot; a lost device (and F1's change) is
// reset for the console and the fonts, and both cameras move to the new
// back buffer.
void Run(Viewer* viewer) {
  dvCFrameLoop* loop = &viewer->Loop;
  loop->Clear();
  loop->Window = viewer->Window;
  loop->Input = viewer->Input;
  loop->Timer = viewer->Timer;
  loop->Console = viewer->Console;
  loop->Fonts = viewer->Fonts;
  loop->Camera3D = viewer->Camera3D;
  loop->Camera2D = viewer->Camera2D;
  loop->FullScreenKey = kKeyF1;
  loop->ScreenshotKey = kKeyF11;
  snprintf(loop->ScreenshotPrefix, sizeof(loop->ScreenshotPrefix), "ModelViewer");
  loop->User = viewer;
  loop->Update = Update;
  loop->Draw3D = DrawModel;
  loop->Draw2D = DrawText2D;
  loop->Run();
}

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

bool OpenWindow(Viewer* viewer) {
  dvCCore* core = viewer->Core;
  viewer->Window = dvNewCleared<dvCPluginWindow>();
  viewer->Window->Init();
  core->WindowHandle = viewer->Window->Create();
  // No multisampling: one sample per pixel (D3DMULTISAMPLE_4_SAMPLES would ask for four).
  if (!core->WindowHandle || !core->D3D->CreateDevice(D3DMULTISAMPLE_NONE, 0, false)) {
    DV_ERROR("OpenWindow", "Failed to create the window or the Direct3D device (%ux%u)\n",
             (unsigned)core->Width, (unsigned)core->Height);
    return false;
  }
  viewer->Console = dvNewCleared<dvCPluginConsole>();
  viewer->Console->Init(16, false);
  viewer->Fonts = dvNewCleared<dvCPluginFontManager>();
  viewer->Fonts->Init(4);
  viewer->Input = dvNewCleared<dvCPluginInput>();
  viewer->Input->Init();
  viewer->Input->MouseLocked = 0;  // a free cursor: the viewer orbits only while dragging
  viewer->Timer = dvNewCleared<dvCPluginTimer>();
  viewer->Timer->Init(true);
  // window -> console (keeps the keys while open) -> input -> DefWindowProcA
  viewer->Window->MessageHook = viewer->Console->GetWindowProc();
  viewer->Console->SetNextWindowProc(viewer->Input->GetWindowProc());
  core->SetCursorVisible(1);

  const float width = core->Width, height = core->Height;
  dvCCameraManager* cameras = core->CameraManager;
  viewer->Camera3D = cameras->Create("3D Camera", 0, 0, core->Width, core->Height, kFov,
                                     width / height, 0.1f, 1000.0f, dvProjectionPerspective);
  viewer->Camera2D = cameras->Create("2D Camera", 0, 0, core->Width, core->Height, 0.0f, 0.0f,
                                     -1.0f, 1.0f, dvProjectionScreen);
  if (!viewer->Camera3D || !viewer->Camera2D) return false;
  viewer->Camera3D->ClearColour = kClearColour;
  viewer->Font = viewer->Fonts->Create("info", "Arial", 10, 400);
  viewer->Console->CreateCommand("load", "", false, OnLoadCommand);
  viewer->Console->CreateCommand("clip", "", false, OnClipCommand);
  viewer->Console->CreateCommand("time", "", false, OnTimeCommand);
  viewer->Console->CreateCommand("speed", "", false, OnSpeedCommand);
  viewer->Console->CreateCommand("exit", "", true, OnQuitCommand);
  viewer->Console->CreateCommand("quit", "", true, OnQuitCommand);
  return viewer->Font != nullptr;
}

// Undoes OpenWindow and OpenCore in reverse; safe after a failure at any step.
void Close(Viewer* viewer) {
  dvCCore* core = viewer->Core;
  viewer->Instance.Shutdown();
  if (viewer->Model) core->ModelManager->Destroy(&viewer->Model);
  if (viewer->Font) viewer->Fonts->Destroy(&viewer->Font);
  if (viewer->Camera2D) core->CameraManager->Destroy(&viewer->Camera2D);
  if (viewer->Camera3D) core->CameraManager->Destroy(&viewer->Camera3D);
  if (viewer->Console) viewer->Console->SetNextWindowProc(DefWindowProcA);
  if (viewer->Window) viewer->Window->MessageHook = DefWindowProcA;
  dvShutdownAndRelease(viewer->Timer);
  dvShutdownAndRelease(viewer->Input);
  dvShutdownAndRelease(viewer->Fonts);
  dvShutdownAndRelease(viewer->Console);
  if (core && core->D3D) core->D3D->ReleaseDevice();
  if (viewer->Window) {
    viewer->Window->Destroy();
    dvShutdownAndRelease(viewer->Window);
  }
  dvShutdownAndRelease(viewer->Core);
}

// --pose: the model loaded as --info does, posed on the processor and
// written as text, in the file's own coordinates.
bool WritePose(dvCModelManager* models, dvCModel* model, int clip, float seconds, const char* out) {
  const uint32_t count = models->Pose(model, clip, seconds, nullptr, 0);
  if (count == 0) {
    DV_ERROR("WritePose", "Failed to pose %s: no clip %d or nothing to pose\n", model->Name, clip);
    return false;
  }
  float* positions = static_cast<float*>(malloc(size_t(count) * 3 * sizeof(float)));
  FILE* file = positions ? fopen(out, "w") : nullptr;
  bool ok = file != nullptr;
  if (ok) {
    models->Pose(model, clip, seconds, positions, count);
    for (uint32_t v = 0; v < count && ok; ++v)
      ok = fprintf(file, "%.9g %.9g %.9g\n", positions[3 * v], positions[3 * v + 1], positions[3 * v + 2]) > 0;
    ok = fclose(file) == 0 && ok;
  }
  free(positions);
  if (!ok) DV_ERROR("WritePose", "Failed to write the pose to %s\n", out);
  return ok;
}

// --info, --pose and --shot: a window that is never shown carries the device
// the model is made on. False after an error line.
bool OpenHidden(Viewer* viewer) {
  if (!OpenCore(viewer, 64, 64)) return false;
  dvCCore* core = viewer->Core;
  core->WindowHandle = CreateWindowExA(0, "STATIC", kCaption, WS_POPUP, 0, 0, 64, 64, nullptr,
                                       nullptr, nullptr, nullptr);
  // Its pictures are drawn into targets of their own, one sample per pixel.
  if (core->WindowHandle && core->D3D->CreateDevice(D3DMULTISAMPLE_NONE, 0, false)) return true;
  DV_ERROR("OpenHidden", "Failed to create a hidden window's Direct3D device\n");
  return false;
}

// Undoes OpenHidden; safe after a failure at any step.
void CloseHidden(Viewer* viewer) {
  dvCCore* core = viewer->Core;
  if (core && core->D3D) core->D3D->ReleaseDevice();
  if (core && core->WindowHandle) DestroyWindow(core->WindowHandle);
  if (core) core->WindowHandle = nullptr;
  dvShutdownAndRelease(viewer->Core);
}

// --info and --pose. poseOut null: --info.
int PrintInfo(const char* fileName, const char* poseOut = nullptr, int clip = -1, float seconds = 0) {
  Viewer* viewer = &g_viewer;
  int result = 1;
  if (OpenHidden(viewer)) {
    dvCCore* core = viewer->Core;
    core->ModelManager->PoseStaticFiles = poseOut != nullptr;  // a static file is posed too: read once
    dvCModel* model = core->ModelManager->Load(fileName);
    if (model) {
      for (uint32_t c = 0; c < model->NumClips; ++c) {
        const dvAnimationClip* clip = static_cast<const dvAnimationClip*>(model->Clips[c]->Data);
        DV_LOG("PrintInfo", " Animation %u: %s (%u channels, %.3f s)\n", c, clip->Name, clip->NumChannels,
               double(clip->End));
      }
      result = !poseOut || WritePose(core->ModelManager, model, clip, seconds, poseOut) ? 0 : 1;
      core->ModelManager->Destroy(&model);
    }
  }
  CloseHidden(viewer);
  return result;
}

// ---- picture (--shot) ---------------------------------------------------------------
//
// One frame of the model alone (no text, no multisampling) on kShotBackground,
// drawn into an off-screen target of the asked size, read back and written as
// PNG. The camera is given in the file's own coordinates: glTF's are the
// engine's world as they are; a .x file's are left-handed and the engine
// mirrors them in Z when it loads, so its camera is mirrored the same way.

const uint32_t kShotBackground = 0xFFFF00FF;  // magenta, opaque: docs/models.md names it
const unsigned kShotMaxSize = 8192;            // pixels, either side
const unsigned kShotMaxCount = 64;             // pictures in one run

// What --shot was asked for.
struct ShotRequest {
  const char* FileName;
  const char* Out;          // the PNG written
  unsigned Width, Height;   // pixels; 512 x 512 unless --size
  bool HasCamera;           // else framed as the window frames the model
  dvCVector3 Eye, Target;   // the file's own coordinates
  float Fov;                // vertical, degrees
  int32_t Clip;             // -1: the rest pose
  float Seconds;            // on the clip's time line
  bool Unlit;               // base colour only, no light (--unlit)
  bool FileLights;          // the file's lights alone: no viewer light, no ambient (--file-lights)
};

// "EX,EY,EZ,TX,TY,TZ,FOVY": seven finite numbers, nothing else.
bool ReadCamera(const char* text, ShotRequest* shot) {
  float values[7];
  for (int i = 0; i < 7; ++i) {
    char* end = nullptr;
    values[i] = float(strtod(text, &end));
    if (end == text || !std::isfinite(values[i]) || *end != (i < 6 ? ',' : 0)) return false;
    text = end + (i < 6 ? 1 : 0);
  }
  shot->Eye.Set(values[0], values[1], values[2]);
  shot->Target.Set(values[3], values[4], values[5]);
  shot->Fov = values[6];
  const dvCVector3 look = {values[3] - values[0], values[4] - values[1], values[5] - values[2]};
  const float sideways = look.x * look.x + look.z * look.z;
  // Up is +Y: a camera looking straight up or down has no way to hold it.
  return shot->Fov > 0.0f && shot->Fov < 180.0f && sideways > 1e-12f * look.LengthSquared() &&
         look.LengthSquared() > 0.0f;
}

// argv after "--shot": FILE OUT [--size WxH] [--camera ...] [--clip N [--time S]] [--unlit] [--file-lights].
// False after an error line.
bool ReadShotRequest(int count, char** args, ShotRequest* shot) {
  memset(shot, 0, sizeof(*shot));
  shot->Width = shot->Height = 512;
  shot->Fov = kFov;
  shot->Clip = -1;
  if (count < 2) {
    DV_ERROR("ReadShotRequest", "--shot FILE OUT.png [--size WxH] [--camera EX,EY,EZ,TX,TY,TZ,FOVY] "
                                "[--clip N --time SECONDS] [--unlit] [--file-lights]\n");
    return false;
  }
  shot->FileName = args[0];
  shot->Out = args[1];
  bool hasTime = false;
  for (int i = 2; i < count; i += 2) {
    const char* option = args[i];
    if (strcmp(option, "--unlit") == 0 || strcmp(option, "--file-lights") == 0) {  // the options without a value
      (option[2] == 'u' ? shot->Unlit : shot->FileLights) = true;
      --i;
      continue;
    }
    const char* value = i + 1 < count ? args[i + 1] : nullptr;
    long clip = 0;
    char extra = 0;
    bool ok = value != nullptr;
    if (ok && strcmp(option, "--size") == 0)
      ok = sscanf(value, "%ux%u%c", &shot->Width, &shot->Height, &extra) == 2 && shot->Width >= 1 &&
           shot->Height >= 1 && shot->Width <= kShotMaxSize && shot->Height <= kShotMaxSize;
    else if (ok && strcmp(option, "--camera") == 0)
      ok = shot->HasCamera = ReadCamera(value, shot);
    else if (ok && strcmp(option, "--clip") == 0)
      ok = ReadInteger(value, &clip) && clip >= -1 && clip <= 0x7FFFFFFF;
    else if (ok && strcmp(option, "--time") == 0)
      ok = hasTime = ReadFinite(value, &shot->Seconds);
    else
      ok = false;
    if (ok && strcmp(option, "--clip") == 0) shot->Clip = int32_t(clip);
    if (!ok) {
      DV_ERROR("ReadShotRequest", "--shot: %s %s is not understood (--size WxH, 1 .. %u; --camera "
               "EX,EY,EZ,TX,TY,TZ,FOVY, FOVY in (0, 180), not looking along Y; --clip N; --time SECONDS; --unlit; "
               "--file-lights)\n",
               option, value ? value : "(no value)", kShotMaxSize);
      return false;
    }
  }
  if (hasTime && shot->Clip < 0) {
    DV_ERROR("ReadShotRequest", "--shot: --time needs --clip N (N >= 0)\n");
    return false;
  }
  return true;
}

dvCVector3 Cross(const dvCVector3& a, const dvCVector3& b) {
  const dvCVector3 c = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  return c;
}

// The camera at eye looking at target, +Y up, in the engine's world. Its
// local +Z looks forward and its +X is up x forward: the projections mirror
// X, so that axis shows on the left, as a right-handed view has it. Near and
// far hold the model's bounding sphere, four times over, to leave room for a
// pose that reaches out of the rest bounds.
void AimCamera(Viewer* viewer, const dvCVector3& eye, const dvCVector3& target) {
  dvCVector3 forward = {target.x - eye.x, target.y - eye.y, target.z - eye.z};
  forward.Normalize();
  const dvCVector3 up = {0.0f, 1.0f, 0.0f};
  dvCVector3 side = Cross(up, forward);
  side.Normalize();
  const dvCVector3 lift = Cross(forward, side);
  float* m = viewer->Camera3D->Node.Local.m;
  const dvCVector3* rows[4] = {&side, &lift, &forward, &eye};
  for (int r = 0; r < 4; ++r) {
    m[4 * r] = rows[r]->x;
    m[4 * r + 1] = rows[r]->y;
    m[4 * r + 2] = rows[r]->z;
    m[4 * r + 3] = r == 3 ? 1.0f : 0.0f;
  }
  const dvCVector3 toCentre = {viewer->Centre.x - eye.x, viewer->Centre.y - eye.y, viewer->Centre.z - eye.z};
  const float reach = std::sqrt(toCentre.LengthSquared()) + viewer->Radius * 4.0f;
  dvCCamera* camera = viewer->Camera3D;
  camera->SetFar(reach);
  camera->SetNear(std::max(reach * 1e-4f, reach - viewer->Radius * 8.0f));
  camera->UpdateView();
  camera->UpdateFrustum();
}

// Direct3D 9 covers pixel (i, j) when (i, j) is inside a triangle, not its
// centre (i + 0.5, j + 0.5): the picture would lie half a pixel right of and
// below where a camera puts it. The projection moves it back, so that a
// pixel is drawn when its centre is covered.
void CentrePixels(dvCCamera* camera, unsigned width, unsigned height) {
  float* m = camera->Perspective.m;
  const float dx = -1.0f / float(width), dy = 1.0f / float(height);  // half a pixel, in clip space
  for (int r = 0; r < 4; ++r) {
    m[4 * r] += dx * m[4 * r + 3];
    m[4 * r + 1] += dy * m[4 * r + 3];
  }
}

// The model, posed when a clip is asked for, drawn once into target and depth.
bool DrawShot(Viewer* viewer, const ShotRequest& shot, IDirect3DSurface9* target, IDirect3DSurface9* depth) {
  dvCCore* core = viewer->Core;
  if (shot.Clip >= 0) {
    if (!viewer->Instance.Init(viewer->Model)) return false;
    if (!viewer->Instance.Play(shot.Clip, false)) {
      DV_ERROR("DrawShot", "Failed to pose %s: no clip %d\n", viewer->FileName, (int)shot.Clip);
      return false;
    }
    viewer->Instance.SetTime(shot.Seconds);
  }
  dvCCamera* camera = viewer->Camera3D;
  camera->RenderTargets[0] = target;
  camera->DepthStencil = depth;
  CentrePixels(camera, shot.Width, shot.Height);
  core->CameraManager->CurrentCamera = camera;
  if (!camera->Begin(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER)) {
    DV_ERROR("DrawShot", "Failed to begin the picture's scene\n");
    return false;
  }
  dvCMatrix world;
  world.Identity();
  core->ModelManager->Unlit = shot.Unlit;
  const dvCModelLight viewerLight = core->ModelManager->Light;
  if (shot.FileLights)  // the file's lights (made by Load in the light manager) alone
    for (int c = 0; c < 3; ++c) core->ModelManager->Light.Colour[c] = core->ModelManager->Light.Ambient[c] = 0.0f;
  if (viewer->Instance.Model)
    viewer->Instance.Draw(world);
  else
    core->ModelManager->Draw(viewer->Model, world);
  core->ModelManager->Unlit = false;
  core->ModelManager->Light = viewerLight;
  camera->End();
  return true;
}

// Draws into surfaces of its own, then reads the target back and saves it.
bool SaveShot(Viewer* viewer, const ShotRequest& shot) {
  dvCD3D* d3d = viewer->Core->D3D;
  IDirect3DDevice9* device = d3d->Device;
  IDirect3DSurface9 *target = nullptr, *depth = nullptr, *copy = nullptr;
  bool ok = SUCCEEDED(device->CreateRenderTarget(shot.Width, shot.Height, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE,
                                                 0, FALSE, &target, nullptr)) &&
            SUCCEEDED(device->CreateDepthStencilSurface(shot.Width, shot.Height, D3DFMT_D24S8,
                                                        D3DMULTISAMPLE_NONE, 0, TRUE, &depth, nullptr)) &&
            SUCCEEDED(device->CreateOffscreenPlainSurface(shot.Width, shot.Height, D3DFMT_X8R8G8B8,
                                                          D3DPOOL_SYSTEMMEM, &copy, nullptr));
  if (!ok) DV_ERROR("SaveShot", "Failed to create the %ux%u picture's surfaces\n", shot.Width, shot.Height);
  ok = ok && DrawShot(viewer, shot, target, depth);
  // The device lets go of the picture's surfaces before they are released.
  device->SetRenderTarget(0, d3d->BackBuffer);
  device->SetDepthStencilSurface(d3d->DepthStencil);
  if (ok && FAILED(device->GetRenderTargetData(target, copy))) {
    DV_ERROR("SaveShot", "Failed to read the picture back\n");
    ok = false;
  }
  if (ok && FAILED(D3DXSaveSurfaceToFileA(shot.Out, D3DXIFF_PNG, copy, nullptr, nullptr))) {
    DV_ERROR("SaveShot", "Failed to write the picture to %s\n", shot.Out);
    ok = false;
  }
  for (IDirect3DSurface9* surface : {copy, depth, target})
    if (surface) surface->Release();
  return ok;
}

// One picture on the device OpenHidden made; everything it made is gone
// again afterwards. False after an error line.
bool TakeShot(Viewer* viewer, const ShotRequest& shot) {
  dvCCore* core = viewer->Core;
  viewer->Camera3D = core->CameraManager->Create("Picture", 0, 0, shot.Width, shot.Height, shot.Fov,
                                                 float(shot.Width) / float(shot.Height), 0.1f, 1000.0f,
                                                 dvProjectionPerspective);
  viewer->Model = viewer->Camera3D ? core->ModelManager->Load(shot.FileName) : nullptr;
  bool ok = viewer->Model != nullptr;
  if (ok) {
    viewer->Camera3D->ClearColour = kShotBackground;
    snprintf(viewer->FileName, sizeof(viewer->FileName), "%s", shot.FileName);
    FrameModel(viewer);  // the centre and radius; the camera too when none is given
    const size_t length = strlen(shot.FileName);
    const bool leftHanded = length >= 2 && _stricmp(shot.FileName + length - 2, ".x") == 0;
    const float mirror = leftHanded ? -1.0f : 1.0f;
    const dvCVector3 eye = {shot.Eye.x, shot.Eye.y, shot.Eye.z * mirror};
    const dvCVector3 target = {shot.Target.x, shot.Target.y, shot.Target.z * mirror};
    if (shot.HasCamera) AimCamera(viewer, eye, target);
    ok = SaveShot(viewer, shot);
  }
  viewer->Instance.Shutdown();
  if (viewer->Model) core->ModelManager->Destroy(&viewer->Model);
  if (viewer->Camera3D) core->CameraManager->Destroy(&viewer->Camera3D);
  return ok;
}

// --shot, once or repeated ("--shot A a.png ... --shot B b.png ..."): every
// picture's arguments are read before the engine starts, then each picture
// is drawn on the one device in turn; the engine's start (its splash
// included) takes seconds, a picture milliseconds. A picture that fails
// leaves its error line and the others are still drawn. Exit code 0, or 1
// when any argument or picture failed.
int TakeShots(int count, char** args) {
  ShotRequest shots[kShotMaxCount];
  unsigned numShots = 0;
  int first = 0, end = 0;
  do {  // args[first, end) are one picture's, up to the next "--shot"
    end = first;
    while (end < count && strcmp(args[end], "--shot") != 0) ++end;
    if (numShots == kShotMaxCount) {
      DV_ERROR("TakeShots", "--shot: more than %u pictures in one run\n", kShotMaxCount);
      return 1;
    }
    if (!ReadShotRequest(end - first, args + first, &shots[numShots++])) return 1;
    first = end + 1;
  } while (end < count);
  Viewer* viewer = &g_viewer;
  const bool opened = OpenHidden(viewer);
  bool ok = opened;
  for (unsigned s = 0; opened && s < numShots; ++s) ok = TakeShot(viewer, shots[s]) && ok;
  CloseHidden(viewer);
  return ok ? 0 : 1;
}

int Usage() {
  MessageBoxA(nullptr,
              "ModelViewer [--size WIDTHxHEIGHT] FILE\nModelViewer --info FILE\n"
              "ModelViewer --pose FILE CLIP SECONDS OUT\n"
              "ModelViewer --shot FILE OUT.png [--size WxH] [--camera EX,EY,EZ,TX,TY,TZ,FOVY]\n"
              "                    [--clip N --time SECONDS] [--unlit] [--file-lights] [--shot FILE OUT.png ...]\n\n"
              "FILE: a .gltf, .glb or .x model\n\n"
              "Mouse: drag to orbit, wheel to zoom. F1: full screen, F11: screenshot,\n"
              "Space: pause, PageUp / PageDown: previous / next clip, Escape: quit.\n"
              "Console (`): load FILE, clip N (-1: rest pose), time SECONDS, speed X",
              kCaption, MB_OK | MB_ICONINFORMATION);
  return 2;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  dvInstallCrashTrace();  // a crash leaves its cause in dvError.txt
  unsigned width = 1024, height = 768;
  int next = 1;
  if (__argc == 3 && strcmp(__argv[1], "--info") == 0) return PrintInfo(__argv[2]);
  if (__argc == 6 && strcmp(__argv[1], "--pose") == 0)
    return PrintInfo(__argv[2], __argv[5], atoi(__argv[3]), float(atof(__argv[4])));
  if (__argc >= 2 && strcmp(__argv[1], "--shot") == 0) return TakeShots(__argc - 2, __argv + 2);
  if (__argc == 4 && strcmp(__argv[1], "--size") == 0) {
    if (sscanf(__argv[2], "%ux%u", &width, &height) != 2 || width < 64 || height < 64 ||
        width > 16384 || height > 16384)
      return Usage();
    next = 3;
  }
  if (__argc != next + 1) return Usage();

  Viewer* viewer = &g_viewer;
  int result = 1;
  if (OpenCore(viewer, (uint16_t)width, (uint16_t)height) && OpenWindow(viewer) &&
      ShowModel(viewer, __argv[next])) {
    viewer->Console->SetCommandValue(viewer->Console->GetCommand("load"), "%s", viewer->FileName);
    Run(viewer);
    result = 0;
  }
  Close(viewer);
  return result;
}
