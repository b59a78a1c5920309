// Animated drawing speed. Usage:
//   Animation [--multisample N] MODEL INSTANCES FRAMES ROUNDS [WIDTH HEIGHT]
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
//   minimal    the device mode with the model manager's skinning and material
//              shaders swapped for a minimal skinning shader made here
//              (position and normal skinned by the same palette, one
//              directional light, the vertex colour, no textures): the same
//              calls, the same instances and poses, only the shaders' cost
//              differs. device / minimal is what the material shader costs
//              a character with a plain material.
// Every mode of every round starts the instances at the same times again, so
// the animated modes draw the same frames. The window is WIDTH x HEIGHT
// (800 x 600 unless given), windowed, presented without vertical sync, with
// N samples per pixel (none unless --multisample gives 2 .. 16).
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
#include "dvModelShaders.h"
#include "dvCTextureManager.h"
#include "dvLifecycle.h"

#include <d3dx9.h>

namespace {

const float kStep = 1.0f / 60.0f;          // seconds of animation per frame
const uint32_t kClearColour = 0xFF30404C;  // no lit base colour of the character comes near it
const float kSpacingX = 2.0f, kSpacingZ = 1.6f;  // grid, model units (the character is 1.9 wide)

// ---- the scene -------------------------------------------------------------------

enum Mode { kDevice, kProcessor, kUnskinned, kMinimal, kNumModes };
const char* const kModeNames[kNumModes] = {"device", "processor", "unskinned", "minimal"};

// ---- the minimal skinning shader -----------------------------------------------
//
// It reads what the engine's skinning shader reads, in the same registers
// (dvModelShaders.h): the vertex's position, normal, colour, weights and
// colour-typed joint indices; c0-c3 the view and projection, c4-c6 the world
// columns, c8 the palette stride and 1, c10... the palette; and in the pixel
// shader c0 towards the light, c1 its colour, c2 the ambient level, c5 the
// face's sign. The engine's draw calls set all of them as they are.

#define BENCH_INFLUENCE(index) \
  "mova a0.x, r0." index "\n" \
  "dp4 r1.x, v0, c[a0.x + 10]\n" \
  "dp4 r1.y, v0, c[a0.x + 11]\n" \
  "dp4 r1.z, v0, c[a0.x + 12]\n" \
  "dp3 r2.x, v1, c[a0.x + 10]\n" \
  "dp3 r2.y, v1, c[a0.x + 11]\n" \
  "dp3 r2.z, v1, c[a0.x + 12]\n"

const char kMinimalVertexShader[] =
    "vs_2_0\n"
    "dcl_position v0\n"
    "dcl_normal v1\n"
    "dcl_color v4\n"
    "dcl_blendweight v7\n"
    "dcl_blendindices v8\n"
    "mul r0, v8.zyxw, c8.z\n"
    BENCH_INFLUENCE("x")
    "mul r3.xyz, r1, v7.x\n"
    "mul r4.xyz, r2, v7.x\n"
    BENCH_INFLUENCE("y")
    "mad r3.xyz, r1, v7.y, r3\n"
    "mad r4.xyz, r2, v7.y, r4\n"
    BENCH_INFLUENCE("z")
    "mad r3.xyz, r1, v7.z, r3\n"
    "mad r4.xyz, r2, v7.z, r4\n"
    BENCH_INFLUENCE("w")
    "mad r3.xyz, r1, v7.w, r3\n"
    "mad r4.xyz, r2, v7.w, r4\n"
    "mov r3.w, c8.w\n"
    "dp4 r5.x, r3, c4\n"
    "dp4 r5.y, r3, c5\n"
    "dp4 r5.z, r3, c6\n"
    "mov r5.w, c8.w\n"
    "dp4 oPos.x, r5, c0\n"
    "dp4 oPos.y, r5, c1\n"
    "dp4 oPos.z, r5, c2\n"
    "dp4 oPos.w, r5, c3\n"
    "dp3 oT3.x, r4, c4\n"
    "dp3 oT3.y, r4, c5\n"
    "dp3 oT3.z, r4, c6\n"
    "mov oD0, v4\n";

// colour x (ambient + light x N.L)
const char kMinimalPixelShader[] =
    "ps_2_0\n"
    "dcl t3.xyz\n"
    "dcl v0\n"
    "nrm r0.xyz, t3\n"
    "mul r0.xyz, r0, c5.x\n"
    "dp3_sat r1.x, r0, c0\n"
    "mad r1.xyz, c1, r1.x, c2\n"
    "mul r2.xyz, v0, r1\n"
    "mov r2.w, v0.w\n"
    "mov oC0, r2\n";

const DWORD* AssembleShader(const char* source, ID3DXBuffer** code) {
  ID3DXBuffer* errors = nullptr;
  if (FAILED(D3DXAssembleShader(source, (UINT)strlen(source), nullptr, nullptr, 0, code, &errors))) {
    fprintf(stderr, "the minimal shader does not assemble: %s\n",
            errors ? static_cast<const char*>(errors->GetBufferPointer()) : "(no message)");
    if (errors) errors->Release();
    return nullptr;
  }
  if (errors) errors->Release();
  return static_cast<const DWORD*>((*code)->GetBufferPointer());
}

// The two shaders on the device, and the engine's while they stand in for them.
struct MinimalShaders {
  IDirect3DVertexShader9* Vertex = nullptr;
  IDirect3DPixelShader9* Pixel = nullptr;
  IDirect3DVertexShader9* EngineVertex[dvNumModelShadings] = {};
  IDirect3DPixelShader9* EnginePixel[dvNumModelShadings] = {};
  bool Swapped = false;

  bool Make(IDirect3DDevice9* device) {
    ID3DXBuffer *vertexCode = nullptr, *pixelCode = nullptr;
    const DWORD* vertex = AssembleShader(kMinimalVertexShader, &vertexCode);
    const DWORD* pixel = vertex ? AssembleShader(kMinimalPixelShader, &pixelCode) : nullptr;
    const bool ok = pixel && SUCCEEDED(device->CreateVertexShader(vertex, &Vertex)) &&
                    SUCCEEDED(device->CreatePixelShader(pixel, &Pixel));
    if (vertexCode) vertexCode->Release();
    if (pixelCode) pixelCode->Release();
    if (!ok) fprintf(stderr, "the device refused the minimal shaders\n");
    return ok;
  }
  // In the model manager's place (on) or back out of it (off).
  void Swap(dvModelShaders* shaders, bool on) {
    if (on == Swapped) return;
    for (uint32_t k = 0; k < dvNumModelShadings; ++k) {  // whichever shading the material chose
      if (on) {
        EngineVertex[k] = shaders->Skinned[k];
        EnginePixel[k] = shaders->Material[k];
        shaders->Skinned[k] = Vertex;
        shaders->Material[k] = Pixel;
      } else {
        shaders->Skinned[k] = EngineVertex[k];
        shaders->Material[k] = EnginePixel[k];
      }
    }
    Swapped = on;
  }
  void Release() {
    if (Vertex) Vertex->Release();
    if (Pixel) Pixel->Release();
    Vertex = nullptr;
    Pixel = nullptr;
  }
};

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
  MinimalShaders Minimal;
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
  bench->Minimal.Swap(bench->Core->ModelManager->Shaders, mode == kMinimal);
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
  g_BenchMultiSample.Print();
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
  printf("minimal_difference %.6f\n", BenchDifference(bench->FirstFrames[kDevice], bench->FirstFrames[kMinimal]));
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
  return bench->Camera != nullptr && bench->Minimal.Make(bench->Device);
}

// The engine's shaders back in place before its device objects go.
void CloseDevice(Bench* bench) {
  dvCCore* core = bench->Core;
  bench->Minimal.Swap(core->ModelManager->Shaders, false);
  bench->Minimal.Release();
  for (dvCModelInstance& instance : bench->Instances) instance.Shutdown();
  if (bench->Model) core->ModelManager->Destroy(&bench->Model);
  BenchCloseScene(core, &bench->Camera);
}

}  // namespace

int main(int argc, char** argv) {
  if (!g_BenchMultiSample.Read(&argc, &argv)) return 2;
  if (argc != 5 && argc != 7) {
    fprintf(stderr, "usage: Animation [--multisample N] MODEL INSTANCES FRAMES ROUNDS [WIDTH HEIGHT]\n");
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
