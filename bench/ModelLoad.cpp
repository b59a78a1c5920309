// Model loading speed. Usage:
//   ModelLoad GLB XFILE VERTICES TRIANGLES ROUNDS [IMAGE...]
// on a hidden window's device, in alternating rounds (one warm-up round not
// counted, so every file is in the page cache), times ways of getting
// the same model from disk into vertex and index buffers:
//   load   dvCModelManager::Load of GLB (the glTF reader, its two textures
//          through the texture manager), then Destroy outside the clock
//   floor  the same bytes with nothing to decide: GLB read whole into memory,
//          then a vertex buffer of VERTICES model vertices and a 32-bit index
//          buffer of TRIANGLES triangles made and filled with memcpy from it
//   mapped the floor with GLB mapped instead of read (as Load takes a file
//          from disk), so that the read's share of the gap shows
//   d3dx   D3DXLoadMeshFromXA of XFILE, the same geometry as binary .x
//   images the textures alone: D3DXCreateTextureFromFileInMemory of each
//          image file given after the counts (the images inside GLB), which
//          the floor leaves out and Load cannot
// and prints "NAME SECONDS..." per way, one figure per round, in the order
// the rounds ran; bench/model_load.sh prints the medians and ratios.
#include <windows.h>
#include <d3dx9.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "BenchCommon.h"
#include "dvCCore.h"
#include "dvCD3D.h"
#include "dvCModelManager.h"
#include "dvCTextureManager.h"
#include "dvLifecycle.h"

namespace {

struct Bench {
  IDirect3DDevice9* Device;
  const char* Glb;
  const char* XFile;
  uint32_t Vertices;
  uint32_t Triangles;
  char** Images;  // image files, NumImages of them
  int NumImages;
};

bool TimeLoad(const Bench& bench, double* seconds) {
  dvCModelManager* models = g_pCore->ModelManager;
  const double start = NowSeconds();
  dvCModel* model = models->Load(bench.Glb);
  *seconds = NowSeconds() - start;
  if (!model) return false;
  models->Destroy(&model);
  return true;
}

bool ReadWhole(const char* fileName, std::vector<uint8_t>* data) {
  HANDLE file = CreateFileA(fileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  DWORD read = 0;
  bool ok = GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart < 0x7FFFFFFF;
  if (ok) {
    data->resize((size_t)size.QuadPart);
    ok = ReadFile(file, data->data(), (DWORD)data->size(), &read, nullptr) &&
         read == data->size();
  }
  CloseHandle(file);
  return ok;
}

// Fills a locked buffer from the file's bytes, over and over if it is larger.
void FillFrom(const uint8_t* source, size_t sourceSize, uint8_t* target, size_t size) {
  for (size_t done = 0; done < size;) {
    const size_t chunk = size - done < sourceSize ? size - done : sourceSize;
    memcpy(target + done, source, chunk);
    done += chunk;
  }
}

// The file's bytes through a read view: mapped, or read whole into memory.
struct Source {
  std::vector<uint8_t> Read;
  HANDLE File = INVALID_HANDLE_VALUE;
  HANDLE Mapping = nullptr;
  const uint8_t* View = nullptr;
  const uint8_t* Data = nullptr;
  size_t Size = 0;
  bool Open(const char* fileName, bool map) {
    if (!map) {
      if (!ReadWhole(fileName, &Read)) return false;
      Data = Read.data();
      Size = Read.size();
      return true;
    }
    File = CreateFileA(fileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    LARGE_INTEGER size;
    if (File == INVALID_HANDLE_VALUE || !GetFileSizeEx(File, &size) || size.QuadPart <= 0) return false;
    Mapping = CreateFileMappingA(File, nullptr, PAGE_READONLY, 0, 0, nullptr);
    View = Mapping ? static_cast<const uint8_t*>(MapViewOfFile(Mapping, FILE_MAP_READ, 0, 0, 0)) : nullptr;
    Data = View;
    Size = (size_t)size.QuadPart;
    return View != nullptr;
  }
  ~Source() {
    if (View) UnmapViewOfFile(View);
    if (Mapping) CloseHandle(Mapping);
    if (File != INVALID_HANDLE_VALUE) CloseHandle(File);
  }
};

bool FloorOf(const Bench& bench, bool map, double* seconds) {
  const UINT vertexBytes = bench.Vertices * (UINT)sizeof(dvCModelVertex);
  const UINT indexBytes = bench.Triangles * 3u * 4u;
  IDirect3DVertexBuffer9* vertices = nullptr;
  IDirect3DIndexBuffer9* indices = nullptr;
  void* locked = nullptr;
  const double start = NowSeconds();
  Source data;
  bool ok = data.Open(bench.Glb, map) &&
            SUCCEEDED(bench.Device->CreateVertexBuffer(vertexBytes, D3DUSAGE_WRITEONLY, 0,
                                                       D3DPOOL_MANAGED, &vertices, nullptr)) &&
            SUCCEEDED(bench.Device->CreateIndexBuffer(indexBytes, D3DUSAGE_WRITEONLY,
                                                      D3DFMT_INDEX32, D3DPOOL_MANAGED, &indices,
                                                      nullptr));
  if (ok && SUCCEEDED(vertices->Lock(0, 0, &locked, 0))) {
    FillFrom(data.Data, data.Size, (uint8_t*)locked, vertexBytes);
    vertices->Unlock();
  } else {
    ok = false;
  }
  if (ok && SUCCEEDED(indices->Lock(0, 0, &locked, 0))) {
    FillFrom(data.Data, data.Size, (uint8_t*)locked, indexBytes);
    indices->Unlock();
  } else {
    ok = false;
  }
  *seconds = NowSeconds() - start;
  if (indices) indices->Release();
  if (vertices) vertices->Release();
  return ok;
}

bool TimeFloor(const Bench& bench, double* seconds) { return FloorOf(bench, false, seconds); }
bool TimeMappedFloor(const Bench& bench, double* seconds) { return FloorOf(bench, true, seconds); }

bool TimeImages(const Bench& bench, double* seconds) {
  bool ok = true;
  const double start = NowSeconds();
  for (int i = 0; ok && i < bench.NumImages; ++i) {
    std::vector<uint8_t> data;
    IDirect3DTexture9* texture = nullptr;
    ok = ReadWhole(bench.Images[i], &data) &&
         SUCCEEDED(D3DXCreateTextureFromFileInMemory(bench.Device, data.data(), (UINT)data.size(),
                                                     &texture));
    if (texture) texture->Release();
  }
  *seconds = NowSeconds() - start;
  return ok;
}

// Also checks that D3DX read the whole file: every face, at least every vertex.
bool TimeD3DX(const Bench& bench, double* seconds) {
  ID3DXMesh* mesh = nullptr;
  ID3DXBuffer* adjacency = nullptr;
  ID3DXBuffer* materials = nullptr;
  DWORD numMaterials = 0;
  const double start = NowSeconds();
  const HRESULT result =
      D3DXLoadMeshFromXA(bench.XFile, D3DXMESH_MANAGED | D3DXMESH_32BIT, bench.Device,
                         &adjacency, &materials, nullptr, &numMaterials, &mesh);
  *seconds = NowSeconds() - start;
  bool ok = SUCCEEDED(result) && mesh;
  if (ok && (mesh->GetNumFaces() != bench.Triangles || mesh->GetNumVertices() < bench.Vertices)) {
    fprintf(stderr, "D3DX read %lu faces and %lu vertices of %u and %u\n",
            (unsigned long)mesh->GetNumFaces(), (unsigned long)mesh->GetNumVertices(),
            bench.Triangles, bench.Vertices);
    ok = false;
  }
  if (!SUCCEEDED(result)) fprintf(stderr, "D3DXLoadMeshFromXA: 0x%08lX\n", (unsigned long)result);
  if (mesh) mesh->Release();
  if (materials) materials->Release();
  if (adjacency) adjacency->Release();
  return ok;
}

typedef bool (*Timed)(const Bench&, double*);
struct Way {
  const char* Name;
  Timed Run;
  std::vector<double> Seconds;
};

bool RunRounds(const Bench& bench, int rounds) {
  Way ways[] = {{"load", TimeLoad, {}}, {"floor", TimeFloor, {}}, {"mapped", TimeMappedFloor, {}},
                {"d3dx", TimeD3DX, {}}, {"images", TimeImages, {}}};
  const int numWays = 5;
  for (int round = -1; round < rounds; ++round) {  // round -1 warms the cache
    for (int k = 0; k < numWays; ++k) {
      Way& way = ways[(k + (round < 0 ? 0 : round)) % numWays];  // each way goes first in turn
      double seconds = 0;
      if (!way.Run(bench, &seconds)) {
        fprintf(stderr, "%s failed (see dvError.txt)\n", way.Name);
        return false;
      }
      if (round >= 0) way.Seconds.push_back(seconds);
    }
  }
  for (const Way& way : ways) {
    printf("%s", way.Name);
    for (double seconds : way.Seconds) printf(" %.6f", seconds);
    printf("\n");
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    fprintf(stderr, "usage: ModelLoad GLB XFILE VERTICES TRIANGLES ROUNDS [IMAGE...]\n");
    return 2;
  }
  Bench bench = {nullptr, argv[1], argv[2], (uint32_t)strtoul(argv[3], nullptr, 10),
                 (uint32_t)strtoul(argv[4], nullptr, 10), argv + 6, argc - 6};
  const int rounds = atoi(argv[5]);

  dvCCore* core = dvNewCleared<dvCCore>();
  bool ok = core->Init(4, 8, 16, 4, 4, 16, 4);
  if (ok) {
    core->Width = 64;
    core->Height = 64;
    core->FullScreen = 0;
    core->VSync = 0;
    core->TextureManager->SetPath("%s", "");  // names as given, in the working directory
    core->WindowHandle = CreateWindowExA(0, "STATIC", "ModelLoad", WS_POPUP, 0, 0, 64, 64,
                                         nullptr, nullptr, nullptr, nullptr);
    ok = core->WindowHandle && core->D3D->CreateDevice(D3DMULTISAMPLE_NONE, 0, false);  // loads only
    if (!ok) fprintf(stderr, "no window or Direct3D device\n");
  }
  if (ok) {
    bench.Device = core->D3D->Device;
    ok = RunRounds(bench, rounds);
    core->D3D->ReleaseDevice();
  }
  if (core->WindowHandle) DestroyWindow(core->WindowHandle);
  core->WindowHandle = nullptr;
  dvShutdownAndRelease(core);
  return ok ? 0 : 1;
}
