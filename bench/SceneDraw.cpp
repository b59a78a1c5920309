// Scene drawing speed. Usage:
//   SceneDraw [--multisample N] [--baseline-one-by-one] OBJECTS FRAMES ROUNDS MODEL...
// Loads every MODEL (glTF files; bench/scene_draw.sh gives it the 20 of
// tools/model_gen.py scene-set), places OBJECTS objects on a grid in front of
// one camera (object k is of model k mod the number of models, turned by its
// own angle), and draws them in two modes, each FRAMES frames per round, in
// ROUNDS rounds (the first mode changes every round; one warm-up frame per mode
// and round is not counted):
//   engine    the engine's public API as a user draws a scene: for a model
//             with no clip dvCModelManager::Queue of each of its objects; for a
//             model with clips one dvCModelInstance per object, playing clip 0
//             looped from its own start time, every instance's Advance then,
//             model by model, its Queue; then one DrawQueued (every mesh of
//             the frame grouped by effect and texture, the blended far to
//             near); between the camera's Begin and End, then Present
//   baseline  the like-for-like loop: the device calls of one engine frame,
//             recorded with the tests' recording proxy, made again as a flat
//             list on the real device with the replay's own copies of the
//             objects they name (bench/BenchReplay.h), no engine code
// With --baseline-one-by-one the baseline replays the engine's frame as
// drawn with dvCModelManager::DrawOneByOne set (every mesh its own call,
// what the engine did before it drew like meshes together), while the timed
// engine frames draw as the engine does by default; the engine's own frame is
// then also recorded, for its draws and its picture against the baseline's.
// Both modes run on the engine's device (same window, presentation parameters
// and behaviour flags), pump the window's messages the same plain way every
// frame and present without vertical sync. Every engine round starts the
// instances at the same times with a fixed 1/60 s step. The engine's frames
// differ from the recorded one only in the animated values (poses, constants)
// and in where the dynamic buffer's locks fall.
//
// Before timing it records one engine frame (the model manager's device
// objects made again through the proxy first, so that its dynamic buffer's
// locks are recorded with the bytes written) into engine.calls, builds the
// replay from it, records the replay's first frame the same way into
// baseline.calls (bench/scene_draw.sh compares the two files), and keeps both
// frames' pictures as engine.ppm and baseline.ppm.
// Prints one line per figure, "NAME VALUE..." with one value per round in the
// order the rounds ran:
//   MODE_fps      frames per second (wall clock, the device drained at both
//                 ends of the timed frames)
//   MODE_cpu_ms   the process's processor time per frame
// and the draws per frame of each mode's frame as timed (engine_draws,
// baseline_draws), the picture difference of the engine's timed frame from
// the baseline's (timed_picture_difference),
// and once: the models, objects and instances, the device's vertex shader
// version, the share of the engine's picture drawn over the clear colour and
// the share of pixels where the two pictures differ.
#include <windows.h>
#include <d3d9.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "BenchCommon.h"
#include "BenchPictures.h"
#include "BenchScene.h"
#include "BenchReplay.h"
#include "dvAnimationClip.h"
#include "dvCAnimationManager.h"
#include "dvCCamera.h"
#include "dvCCameraManager.h"
#include "dvCCore.h"
#include "dvCD3D.h"
#include "dvCModelInstance.h"
#include "dvCModelManager.h"
#include "dvCRecordingDevice.h"
#include "dvCTextureManager.h"
#include "dvLifecycle.h"

namespace {

const float kStep = 1.0f / 60.0f;          // seconds of animation per frame
const uint32_t kClearColour = 0xFF30404C;  // no lit colour of the scene set comes near it
const float kSpacing = 1.4f;               // grid, model units (the models are about 1 across)
const uint32_t kMaxColumns = 25;

enum Mode { kEngine, kBaseline, kNumModes };
const char* const kModeNames[kNumModes] = {"engine", "baseline"};

// One model and its objects, in the order they are drawn.
struct Group {
  dvCModel* Model;
  std::vector<dvCMatrix> Worlds;             // per object
  std::vector<dvCModelInstance> Instances;   // per object, for a model with clips; else empty
  std::vector<float> StartTimes;             // per instance, on clip 0's time line
};

struct Figures {
  std::vector<double> Fps, CpuMs;
};

struct Bench {
  dvCCore* Core;
  IDirect3DDevice9* Device;  // the real device
  dvCCamera* Camera;
  std::vector<Group> Groups;
  uint32_t Width, Height, Columns, Rows;
  BenchReplay Replay;
  Figures Results[kNumModes];
  std::vector<uint32_t> Pictures[kNumModes];  // the recorded frames, 0x00RRGGBB
  bool BaselineOneByOne;                      // the baseline replays the frame drawn one mesh a call
  std::vector<uint32_t> TimedPicture;         // the engine's frame as timed (BaselineOneByOne)
  size_t EngineDraws, BaselineDraws;          // per frame, as timed
};

size_t CountDraws(const std::vector<dvCRecordedCall>& calls) {
  size_t draws = 0;
  for (const dvCRecordedCall& call : calls)
    draws += call.Name.compare(0, 4, "Draw") == 0 && call.Name != "DrawTextA";
  return draws;
}

void PumpMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

// ---- the scene -------------------------------------------------------------------

bool LoadGroups(Bench* bench, int numModels, char** files) {
  bench->Groups.resize(numModels);
  for (int m = 0; m < numModels; ++m) {
    bench->Groups[m].Model = bench->Core->ModelManager->Load(files[m]);
    if (!bench->Groups[m].Model) {
      fprintf(stderr, "could not load %s (see dvError.txt)\n", files[m]);
      return false;
    }
  }
  return true;
}

// Object k sits in row k / Columns, column k mod Columns, centred on x = 0,
// rows going away along -Z, turned about +Y by its own angle; it belongs to
// model k mod the number of models, so every model is spread over the grid.
bool PlaceObjects(Bench* bench, uint32_t objects) {
  const uint32_t numModels = (uint32_t)bench->Groups.size();
  bench->Columns = objects < kMaxColumns ? objects : kMaxColumns;
  bench->Rows = (objects + bench->Columns - 1) / bench->Columns;
  for (uint32_t k = 0; k < objects; ++k) {
    const dvCVector3 place = {(float(k % bench->Columns) - 0.5f * float(bench->Columns - 1)) * kSpacing, 0.0f,
                              -float(k / bench->Columns) * kSpacing};
    const dvCVector3 angles = {0.0f, float((k * 47) % 360), 0.0f};
    dvCMatrix world;
    world.RotateTranslate(angles, place, dvMatrixSet);
    bench->Groups[k % numModels].Worlds.push_back(world);
  }
  for (Group& group : bench->Groups) {
    const dvCModel* model = group.Model;
    if (model->NumClips == 0) continue;
    const dvAnimationClip* clip =
        model->Clips[0] ? static_cast<const dvAnimationClip*>(model->Clips[0]->Data) : nullptr;
    if (!clip || !(clip->End > clip->Start)) {
      fprintf(stderr, "%s has no clip 0 with keys over a time\n", model->Name);
      return false;
    }
    const size_t count = group.Worlds.size();
    group.Instances.resize(count);
    group.StartTimes.resize(count);
    for (size_t i = 0; i < count; ++i) {
      dvCModelInstance& instance = group.Instances[i];
      instance.Clear();
      if (!instance.Init(group.Model) || !instance.Play(0, true)) {
        fprintf(stderr, "%s, instance %zu: Init or Play failed (see dvError.txt)\n", model->Name, i);
        return false;
      }
      // Spread over the clip, so that no two instances show the same pose.
      group.StartTimes[i] = clip->Start + (clip->End - clip->Start) * float(i) / float(count);
    }
  }
  return true;
}

// Looking down at the middle of the grid from above +Z, 55 degrees below
// the horizon, far enough back that the front row's width fits the view (60
// degrees high, so tan 30 x aspect to the side per unit ahead) with a
// twentieth to spare; the front row is nearer than the middle by half the
// grid's depth times cos 55.
void PlaceCamera(Bench* bench) {
  const float pitch = 55.0f;
  const float halfDepth = 0.5f * float(bench->Rows - 1) * kSpacing;
  const dvCVector3 target = {0.0f, 0.5f, -halfDepth};
  const float halfWidth = 0.5f * float(bench->Columns) * kSpacing;
  const float side = 0.57735f * float(bench->Width) / float(bench->Height);
  const float distance = 1.05f * halfWidth / side + halfDepth * cosf(pitch * 0.0174533f);
  const dvCVector3 angles = {pitch, 180.0f, 0.0f};
  dvCMatrix rotation;
  const dvCVector3 origin = {0.0f, 0.0f, 0.0f};
  rotation.RotateTranslate(angles, origin, dvMatrixSet);
  const float* forward = &rotation.m[8];  // the camera looks along its local +Z
  const dvCVector3 position = {target.x - forward[0] * distance, target.y - forward[1] * distance,
                               target.z - forward[2] * distance};
  dvCCamera* camera = bench->Camera;
  camera->Node.Local.RotateTranslate(angles, position, dvMatrixSet);
  camera->SetNear(1.0f);
  camera->SetFar(distance + float(bench->Rows) * kSpacing + 10.0f);
  camera->UpdateView();
  camera->UpdateFrustum();
  camera->ClearColour = kClearColour;
}

void StartInstances(Bench* bench) {
  for (Group& group : bench->Groups)
    for (size_t i = 0; i < group.Instances.size(); ++i) group.Instances[i].SetTime(group.StartTimes[i]);
}

// ---- the two frames ----------------------------------------------------------------

// The engine's frame up to its Present, through whatever device the core holds.
void EngineFrame(Bench* bench) {
  for (Group& group : bench->Groups)
    for (dvCModelInstance& instance : group.Instances) instance.Advance(kStep);
  if (!bench->Camera->Begin(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER)) return;
  dvCModelManager* models = bench->Core->ModelManager;
  for (const Group& group : bench->Groups) {
    if (group.Instances.empty()) {
      for (const dvCMatrix& world : group.Worlds) models->Queue(group.Model, world);
    } else {
      for (size_t i = 0; i < group.Instances.size(); ++i) group.Instances[i].Queue(group.Worlds[i]);
    }
  }
  models->DrawQueued();
  bench->Camera->End();
}

void Frame(Bench* bench, Mode mode) {
  PumpMessages();
  if (mode == kBaseline) {
    bench->Replay.Run();
    return;
  }
  EngineFrame(bench);
  bench->Core->D3D->Device->Present(nullptr, nullptr, nullptr, nullptr);
}

// Waits until the device has done everything asked of it so far, so that no
// frame's work spills over into the next measurement.
void Drain(IDirect3DDevice9* device) {
  IDirect3DQuery9* query = nullptr;
  if (FAILED(device->CreateQuery(D3DQUERYTYPE_EVENT, &query))) return;
  query->Issue(D3DISSUE_END);
  while (query->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE) {
  }
  query->Release();
}

// ---- recording -------------------------------------------------------------------

bool ReadPicture(Bench* bench, Mode mode) {
  return BenchReadBackBuffer(bench->Device, bench->Core->D3D->BackBuffer, bench->Width, bench->Height,
                             &bench->Pictures[mode]);
}

void ReadBaselinePicture(void* context) { ReadPicture(static_cast<Bench*>(context), kBaseline); }

// One engine frame recorded into engine.calls, and the replay built from it
// while the objects it names are alive. The model manager's device objects
// are made again through the proxy before (its dynamic buffer is then the
// proxy's, whose locks are recorded) and on the real device after.
bool RecordEngine(Bench* bench) {
  dvCD3D* d3d = bench->Core->D3D;
  dvCModelManager* models = bench->Core->ModelManager;
  dvCRecordingDevice* proxy = new dvCRecordingDevice(bench->Device);
  proxy->WrapDynamicBuffers = true;
  d3d->Device = proxy;
  models->OnLostDevice();
  models->OnResetDevice();
  proxy->Calls.clear();
  models->DrawOneByOne = bench->BaselineOneByOne;
  EngineFrame(bench);
  models->DrawOneByOne = false;
  bench->EngineDraws = bench->BaselineDraws = CountDraws(proxy->Calls);
  bool ok = ReadPicture(bench, kEngine);  // on the real device: not recorded
  d3d->Device->Present(nullptr, nullptr, nullptr, nullptr);
  if (!BenchWriteCallList(proxy->Calls, "engine.calls")) {
    fprintf(stderr, "could not write engine.calls\n");
    ok = false;
  }
  ok = ok && bench->Replay.Init(bench->Device, proxy->Calls);
  d3d->Device = bench->Device;
  models->OnLostDevice();
  models->OnResetDevice();
  delete proxy;  // after the model manager let go of the buffer it handed out
  return ok;
}

// The engine's frame as timed, drawn like meshes together, through a proxy
// that only counts: its draws and its picture.
void RecordTimedEngine(Bench* bench) {
  dvCD3D* d3d = bench->Core->D3D;
  dvCRecordingDevice proxy(bench->Device);
  d3d->Device = &proxy;
  StartInstances(bench);
  EngineFrame(bench);
  d3d->Device = bench->Device;
  bench->EngineDraws = CountDraws(proxy.Calls);
  BenchReadBackBuffer(bench->Device, d3d->BackBuffer, bench->Width, bench->Height, &bench->TimedPicture);
  bench->Device->Present(nullptr, nullptr, nullptr, nullptr);
}

// The replay's first frame recorded the same way into baseline.calls.
bool RecordBaseline(Bench* bench) {
  dvCRecordingDevice proxy(bench->Device);
  bench->Replay.BeginRecording(&proxy);
  bench->Replay.Run(ReadBaselinePicture, bench);
  bench->Replay.EndRecording();
  if (!BenchWriteCallList(proxy.Calls, "baseline.calls")) {
    fprintf(stderr, "could not write baseline.calls\n");
    return false;
  }
  return !bench->Pictures[kBaseline].empty();
}

// ---- timing ----------------------------------------------------------------------

// One mode for one round: the instances back at their start times, one
// warm-up frame, then the timed frames.
void RunMode(Bench* bench, Mode mode, uint32_t frames) {
  if (mode == kEngine) StartInstances(bench);
  Frame(bench, mode);
  Drain(bench->Device);
  const double cpuStart = ProcessCpuSeconds();
  const double start = NowSeconds();
  for (uint32_t f = 0; f < frames; ++f) Frame(bench, mode);
  Drain(bench->Device);
  const double seconds = NowSeconds() - start;
  Figures& figures = bench->Results[mode];
  figures.Fps.push_back(frames / seconds);
  figures.CpuMs.push_back((ProcessCpuSeconds() - cpuStart) * 1000.0 / frames);
}

void PrintFigures(const char* mode, const char* what, const std::vector<double>& values) {
  printf("%s_%s", mode, what);
  for (double value : values) printf(" %.6f", value);
  printf("\n");
}

void PrintScene(const Bench* bench) {
  size_t objects = 0, instances = 0, animated = 0;
  for (const Group& group : bench->Groups) {
    objects += group.Worlds.size();
    instances += group.Instances.size();
    animated += group.Model->NumClips > 0;
  }
  printf("models %zu\nanimated_models %zu\nobjects %zu\ninstances %zu\ngrid %ux%u\n", bench->Groups.size(),
         animated, objects, instances, bench->Columns, bench->Rows);
  g_BenchMultiSample.Print();
  const DWORD shader = bench->Core->D3D->Caps.VertexShaderVersion;
  printf("vertex_shader %lu.%lu\n", (unsigned long)D3DSHADER_VERSION_MAJOR(shader),
         (unsigned long)D3DSHADER_VERSION_MINOR(shader));
  printf("engine_coverage %.6f\n", BenchCoverage(bench->Pictures[kEngine], kClearColour));
  printf("picture_difference %.6f\n", BenchDifference(bench->Pictures[kEngine], bench->Pictures[kBaseline], 0));
  printf("engine_draws %zu\nbaseline_draws %zu\n", bench->EngineDraws, bench->BaselineDraws);
  printf("timed_picture_difference %.6f\n",
         bench->BaselineOneByOne ? BenchDifference(bench->TimedPicture, bench->Pictures[kBaseline], 0)
                                 : BenchDifference(bench->Pictures[kEngine], bench->Pictures[kBaseline], 0));
  for (int mode = 0; mode < kNumModes; ++mode) {
    char fileName[64];
    snprintf(fileName, sizeof(fileName), "%s.ppm", kModeNames[mode]);
    if (!BenchWritePpm(fileName, bench->Pictures[mode], bench->Width, bench->Height))
      fprintf(stderr, "could not write %s\n", fileName);
  }
}

bool Run(Bench* bench, uint32_t frames, int rounds) {
  // A few engine frames first: textures, posed meshes and the device's
  // caches all made before anything is recorded.
  for (int i = 0; i < 3; ++i) Frame(bench, kEngine);
  if (!RecordEngine(bench) || !RecordBaseline(bench)) return false;
  if (bench->BaselineOneByOne) RecordTimedEngine(bench);
  PrintScene(bench);
  for (int round = 0; round < rounds; ++round)
    for (int k = 0; k < kNumModes; ++k) RunMode(bench, Mode((k + round) % kNumModes), frames);
  for (int mode = 0; mode < kNumModes; ++mode) {
    PrintFigures(kModeNames[mode], "fps", bench->Results[mode].Fps);
    PrintFigures(kModeNames[mode], "cpu_ms", bench->Results[mode].CpuMs);
  }
  return true;
}

bool OpenDevice(Bench* bench) {
  bench->Camera = BenchOpenScene(bench->Core, "SceneDraw", bench->Width, bench->Height);
  bench->Device = bench->Core->D3D->Device;
  return bench->Camera != nullptr;
}

void CloseDevice(Bench* bench) {
  dvCCore* core = bench->Core;
  bench->Replay.Shutdown();
  for (Group& group : bench->Groups) {
    for (dvCModelInstance& instance : group.Instances) instance.Shutdown();
    if (group.Model) core->ModelManager->Destroy(&group.Model);
  }
  BenchCloseScene(core, &bench->Camera);
}

}  // namespace

int main(int argc, char** argv) {
  if (!g_BenchMultiSample.Read(&argc, &argv)) return 2;
  static Bench bench;
  if (argc > 1 && strcmp(argv[1], "--baseline-one-by-one") == 0) {
    bench.BaselineOneByOne = true;
    argv[1] = argv[0];
    argc--;
    argv++;
  }
  if (argc < 5) {
    fprintf(stderr, "usage: SceneDraw [--multisample N] [--baseline-one-by-one] OBJECTS FRAMES ROUNDS MODEL...\n");
    return 2;
  }
  const long objects = strtol(argv[1], nullptr, 10);
  const long frames = strtol(argv[2], nullptr, 10);
  const int rounds = atoi(argv[3]);
  const int numModels = argc - 4;
  if (objects < numModels || objects > 100000 || frames < 1 || rounds < 1) {
    fprintf(stderr, "OBJECTS at least one per model and at most 100000, FRAMES and ROUNDS at least 1\n");
    return 2;
  }
  bench.Width = 800;
  bench.Height = 600;
  bench.Core = dvNewCleared<dvCCore>();
  bool ok = bench.Core->Init(4, 8, 16, 4, 4, 16, 4) && OpenDevice(&bench) && LoadGroups(&bench, numModels, argv + 4) &&
            PlaceObjects(&bench, (uint32_t)objects);
  if (ok) {
    PlaceCamera(&bench);
    ok = Run(&bench, (uint32_t)frames, rounds);
  }
  if (bench.Core->D3D) CloseDevice(&bench);
  dvShutdownAndRelease(bench.Core);
  return ok ? 0 : 1;
}
