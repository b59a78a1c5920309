// World drawing speed: a level culled by the camera against the same level
// drawn whole. Usage:
//   WorldDraw CITY FRAMES ROUNDS FAR [WIDTHxHEIGHT]
// Loads CITY (bench/world.sh gives it tools/level_gen.py's city: 10,000
// buildings, 2,020,002 triangles) with dvCWorldManager::Load and moves a
// 60 degree camera, far plane FAR, over it: 100 units up, along a circle
// round the city's middle, looking ahead and down, one step a frame. It draws it in two modes, each FRAMES frames per round, in ROUNDS
// rounds (the first mode changes every round; a warm-up frame each):
//   culled  dvCWorldManager::Queue, then dvCModelManager::DrawQueued (what
//           dvCWorldManager::Draw does): the sections outside the camera's
//           planes skipped, the rest queued near to far and drawn by the
//           model manager's queue
//   whole   the same with Queue's culling off: every section queued near
//           to far and drawn
// both between the camera's Begin and End, then Present, without vertical
// sync. Prints "NAME VALUE..." lines: MODE_fps per round; then once the
// sections and triangles, the share of the triangles in view over the path
// (each triangle's own box outside none of the planes, every 30th frame) and
// the share in drawn sections (every frame), the culling's time per frame (dvCWorldManager::Cull alone, in
// microseconds, over the path's frames), the draws per frame of each mode
// (DrawIndexedPrimitive calls, counted on one frame through the tests'
// recording proxy), the heap allocations per culled frame (the program's
// own malloc, calloc and realloc: the engine's) and the load's seconds.
#include <windows.h>
#include <d3d9.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "BenchAllocations.h"
#include "BenchCommon.h"
#include "BenchScene.h"
#include "dvCCamera.h"
#include "dvCCameraManager.h"
#include "dvCCore.h"
#include "dvCD3D.h"
#include "dvCFrustum.h"
#include "dvCModelManager.h"
#include "dvCRecordingDevice.h"
#include "dvCWorldManager.h"
#include "dvLifecycle.h"

namespace {


struct Bench {
  dvCCore* Core;
  dvCCamera* Camera;
  dvCWorld* World;
  float Far;
  uint32_t Frame;  // along the path
};

// The camera at frame f of the path: a circle of 0.3 of the city's size
// round its middle, 100 high (above the roofs, 5 to 60), looking ahead (a
// degree of the circle a frame) and 30 degrees down.
void PlaceCamera(Bench* bench, uint32_t f) {
  const dvCBounds& bounds = bench->World->Level->Bounds;
  const dvCVector3 centre = bounds.Centre();
  const float size = bounds.Max.x - bounds.Min.x;
  const float angle = float(f) * 3.14159265f / 180.0f;
  const dvCVector3 eye = {centre.x + 0.3f * size * cosf(angle), 100.0f, centre.z + 0.3f * size * sinf(angle)};
  dvCVector3 forward = {-sinf(angle), -0.577f, cosf(angle)};
  forward.Normalize();
  dvCVector3 side = {forward.z, 0.0f, -forward.x};  // up x forward
  side.Normalize();
  const dvCVector3 lift = {forward.y * side.z - forward.z * side.y, forward.z * side.x - forward.x * side.z,
                           forward.x * side.y - forward.y * side.x};
  float* m = bench->Camera->Node.Local.m;
  const dvCVector3* rows[4] = {&side, &lift, &forward, &eye};
  for (int r = 0; r < 4; ++r) {
    m[4 * r] = rows[r]->x;
    m[4 * r + 1] = rows[r]->y;
    m[4 * r + 2] = rows[r]->z;
    m[4 * r + 3] = r == 3 ? 1.0f : 0.0f;
  }
  bench->Camera->UpdateView();
  bench->Camera->UpdateFrustum();
}

void Frame(Bench* bench, bool culled) {
  PlaceCamera(bench, bench->Frame++);
  if (bench->Camera->Begin(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER)) {
    bench->Core->WorldManager->Queue(bench->World, culled);
    bench->Core->ModelManager->DrawQueued();
    bench->Camera->End();
  }
  bench->Core->D3D->Device->Present(nullptr, nullptr, nullptr, nullptr);
}

// Waits until the device has done what it was given.
void Drain(IDirect3DDevice9* device) {
  IDirect3DQuery9* query = nullptr;
  if (FAILED(device->CreateQuery(D3DQUERYTYPE_EVENT, &query)) || !query) return;
  query->Issue(D3DISSUE_END);
  while (query->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE) Sleep(0);
  query->Release();
}

double FramesPerSecond(Bench* bench, bool culled, uint32_t frames) {
  const uint32_t start = bench->Frame;
  Frame(bench, culled);  // warm-up
  Drain(bench->Core->D3D->Device);
  const double began = NowSeconds();
  for (uint32_t f = 0; f < frames; ++f) Frame(bench, culled);
  Drain(bench->Core->D3D->Device);
  const double seconds = NowSeconds() - began;
  bench->Frame = start + frames + 1;
  return frames / seconds;
}

// DrawIndexedPrimitive calls of one frame, through the recording proxy.
uint32_t DrawsOfAFrame(Bench* bench, bool culled) {
  dvCD3D* d3d = bench->Core->D3D;
  IDirect3DDevice9* real = d3d->Device;
  dvCRecordingDevice* proxy = new dvCRecordingDevice(real);
  dvCModelManager* models = bench->Core->ModelManager;
  d3d->Device = proxy;
  models->OnLostDevice();
  models->OnResetDevice();
  proxy->Calls.clear();
  Frame(bench, culled);
  uint32_t draws = 0;
  for (const dvCRecordedCall& call : proxy->Calls) draws += call.Name == "DrawIndexedPrimitive";
  d3d->Device = real;
  models->OnLostDevice();
  models->OnResetDevice();
  delete proxy;
  return draws;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned width = 800, height = 600;
  if ((argc != 5 && argc != 6) || (argc == 6 && sscanf(argv[5], "%ux%u", &width, &height) != 2)) {
    fprintf(stderr, "usage: WorldDraw CITY FRAMES ROUNDS FAR [WIDTHxHEIGHT]\n");
    return 2;
  }
  const uint32_t frames = uint32_t(atoi(argv[2])), rounds = uint32_t(atoi(argv[3]));
  AllocationCounter allocations;
  if (!allocations.Ready()) return 1;
  Bench bench = {};
  bench.Far = float(atof(argv[4]));
  bench.Core = dvNewCleared<dvCCore>();
  if (!bench.Core->Init(4, 8, 16, 4, 4, 16, 4)) return 1;
  bench.Camera = BenchOpenScene(bench.Core, "WorldDraw", width, height);
  bool ok = bench.Camera != nullptr;
  double loadSeconds = 0;
  if (ok) {
    bench.Camera->SetNear(0.5f);
    bench.Camera->SetFar(bench.Far);
    bench.Camera->ClearColour = 0xFF6080A0;
    const double began = NowSeconds();
    bench.World = bench.Core->WorldManager->Load(argv[1]);
    loadSeconds = NowSeconds() - began;
    ok = bench.World != nullptr;
    if (!ok) fprintf(stderr, "could not load %s (dvError.txt says why)\n", argv[1]);
  }
  if (ok) {
    const dvCWorldLevel* level = bench.World->Level;
    printf("sections %u\ntriangles %u\nload_seconds %.3f\n", bench.World->NumSections, level->NumTriangles, loadSeconds);
    // The share in view and the culling's time, over one lap of the path.
    dvCFrustum frustum;
    double share = 0, drawnShare = 0, cullSeconds = 0;
    uint32_t sampled = 0;
    const uint32_t lap = 360;
    for (uint32_t f = 0; f < lap; ++f) {
      PlaceCamera(&bench, f);
      frustum.Set(bench.Camera->FrustumPlanes);
      const double began = NowSeconds();
      for (int repeat = 0; repeat < 20; ++repeat) bench.Core->WorldManager->Cull(bench.World, frustum);
      cullSeconds += (NowSeconds() - began) / 20;
      uint32_t drawn = 0;
      for (uint32_t s = 0; s < bench.World->NumSections; ++s)
        if (level->Visible[s]) drawn += level->SectionFirst[s + 1] - level->SectionFirst[s];
      drawnShare += double(drawn) / level->NumTriangles;
      // The triangles in view, each by its own box (the tree's copy of its corners).
      if (f % 30 == 0) {
        uint32_t inView = 0;
        for (uint32_t t = 0; t < level->Tree.NumTriangles; ++t) {
          dvCVector3 a, b, c;
          level->Tree.Corner(t, &a, &b, &c);
          dvCBounds box;
          box.Set(a, b);
          box.Add(c);
          inView += frustum.TestBox(box) != dvFrustumOutside;
        }
        share += double(inView) / level->Tree.NumTriangles;
        ++sampled;
      }
    }
    printf("in_view_share %.4f\ndrawn_share %.4f\ncull_us %.2f\n", share / sampled, drawnShare / lap,
           1e6 * cullSeconds / lap);
    printf("draws_culled %u\ndraws_whole %u\n", DrawsOfAFrame(&bench, true), DrawsOfAFrame(&bench, false));
    Frame(&bench, true);  // anything made on first use is made
    const LONG before = g_Allocations;
    for (uint32_t f = 0; f < frames; ++f) Frame(&bench, true);
    printf("allocations_per_frame %.3f\n", double(g_Allocations - before) / frames);
    std::vector<double> culled, whole;
    for (uint32_t r = 0; r < rounds; ++r) {
      bench.Frame = 0;  // the same frames for both modes of a round
      if (r % 2 == 0) {
        culled.push_back(FramesPerSecond(&bench, true, frames));
        bench.Frame = 0;
        whole.push_back(FramesPerSecond(&bench, false, frames));
      } else {
        whole.push_back(FramesPerSecond(&bench, false, frames));
        bench.Frame = 0;
        culled.push_back(FramesPerSecond(&bench, true, frames));
      }
    }
    printf("culled_fps");
    for (double v : culled) printf(" %.3f", v);
    printf("\nwhole_fps");
    for (double v : whole) printf(" %.3f", v);
    printf("\n");
  }
  if (bench.World) bench.Core->WorldManager->Destroy(&bench.World);
  if (bench.Camera) BenchCloseScene(bench.Core, &bench.Camera);
  dvShutdownAndRelease(bench.Core);
  return ok ? 0 : 1;
}
