// Animated drawing speed. Usage:
//   Animation MODEL INSTANCES FRAMES ROUNDS [WIDTH HEIGHT]
// Loads MODEL (a skinned glTF file with at least one clip; bench/animation.sh
// gives it the generated character of tools/model_gen.py), makes INSTANCES
// dvCModelInstance of it on a grid in front of one camera, each playing clip
// 0 looped from its own start time, and draws them in three modes, each
// FRAMES frames of a fixed 1/60 s step, in ROUNDS rounds (the first mode
// changes every round; one warm-up frame per mode and round is not counted):
//   device     the model manager's SkinOnProcessor off: per frame every
//              instance's Advance, then every instance's Draw
//   processor  SkinOnProcessor on, the same
//   unskinned  the same meshes drawn INSTANCES times by the model manager's
//              Draw (the rest pose; no Advance)
// Every mode of every round starts the instances at the same times again, so
// the animated modes draw the same frames. The window is WIDTH x HEIGHT
// (800 x 600 unless given), windowed, presented without vertical sync.
// Prints one line per figure, "NAME VALUE..." with one value per round in
// the order the rounds ran:
//   MODE_fps               frames per second (wall clock, the device drained
//                          at both ends of the timed frames)
//   MODE_cpu_ms            the process's processor time per frame (Mesa's
//                          software rasteriser renders in its threads)
//   MODE_eval_us           Advance alone, per instance per frame, microseconds
//   MODE_allocs            heap allocations per frame during the timed frames
// and once: the device's vertex shader version, the share of the first
// frame's pixels each mode covers (a camera that sees nothing would make the
// ratios meaningless; the frames themselves go to MODE.ppm in the working
// directory) and the share of pixels where the two skinning modes' first
// frames differ. bench/animation.sh prints the medians and ratios.
//
// Allocations are counted at the program's own imports of the C runtime's
// malloc, calloc and realloc: the engine is linked into this program, so its
// allocations, operator new's included, all pass there (checked at start).
// What Wine's Direct3D and the driver allocate inside their own libraries is
// not seen.
#include <windows.h>
#include <d3d9.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <vector>

#include "BenchAllocations.h"
#include "BenchCommon.h"
#include "BenchPictures.h"
#include "BenchScene.h"
#include "dvAnimationClip.h"
#include "dvCAnimationManager.h"
#include "dvCCamera.h"
#include "dvCCameraManager.h"
#include "dvCCore.h"
#include "dvCD3D.h"
#include "dvCImportHook.h"
#include "dvCModelInstance.h"
#include "dvCModelManager.h"
#include "dvCTextureManager.h"
#include "dvLifecycle.h"

namespace {

const float kStep = 1.0f / 60.0f;          // seconds of animation per frame
const uint32_t kClearColour = 0xFF30404C;  // no lit base colour of the character comes near it
const float kSpacingX = 2.0f, kSpacingZ = 1.6f;  // grid, model units (the character is 1.9 wide)

// ---- the scene -------------------------------------------------------------------

enum Mode { kDevice, kProcessor, kUnskinned, kNumModes };
const char* const kModeNames[kNumModes] = {"device", "processor", "unskinned"};

struct Figures {
  std::vector<double> Fps, CpuMs, EvalUs, Allocs;
};

struct Bench {
  dvCCore* Core;
  IDirect3DDevice9* Device;
  dvCCamera* Camera;
  dvCModel* Model;
  std::vector<dvCModelInstance> Instances;
  std::vector<dvCMatrix> Worlds;   // per instance
  std::vector<float> StartTimes;   // per instance, on the clip's time line
  uint32_t Width, Height;
  Figures Results[kNumModes];
  std::vector<uint32_t> FirstFrames[kNumModes];  // the first frame's pixels, 0x00RRGGBB
};

// Rows of ten (or fewer) facing the camera, centred on x = 0, going away along -Z.
void PlaceInstances(Bench* bench) {
  const uint32_t count = (uint32_t)bench->Instances.size();
  const uint32_t columns = count < 10 ? count : 10;
  bench->Worlds.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    const dvCVector3 place = {(float(i % columns) - 0.5f * float(columns - 1)) * kSpacingX, 0.0f,
                              -float(i / columns) * kSpacingZ};
    bench->Worlds[i].Translate(place, dvMatrixSet);
  }
}

// Above the front row, looking down at the middle of the grid from +Z, far
// enough back that the front row's width fits the view (60 degrees high, so
// tan 30 x aspect to the side per unit ahead) with a tenth to spare.
void PlaceCamera(Bench* bench) {
  const uint32_t count = (uint32_t)bench->Instances.size();
  const uint32_t columns = count < 10 ? count : 10;
  const uint32_t rows = (count + columns - 1) / columns;
  const dvCVector3 target = {0.0f, 0.9f, -0.5f * float(rows - 1) * kSpacingZ};
  const float halfWidth = 0.5f * float(columns) * kSpacingX;
  const float side = 0.57735f * float(bench->Width) / float(bench->Height);
  const float distance = 1.1f * halfWidth / side + 0.5f * float(rows - 1) * kSpacingZ;
  const dvCVector3 angles = {25.0f, 180.0f, 0.0f};
  dvCMatrix rotation;
  const dvCVector3 origin = {0.0f, 0.0f, 0.0f};
  rotation.RotateTranslate(angles, origin, dvMatrixSet);
  const float* forward = &rotation.m[8];  // the camera looks along its local +Z
  const dvCVector3 position = {target.x - forward[0] * distance, target.y - forward[1] * distance,
                               target.z - forward[2] * distance};
  dvCCamera* camera = bench->Camera;
  camera->Node.Local.RotateTranslate(angles, position, dvMatrixSet);
  camera->SetNear(1.0f);
  camera->SetFar(distance + float(rows) * kSpacingZ + 10.0f);
  camera->UpdateView();
  camera->UpdateFrustum();
  camera->ClearColour = kClearColour;
}

bool MakeInstances(Bench* bench, uint32_t count) {
  const dvAnimationClip* clip =
      bench->Model->NumClips && bench->Model->Clips[0] ? static_cast<const dvAnimationClip*>(bench->Model->Clips[0]->Data)
                                                       : nullptr;
  if (!clip || !(clip->End > clip->Start)) {
    fprintf(stderr, "%s has no clip 0 with keys over a time\n", bench->Model->Name);
    return false;
  }
  bench->Instances.resize(count);
  bench->StartTimes.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    dvCModelInstance& instance = bench->Instances[i];
    instance.Clear();
    if (!instance.Init(bench->Model) || !instance.Play(0, true)) {
      fprintf(stderr, "instance %u: Init or Play failed (see dvError.txt)\n", i);
      return false;
    }
    // Spread over the clip, so that no two instances show the same pose.
    bench->StartTimes[i] = clip->Start + (clip->End - clip->Start) * float(i) / float(count);
  }
  PlaceInstances(bench);
  return true;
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

// One frame: the instances moved on (timed into *evalSeconds) and drawn, or
// the model drawn at rest at every instance's place.
bool DrawFrame(Bench* bench, Mode mode, double* evalSeconds) {
  bench->Core->ProcessMessages();
  if (mode != kUnskinned) {
    const double start = NowSeconds();
    for (dvCModelInstance& instance : bench->Instances) instance.Advance(kStep);
    *evalSeconds += NowSeconds() - start;
  }
  if (!bench->Camera->Begin(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER)) return false;
  const size_t count = bench->Instances.size();
  for (size_t i = 0; i < count; ++i) {
    if (mode == kUnskinned)
      bench->Core->ModelManager->Draw(bench->Model, bench->Worlds[i]);
    else
      bench->Instances[i].Draw(bench->Worlds[i]);
  }
  bench->Camera->End();
  return true;
}

bool Present(Bench* bench) {
  const HRESULT result = bench->Device->Present(nullptr, nullptr, nullptr, nullptr);
  if (FAILED(result)) fprintf(stderr, "Present: 0x%08lX\n", (unsigned long)result);
  return SUCCEEDED(result);
}

bool ReadBackBuffer(Bench* bench, std::vector<uint32_t>* pixels) {
  return BenchReadBackBuffer(bench->Device, bench->Core->D3D->BackBuffer, bench->Width, bench->Height, pixels);
}

// One mode for one round: the instances back at their start times, one
// warm-up frame (kept on the first round, to see what the mode draws), then
// the timed frames.
bool RunMode(Bench* bench, Mode mode, uint32_t frames, bool keepFirstFrame) {
  bench->Core->ModelManager->SkinOnProcessor = mode == kProcessor;
  for (size_t i = 0; i < bench->Instances.size(); ++i) bench->Instances[i].SetTime(bench->StartTimes[i]);
  double evalSeconds = 0;
  if (!DrawFrame(bench, mode, &evalSeconds)) return false;
  if (keepFirstFrame && !ReadBackBuffer(bench, &bench->FirstFrames[mode])) return false;
  if (!Present(bench)) return false;
  Drain(bench->Device);

  evalSeconds = 0;
  const LONG allocationsBefore = g_Allocations;
  const double cpuStart = ProcessCpuSeconds();
  const double start = NowSeconds();
  for (uint32_t f = 0; f < frames; ++f)
    if (!DrawFrame(bench, mode, &evalSeconds) || !Present(bench)) return false;
  Drain(bench->Device);
  const double seconds = NowSeconds() - start;
  const double cpuSeconds = ProcessCpuSeconds() - cpuStart;
  const LONG allocations = g_Allocations - allocationsBefore;

  Figures& figures = bench->Results[mode];
  figures.Fps.push_back(frames / seconds);
  figures.CpuMs.push_back(cpuSeconds * 1000.0 / frames);
  figures.EvalUs.push_back(evalSeconds * 1e6 / (double(frames) * double(bench->Instances.size())));
  figures.Allocs.push_back(double(allocations) / frames);
  return true;
}

void PrintFigures(const char* mode, const char* what, const std::vector<double>& values) {
  printf("%s_%s", mode, what);
  for (double value : values) printf(" %.6f", value);
  printf("\n");
}

bool RunRounds(Bench* bench, uint32_t frames, int rounds) {
  for (int round = 0; round < rounds; ++round) {
    for (int k = 0; k < kNumModes; ++k) {
      const Mode mode = Mode((k + round) % kNumModes);  // each mode goes first in turn
      if (!RunMode(bench, mode, frames, round == 0)) {
        fprintf(stderr, "%s failed in round %d (see dvError.txt)\n", kModeNames[mode], round + 1);
        return false;
      }
    }
  }
  const DWORD shader = bench->Core->D3D->Caps.VertexShaderVersion;
  printf("vertex_shader %lu.%lu\n", (unsigned long)D3DSHADER_VERSION_MAJOR(shader),
         (unsigned long)D3DSHADER_VERSION_MINOR(shader));
  for (int mode = 0; mode < kNumModes; ++mode) {
    printf("%s_coverage %.6f\n", kModeNames[mode], BenchCoverage(bench->FirstFrames[mode], kClearColour));
    char fileName[64];
    snprintf(fileName, sizeof(fileName), "%s.ppm", kModeNames[mode]);
    if (!BenchWritePpm(fileName, bench->FirstFrames[mode], bench->Width, bench->Height))
      fprintf(stderr, "could not write %s\n", fileName);
  }
  printf("skinning_difference %.6f\n", BenchDifference(bench->FirstFrames[kDevice], bench->FirstFrames[kProcessor]));
  for (int mode = 0; mode < kNumModes; ++mode) {
    const Figures& figures = bench->Results[mode];
    PrintFigures(kModeNames[mode], "fps", figures.Fps);
    PrintFigures(kModeNames[mode], "cpu_ms", figures.CpuMs);
    if (mode != kUnskinned) PrintFigures(kModeNames[mode], "eval_us", figures.EvalUs);
    PrintFigures(kModeNames[mode], "allocs", figures.Allocs);
  }
  return true;
}

bool OpenDevice(Bench* bench) {
  bench->Camera = BenchOpenScene(bench->Core, "Animation", bench->Width, bench->Height);
  bench->Device = bench->Core->D3D->Device;
  return bench->Camera != nullptr;
}

void CloseDevice(Bench* bench) {
  dvCCore* core = bench->Core;
  for (dvCModelInstance& instance : bench->Instances) instance.Shutdown();
  if (bench->Model) core->ModelManager->Destroy(&bench->Model);
  BenchCloseScene(core, &bench->Camera);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 7) {
    fprintf(stderr, "usage: Animation MODEL INSTANCES FRAMES ROUNDS [WIDTH HEIGHT]\n");
    return 2;
  }
  const char* modelFile = argv[1];
  const long instances = strtol(argv[2], nullptr, 10);
  const long frames = strtol(argv[3], nullptr, 10);
  const int rounds = atoi(argv[4]);
  const long width = argc == 7 ? strtol(argv[5], nullptr, 10) : 800;
  const long height = argc == 7 ? strtol(argv[6], nullptr, 10) : 600;
  if (instances < 1 || instances > 10000 || frames < 1 || rounds < 1 || width < 64 || width > 4096 ||
      height < 64 || height > 4096) {
    fprintf(stderr, "INSTANCES 1..10000, FRAMES and ROUNDS at least 1, WIDTH and HEIGHT 64..4096\n");
    return 2;
  }
  AllocationCounter counter;
  if (!counter.Ready()) return 1;

  static Bench bench;
  bench.Width = (uint32_t)width;
  bench.Height = (uint32_t)height;
  bench.Core = dvNewCleared<dvCCore>();
  bool ok = bench.Core->Init(4, 8, 16, 4, 4, 16, 4) && OpenDevice(&bench);
  if (ok) {
    bench.Model = bench.Core->ModelManager->Load(modelFile);
    ok = bench.Model && MakeInstances(&bench, (uint32_t)instances);
    if (!bench.Model) fprintf(stderr, "could not load %s (see dvError.txt)\n", modelFile);
  }
  if (ok) {
    PlaceCamera(&bench);
    ok = RunRounds(&bench, (uint32_t)frames, rounds);
  }
  if (bench.Core->D3D) CloseDevice(&bench);
  dvShutdownAndRelease(bench.Core);
  return ok ? 0 : 1;
}
