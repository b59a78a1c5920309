// Video playing speed (bench/video.sh runs it): a video played onto a quad
// over a 3D scene (a grid of the Scene sample's cube), against the same
// frame loop without it, in alternating rounds; the engine's time per shown
// frame (Update, which decodes the due frame and writes it into the
// texture, and the texture's upload, forced with PreLoad) against AVIFile's
// own AVIStreamGetFrame on the same frames, timed in the same round in the
// same frame loop (the scene and the quad drawn between decodes, as while
// the engine plays: the device's threads work beside both alike), each
// round's quotient and their median; and the heap allocations per
// frame while playing, counted at the program's imports of malloc, calloc
// and realloc (the engine's and the program's, not those inside Wine).
// Usage: VideoPlay VIDEO MODEL ROUNDS FRAMES
// Prints "key value" lines.
#include <windows.h>
#include <d3dx9.h>

#include <algorithm>
#include <stdio.h>
#include <stdlib.h>
#include <vector>

#include "BenchScene.h"
#include "dvCImportHook.h"
#include "dvCModelManager.h"
#include "dvCPluginVideo.h"
#include "dvLifecycle.h"

namespace {

volatile LONG g_Allocations = 0;
void* (*g_Malloc)(size_t) = nullptr;
void* (*g_Calloc)(size_t, size_t) = nullptr;
void* (*g_Realloc)(void*, size_t) = nullptr;
void* CountingMalloc(size_t size) {
  InterlockedIncrement(&g_Allocations);
  return g_Malloc(size);
}
void* CountingCalloc(size_t count, size_t size) {
  InterlockedIncrement(&g_Allocations);
  return g_Calloc(count, size);
}
void* CountingRealloc(void* block, size_t size) {
  InterlockedIncrement(&g_Allocations);
  return g_Realloc(block, size);
}

double Now() {
  LARGE_INTEGER frequency, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  return double(now.QuadPart) / double(frequency.QuadPart);
}

struct Vertex {
  float X, Y, Z, W, U, V;
};

// The video on a quarter of the window, top left.
void DrawVideo(IDirect3DDevice9* device, const dvCVideoStream* stream) {
  const float u = float(stream->Width) / stream->TextureWidth, v = float(stream->Height) / stream->TextureHeight;
  const float w = 400.0f, h = 300.0f;
  const Vertex quad[4] = {{-0.5f, -0.5f, 0, 1, 0, 0}, {w - 0.5f, -0.5f, 0, 1, u, 0},
                          {-0.5f, h - 0.5f, 0, 1, 0, v}, {w - 0.5f, h - 0.5f, 0, 1, u, v}};
  device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
  device->SetTexture(0, stream->Texture->Texture);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  device->SetTexture(0, nullptr);
}

void DrawScene(dvCCore* core, dvCCamera* camera, dvCModel* model) {
  if (!camera->Begin(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER)) return;
  for (int z = 0; z < 10; ++z)
    for (int x = 0; x < 10; ++x) {
      dvCMatrix world;
      world.Identity();
      world.m[12] = float(x - 5) * 1.5f;
      world.m[13] = -1.0f;
      world.m[14] = 6.0f + float(z) * 1.5f;
      core->ModelManager->Draw(model, world);
    }
  camera->End();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "VideoPlay VIDEO MODEL ROUNDS FRAMES\n");
    return 2;
  }
  const int rounds = atoi(argv[3]), frames = atoi(argv[4]);
  dvCImportHook hookMalloc("msvcrt.dll", "malloc", (void*)CountingMalloc);
  dvCImportHook hookCalloc("msvcrt.dll", "calloc", (void*)CountingCalloc);
  dvCImportHook hookRealloc("msvcrt.dll", "realloc", (void*)CountingRealloc);
  if (!hookMalloc.Installed() || !hookCalloc.Installed() || !hookRealloc.Installed()) {
    fprintf(stderr, "cannot count allocations\n");
    return 1;
  }
  g_Malloc = reinterpret_cast<void* (*)(size_t)>(hookMalloc.Original);
  g_Calloc = reinterpret_cast<void* (*)(size_t, size_t)>(hookCalloc.Original);
  g_Realloc = reinterpret_cast<void* (*)(void*, size_t)>(hookRealloc.Original);

  dvCCore* core = dvNewCleared<dvCCore>();
  if (!core->Init(4, 4, 8, 4, 4, 8, 4)) return 1;
  dvCCamera* camera = BenchOpenScene(core, "VideoPlay", 800, 600);
  dvCModel* model = camera ? core->ModelManager->Load(argv[2]) : nullptr;
  dvCPluginVideo* video = dvNewCleared<dvCPluginVideo>();
  video->Init(4);
  dvCVideoStream* stream = model ? video->Create(argv[1]) : nullptr;
  if (!stream) {
    fprintf(stderr, "no scene or no video\n");
    return 1;
  }
  IDirect3DDevice9* device = core->D3D->Device;
  // AVIFile alone decodes through a frame reader of its own.
  PGETFRAME reader = AVIStreamGetFrameOpen(stream->FirstStream, nullptr);
  if (!reader) {
    fprintf(stderr, "no frame reader\n");
    return 1;
  }
  // Room made before counting: the benchmark's own lists allocate nothing while it plays.
  std::vector<double> withVideo, without, engineTimes, codecTimes, ratios;
  std::vector<int32_t> shownFrames;
  for (auto* list : {&withVideo, &without, &engineTimes, &codecTimes, &ratios}) list->reserve(size_t(rounds));
  shownFrames.reserve(size_t(frames));
  long allocations = 0, playedFrames = 0, totalShown = 0;
  double upload = 0.0;  // of the engine's time, the texture's upload
  video->Play(stream, true);
  for (int round = 0; round < rounds; ++round) {
    // The video, then AVIFile alone on the frames it showed, and the loop
    // without either before or after them, turn about.
    static const int kOrders[2][3] = {{0, 1, 2}, {2, 0, 1}};
    shownFrames.clear();
    const int32_t shownBefore = stream->ShownFrame;
    double engine = 0.0;
    for (int step = 0; step < 3; ++step) {
      const int mode = kOrders[round % 2][step];  // 0 the engine, 1 AVIFile alone, 2 neither
      if (mode == 0) video->Play(stream, true); else video->Pause(stream);
      if (mode == 1) {
        // The reader where the engine's decoder stood when the round began.
        if (shownBefore >= 0) AVIStreamGetFrame(reader, stream->FirstFrame + shownBefore);
        double codec = 0.0;
        for (int32_t frame : shownFrames) {
          const double t0 = Now();
          AVIStreamGetFrame(reader, stream->FirstFrame + frame);
          codec += Now() - t0;
          DrawScene(core, camera, model);
          if (SUCCEEDED(device->BeginScene())) {
            DrawVideo(device, stream);
            device->EndScene();
          }
          device->Present(nullptr, nullptr, nullptr, nullptr);
        }
        if (!shownFrames.empty()) {
          codecTimes.push_back(codec / double(shownFrames.size()));
          engineTimes.push_back(engine / double(shownFrames.size()));
          ratios.push_back(codecTimes.back() / engineTimes.back());
        }
        continue;
      }
      const bool playing = mode == 0;
      const LONG allocationsBefore = g_Allocations;
      const double start = Now();
      for (int f = 0; f < frames; ++f) {
        if (playing) {
          const int32_t before = stream->ShownFrame;
          const double t0 = Now();
          video->Update();
          if (stream->ShownFrame != before) {
            const double t1 = Now();
            stream->Texture->Texture->PreLoad();  // the upload, in the engine's time
            const double t2 = Now();
            engine += t2 - t0;
            upload += t2 - t1;
            ++totalShown;
            if (shownFrames.size() < shownFrames.capacity()) shownFrames.push_back(stream->ShownFrame);
          }
        }
        DrawScene(core, camera, model);
        if (playing && SUCCEEDED(device->BeginScene())) {
          DrawVideo(device, stream);
          device->EndScene();
        }
        device->Present(nullptr, nullptr, nullptr, nullptr);
      }
      const double seconds = Now() - start;
      (playing ? withVideo : without).push_back(frames / seconds);
      if (playing) {
        allocations += g_Allocations - allocationsBefore;
        playedFrames += frames;
      }
    }
  }
  video->Pause(stream);
  AVIStreamGetFrameClose(reader);

  auto median = [](std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  printf("video %ux%u %s, %s texture\n", stream->Width, stream->Height, stream->Codec,
         stream->DynamicTexture ? "dynamic" : "managed");
  printf("fps_with_video %.2f\n", median(withVideo));
  printf("fps_without %.2f\n", median(without));
  printf("shown_frames %ld\n", totalShown);
  printf("engine_ms_per_shown_frame %.4f\n", median(engineTimes) * 1000.0);
  printf("upload_ms_per_shown_frame %.4f\n", totalShown ? upload * 1000.0 / double(totalShown) : 0.0);
  printf("avifile_ms_per_frame %.4f\n", median(codecTimes) * 1000.0);
  printf("decode_ratio %.4f\n", median(ratios));
  printf("decode_ratio_rounds");
  for (double r : ratios) printf(" %.3f", r);
  printf("\n");
  printf("allocations_per_frame %.4f\n", playedFrames ? double(allocations) / playedFrames : 0.0);
  video->Destroy(&stream);
  dvShutdownAndRelease(video);
  core->ModelManager->Destroy(&model);
  BenchCloseScene(core, &camera);
  dvShutdownAndRelease(core);
  return 0;
}
