// Model manager: named models of bones and meshes, and the model vertex
// declaration. Owned by the core (Init/Shutdown); the declaration is released
// before a device reset and made again after it (OnLostDevice / OnResetDevice).
// Models themselves live in the managed pool and survive a reset.
//
// Loading runs in three steps, and a failure at any of them leaves nothing
// behind: find the file (as textures are found: each search folder on disk,
// then the archive catalogue), read it (the glTF or .x reader, which
// validates everything and writes the geometry straight into locked device
// buffers), then make the texture references and bones in one place (Build).
#include "dvCModelManager.h"

#include <d3dx9.h>
#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "dvCAnimationManager.h"
#include "dvCCameraManager.h"
#include "dvCCore.h"
#include "dvCD3D.h"
#include "dvCFileSystem.h"
#include "dvCPosedMeshes.h"
#include "dvCShaderManager.h"
#include "dvCTextureManager.h"
#include "dvGltfReader.h"
#include "dvLog.h"
#include "dvModelPose.h"
#include "dvString.h"
#include "dvXFileReader.h"

namespace {

const D3DVERTEXELEMENT9 kModelVertexElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TANGENT, 0},
    {0, 36, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BINORMAL, 0},
    {0, 48, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 52, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 60, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
    {0, 68, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BLENDWEIGHT, 0},
    {0, 84, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BLENDINDICES, 0},
    D3DDECL_END()};

// A node leaves with neither parent nor children; every node it let go of
// gets World = Local through RemoveChild. An entry whose node names another
// parent is only dropped from the list: that node is not this one's to touch,
// and the children still attached must be let go of one by one, or they
// would keep pointing at a bone that is about to be freed.
void DetachNode(dvCNode* node) {
  if (node->Parent) node->Parent->RemoveChild(node);
  while (node->NumChildren > 0 && node->Children) {
    dvCNode* last = node->Children[node->NumChildren - 1];
    if (last && last->Parent == node) {
      node->RemoveChild(last);
      continue;
    }
    if (--node->NumChildren == 0) {
      free(node->Children);
      node->Children = nullptr;
    }
  }
}

// ---- finding and reading files ----------------------------------------------

IDirect3DDevice9* CurrentDevice() { return g_pCore && g_pCore->D3D ? g_pCore->D3D->Device : nullptr; }

// Where a model came from: its folder on disk or in the archive catalogue,
// which the files it names are looked up relative to.
// A file on disk is mapped rather than read: a large model's bytes are paged
// in as the reader walks them instead of being copied whole into fresh
// memory first. Only readers share it while it is mapped.
struct ModelFile {
  std::string Path;    // as opened: a disk path or a catalogued member name
  std::string Folder;  // Path up to its last slash, with the slash; or empty
  bool InArchive = false;
  std::vector<uint8_t> Bytes;             // a member read from the catalogue
  HANDLE File = INVALID_HANDLE_VALUE;     // a file on disk, and its view
  HANDLE Mapping = nullptr;
  const void* View = nullptr;
  const uint8_t* Data = nullptr;  // the file's bytes, wherever they are
  size_t Size = 0;
};

void CloseModelFile(ModelFile* file) {
  if (file->View) UnmapViewOfFile(file->View);
  if (file->Mapping) CloseHandle(file->Mapping);
  if (file->File != INVALID_HANDLE_VALUE) CloseHandle(file->File);
  file->View = nullptr;
  file->Mapping = nullptr;
  file->File = INVALID_HANDLE_VALUE;
  file->Data = nullptr;
  file->Size = 0;
}

bool MapDiskFile(const std::string& path, ModelFile* out) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  out->File = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (out->File == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(out->File, &size) || uint64_t(size.QuadPart) > SIZE_MAX / 2) {
    CloseModelFile(out);
    return false;
  }
  if (size.QuadPart == 0) return true;  // nothing to map; the reader says it is empty
  out->Mapping = CreateFileMappingA(out->File, nullptr, PAGE_READONLY, 0, 0, nullptr);
  out->View = out->Mapping ? MapViewOfFile(out->Mapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
  if (!out->View) {
    CloseModelFile(out);
    return false;
  }
  out->Data = static_cast<const uint8_t*>(out->View);
  out->Size = size_t(size.QuadPart);
  return true;
}

// A block of the size a file or a catalogue entry claims: a lying archive
// header must not end the program when the memory is not there.
bool Resize(std::vector<uint8_t>* bytes, size_t size) {
  try {
    bytes->resize(size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool ReadDiskFile(const std::string& path, std::vector<uint8_t>* bytes) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return false;
  bool ok = fseek(file, 0, SEEK_END) == 0;
  const long size = ok ? ftell(file) : -1;
  ok = ok && size >= 0 && fseek(file, 0, SEEK_SET) == 0;
  if (ok) {
    ok = Resize(bytes, size_t(size)) && (size == 0 || fread(bytes->data(), 1, size_t(size), file) == size_t(size));
  }
  fclose(file);
  return ok;
}

bool ReadArchiveFile(const std::string& name, std::vector<uint8_t>* bytes) {
  dvCFileSystem* files = g_pCore ? g_pCore->FileSystem : nullptr;
  const dvCZipEntry* entry = files ? files->FindFile(name.c_str()) : nullptr;
  if (!entry || !Resize(bytes, entry->UncompressedSize)) return false;
  return files->ReadFile(entry, bytes->data(), bytes->size());
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The texture search folders in order on disk, then the same folders in the
// catalogue (the working directory's archives before "data/").
bool FindModelFile(const char* name, ModelFile* out) {
  const dvCTextureManager* textures = g_pCore ? g_pCore->TextureManager : nullptr;
  const uint32_t numPaths = textures && textures->NumPaths ? textures->NumPaths : 1;
  auto pathAt = [&](uint32_t i) { return textures && textures->NumPaths ? textures->Paths[i] : ""; };
  for (uint32_t i = 0; i < numPaths; ++i) {
    const std::string folder = pathAt(i);
    out->Path = folder.empty() ? std::string(name) : folder + "/" + name;
    if (MapDiskFile(out->Path, out)) {
      out->InArchive = false;
      out->Folder = FolderOf(out->Path);
      return true;
    }
  }
  const dvCFileSystem* files = g_pCore ? g_pCore->FileSystem : nullptr;
  for (uint32_t i = 0; files && i < numPaths; ++i) {
    const std::string folder = pathAt(i);
    for (const char* prefix : files->DataDir) {
      out->Path = std::string(prefix) + (folder.empty() ? "" : folder + "/") + name;
      if (ReadArchiveFile(out->Path, &out->Bytes)) {
        out->Data = out->Bytes.data();
        out->Size = out->Bytes.size();
        out->InArchive = true;
        out->Folder = FolderOf(out->Path);
        return true;
      }
    }
  }
  return false;
}

// A file the model names, beside it: on disk for a model from disk, in the
// catalogue for one from an archive. The readers hand over clean relative
// names only; checked again here, since this is what opens files.
bool FetchBesideModel(void* context, const char* relativeName, std::vector<uint8_t>* bytes,
                      std::string* reason) {
  const ModelFile* model = static_cast<const ModelFile*>(context);
  std::string clean;
  if (!dvCleanRelativeName(relativeName, &clean)) {
    *reason = std::string("it names the file \"") + relativeName + "\" outside its folder";
    return false;
  }
  const std::string path = model->Folder + clean;
  if (model->InArchive ? ReadArchiveFile(path, bytes) : ReadDiskFile(path, bytes)) return true;
  *reason = "cannot find " + path;
  return false;
}

bool EndsWith(const char* name, const char* suffix) {
  const size_t length = strlen(name), suffixLength = strlen(suffix);
  if (length < suffixLength) return false;
  for (size_t i = 0; i < suffixLength; ++i)
    if (tolower((unsigned char)name[length - suffixLength + i]) != suffix[i]) return false;
  return true;
}

// ---- building the model ------------------------------------------------------

// The one block a loaded model owns: meshes, then every mesh's materials,
// then every mesh's ranges.
struct ModelBlock {
  void* Memory;
  dvCMesh* Meshes;
  dvCMaterial* Materials;
  dvCMeshRange* Ranges;
};

bool AllocateBlock(const dvModelData& data, ModelBlock* block) {
  size_t numRanges = 0;
  for (const dvModelMeshData& mesh : data.Meshes) numRanges += mesh.Ranges.size();
  const size_t meshBytes = data.Meshes.size() * sizeof(dvCMesh);
  const size_t materialBytes = numRanges * sizeof(dvCMaterial);
  block->Memory = calloc(1, meshBytes + materialBytes + numRanges * sizeof(dvCMeshRange));
  if (!block->Memory) return false;
  uint8_t* bytes = static_cast<uint8_t*>(block->Memory);
  block->Meshes = reinterpret_cast<dvCMesh*>(bytes);
  block->Materials = reinterpret_cast<dvCMaterial*>(bytes + meshBytes);
  block->Ranges = reinterpret_cast<dvCMeshRange*>(bytes + meshBytes + materialBytes);
  return true;
}

// The geometry's home: the readers write each mesh into a vertex and an
// index buffer that this sink makes and keeps locked until reading ends.
struct MeshBuffers {
  IDirect3DVertexBuffer9* Vertices;
  IDirect3DIndexBuffer9* Indices;
};

struct BufferSink {
  IDirect3DDevice9* Device;
  std::vector<MeshBuffers> Made;  // one per mesh, in the readers' order
  bool Failed;                    // the device would not make or lock one
};

bool TakeBuffers(void* context, uint32_t numVertices, uint32_t numIndices, bool narrowAllowed,
                 dvCModelVertex** vertices, void** indices, bool* narrow) {
  BufferSink* sink = static_cast<BufferSink*>(context);
  MeshBuffers made = {nullptr, nullptr};
  *narrow = narrowAllowed;  // 16-bit indices wherever they fit
  const UINT vertexBytes = numVertices * UINT(sizeof(dvCModelVertex));
  const UINT indexBytes = numIndices * (*narrow ? 2u : 4u);
  void* lockedVertices = nullptr;
  void* lockedIndices = nullptr;
  bool ok = SUCCEEDED(sink->Device->CreateVertexBuffer(vertexBytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED,
                                                       &made.Vertices, nullptr)) &&
            SUCCEEDED(sink->Device->CreateIndexBuffer(indexBytes, D3DUSAGE_WRITEONLY,
                                                      *narrow ? D3DFMT_INDEX16 : D3DFMT_INDEX32, D3DPOOL_MANAGED,
                                                      &made.Indices, nullptr));
  if (ok && (FAILED(made.Vertices->Lock(0, 0, &lockedVertices, 0)) || !lockedVertices)) {
    lockedVertices = nullptr;
    ok = false;
  }
  if (ok && (FAILED(made.Indices->Lock(0, 0, &lockedIndices, 0)) || !lockedIndices)) {
    lockedIndices = nullptr;
    ok = false;
  }
  if (!ok) {
    if (lockedVertices) made.Vertices->Unlock();
    if (made.Indices) made.Indices->Release();
    if (made.Vertices) made.Vertices->Release();
    sink->Failed = true;
    return false;
  }
  sink->Made.push_back(made);
  *vertices = static_cast<dvCModelVertex*>(lockedVertices);
  *indices = lockedIndices;
  return true;
}

// Reading is over: every buffer unlocked, and given back too when it failed.
void EndBuffers(BufferSink* sink, bool keep) {
  for (MeshBuffers& made : sink->Made) {
    made.Vertices->Unlock();
    made.Indices->Unlock();
    if (keep) continue;
    made.Indices->Release();
    made.Vertices->Release();
  }
  if (!keep) sink->Made.clear();
}

// One texture reference per image, held while the materials take theirs.
// Embedded images are named after the model ("<model>#image<N>"), files after
// where they were found, so that models sharing a file share its texture.
bool MakeImageTextures(const ModelFile& file, const dvModelData& data, std::vector<dvCTexture*>* textures,
                       std::string* reason) {
  dvCTextureManager* manager = g_pCore ? g_pCore->TextureManager : nullptr;
  if (!manager) {
    *reason = "there is no texture manager";
    return false;
  }
  for (size_t i = 0; i < data.Images.size(); ++i) {
    const dvModelImageData& image = data.Images[i];
    dvCTexture* texture = nullptr;
    if (!image.Bytes.empty()) {
      const std::string name = file.Path + "#image" + std::to_string(i);
      texture = manager->CreateFromMemory(name.c_str(), image.Bytes.data(), uint32_t(image.Bytes.size()));
      if (!texture) *reason = "image " + std::to_string(i) + " cannot be read";
    } else {
      std::vector<uint8_t> bytes;
      std::string why;
      if (FetchBesideModel(const_cast<ModelFile*>(&file), image.Uri.c_str(), &bytes, &why)) {
        const std::string name = file.Folder + image.Uri;
        texture = manager->CreateFromMemory(name.c_str(), bytes.data(), uint32_t(bytes.size()));
        if (!texture) *reason = "the image " + name + " cannot be read";
      } else if (!image.SearchName.empty()) {
        texture = manager->Create(image.SearchName.c_str());
        if (!texture) *reason = "cannot find the texture " + image.SearchName;
      } else {
        *reason = why;
      }
    }
    if (!texture) return false;
    textures->push_back(texture);
  }
  return true;
}

void GiveBackTextures(std::vector<dvCTexture*>* textures) {
  dvCTextureManager* manager = g_pCore ? g_pCore->TextureManager : nullptr;
  for (dvCTexture*& texture : *textures)
    if (manager) manager->Destroy(&texture);
  textures->clear();
}

}  // namespace

void dvCModelManager::Clear() { memset(this, 0, sizeof(*this)); }

static dvCModelQueue* MakeQueue();

bool dvCModelManager::Init(uint32_t elementsPerArray) {
  DV_LOG("dvCModelManager::Init", "Initializing dvCModelManager\n");
  Clear();
  Models.Init(sizeof(dvCModel), elementsPerArray);
  Light = {{0.35f, -0.8f, 0.5f}, {0.6f, 0.6f, 0.6f}, {0.4f, 0.4f, 0.4f}};
  // Without it, Queue draws at once.
  Queued = MakeQueue();
  if (!Queued) DV_ERROR("dvCModelManager::Init", "Failed to make room for the draw queue: models queued are drawn at once\n");
  return true;
}

void dvCModelManager::Shutdown() {
  DV_LOG("dvCModelManager::Shutdown", "Shutting down dvCModelManager\n");
  Models.VisitLive<dvCModel>([this](dvCModel& model) {
    DV_ERROR("dvCModelManager::Shutdown", "Found not destroyed model: %s\n", model.Name);
    dvCModel* handle = &model;
    Destroy(&handle);
  });
  Models.Destroy();
  Models.Clear();
  free(Queued);
  Queued = nullptr;
}

// The animation manager shares a clip by name, so the reference taken for
// "FILE#INDEX" is the model's own while the model lives.
static void GiveBackClips(dvCModel* model) {
  for (uint32_t c = 0; model->Clips && c < model->NumClips; ++c) g_pCore->AnimationManager->Destroy(&model->Clips[c]);
  free(model->Clips);
  model->Clips = nullptr;
  model->NumClips = 0;
}

// One animation record per clip of the file, or false with the reason (and
// nothing kept) when the manager has no room for them.
static bool TakeClips(dvCModel* model, const dvModelData& data, std::string* reason) {
  if (data.Clips.empty()) return true;
  dvCAnimationManager* animations = g_pCore->AnimationManager;
  if (!animations) return true;  // a core without one: the model is drawn all the same
  model->Clips = static_cast<dvCAnimation**>(calloc(data.Clips.size(), sizeof(dvCAnimation*)));
  if (!model->Clips) {
    *reason = "out of memory";
    return false;
  }
  for (const std::vector<uint8_t>& clip : data.Clips) {
    char name[sizeof(model->Name)];
    const int length = snprintf(name, sizeof(name), "%s#%u", model->Name, model->NumClips);
    dvCAnimation* animation =
        length > 0 && size_t(length) < sizeof(name) ? animations->Create(name, clip.data(), clip.size()) : nullptr;
    if (!animation) {
      *reason = "its clips cannot be kept (a name too long for \"#INDEX\", or no memory)";
      GiveBackClips(model);
      return false;
    }
    model->Clips[model->NumClips++] = animation;
  }
  return true;
}

dvCModel* dvCModelManager::Create(const char* name, uint32_t numBones, dvCMesh* meshes,
                                  uint32_t numMeshes) {
  if (!name || !name[0]) {
    DV_ERROR("dvCModelManager::Create", "Failed to create model, no name specified\n");
    return nullptr;
  }
  dvCModel* model = Models.FindByName<dvCModel>(name);
  if (model) {
    DV_WARNING("dvCModelManager::Create",
               "Model: %s has already been created, returning the already created model\n",
               name);
    return model;
  }
  dvCBone* bones = nullptr;
  if (numBones > 0) bones = static_cast<dvCBone*>(calloc(numBones, sizeof(dvCBone)));
  if ((numBones > 0 && !bones) || (numMeshes > 0 && !meshes) ||
      strlen(name) >= sizeof(model->Name)) {
    free(bones);
    DV_ERROR("dvCModelManager::Create", "Failed to create model: %s\n", name);
    return nullptr;
  }
  for (uint32_t b = 0; b < numBones; ++b) bones[b].Node.Init();

  model = Models.TakeSlot<dvCModel>();
  if (!model) {  // the container wrote the error line
    free(bones);
    return nullptr;
  }
  DV_LOG("dvCModelManager::Create", " Creating model: %s\n", name);
  model->Bones = bones;
  model->NumBones = numBones;
  model->Meshes = meshes;
  model->NumMeshes = meshes ? numMeshes : 0;
  CopyString(model->Name, sizeof(model->Name), name);
  return model;
}

static void ForgetQueued(dvCModelQueue* queue, const dvCModel* model);

void dvCModelManager::Destroy(dvCModel** handle) {
  if (!handle) return;
  dvCModel* model = *handle;
  if (!model || !model->Name[0]) {
    *handle = nullptr;
    return;
  }
  if (!Models.FindArrayOf(model)) {
    DV_ERROR("dvCModelManager::Destroy", "Failed to destroy model: %s\n", model->Name);
    CopyString(model->Name, sizeof(model->Name), "");
    *handle = nullptr;
    return;
  }  ForgetQueued(Queued, model);

  DV_LOG("dvCModelManager::Destroy", " Destroying model: %s\n", model->Name);
  for (uint32_t b = 0; model->Bones && b < model->NumBones; ++b)
    DetachNode(&model->Bones[b].Node);
  for (uint32_t m = 0; model->Meshes && m < model->NumMeshes; ++m)
    ReleaseMesh(&model->Meshes[m]);
  free(model->Bones);
  model->Bones = nullptr;
  GiveBackClips(model);
  if (model->Posed) model->Posed->Shutdown();
  delete model->Posed;
  model->Posed = nullptr;
  delete model->Pose;
  model->Pose = nullptr;
  if (model->OwnedBlock) {  // a loaded model's meshes live in its block
    free(model->OwnedBlock);
    model->OwnedBlock = nullptr;
    model->Meshes = nullptr;
  }
  CopyString(model->Name, sizeof(model->Name), "");
  *handle = nullptr;
  Models.ReleaseSlot(model);
}

// How a material is drawn, from the file's material: glTF's wraps as
// Direct3D's texture addressing, the emitted light as a colour.
static void SetDrawing(const dvModelMaterialData& from, dvCMaterial* to) {
  to->Alpha = from.Alpha;
  to->DoubleSided = from.DoubleSided ? 1 : 0;
  to->AlphaCutoff = from.AlphaCutoff;
  auto address = [](uint32_t wrap) -> uint8_t {
    return wrap == 33071 ? uint8_t(D3DTADDRESS_CLAMP) : wrap == 33648 ? uint8_t(D3DTADDRESS_MIRROR) : 0;
  };
  to->AddressU = address(from.WrapS);
  to->AddressV = address(from.WrapT);
  // glTF's NEAREST 9728, LINEAR 9729, then {NEAREST, LINEAR}_MIPMAP_{NEAREST, LINEAR} 9984-9987.
  const int32_t min = from.MinFilter;
  to->MagFilter = from.MagFilter == 9728 ? dvFilterNearest : from.MagFilter == 9729 ? dvFilterLinear : dvFilterDefault;
  to->MinFilter = min == 9728 || min == 9984 || min == 9986 ? dvFilterNearest
                  : min == 9729 || min == 9985 || min == 9987 ? dvFilterLinear
                                                              : dvFilterDefault;
  to->MipFilter = min == 9728 || min == 9729 ? dvFilterNone
                  : min == 9984 || min == 9985 ? dvFilterNearest
                  : min == 9986 || min == 9987 ? dvFilterLinear
                                               : dvFilterDefault;
  auto byte = [](float value) -> uint32_t {
    return value > 0 ? value < 1 ? uint32_t(value * 255.0f + 0.5f) : 255u : 0u;
  };
  to->Emissive = byte(from.Emissive[0]) << 16 | byte(from.Emissive[1]) << 8 | byte(from.Emissive[2]);
  auto unit = [](float value) { return value > 0 ? value < 1 ? value : 1.0f : 0.0f; };
  to->Metallic = unit(from.Metallic);
  to->Smoothness = 1.0f - unit(from.Roughness);
  // Without its texture a factor tilts or darkens nothing.
  const bool normalMap = from.Images[dvSlotNormal] >= 0, occlusionMap = from.Images[dvSlotOcclusion] >= 0;
  to->NormalScale = normalMap && isfinite(from.NormalScale) ? from.NormalScale : 0.0f;
  to->OcclusionStrength = occlusionMap ? unit(from.OcclusionStrength) : 0.0f;
  to->SecondUv = from.SecondUv;
}

// The n-th draw of the pose copy is the model's n-th mesh and its
// primitives the mesh's ranges, so an instance draws with the model's own
// materials: true when the copy matches the meshes so.
static bool PoseMatches(const dvCModel* model, const dvModelPoseData& pose) {
  if (pose.Draws.size() != model->NumMeshes) return false;
  for (size_t d = 0; d < pose.Draws.size(); ++d) {
    const dvModelPoseDraw& draw = pose.Draws[d];
    if (draw.Mesh >= pose.Meshes.size() || pose.Meshes[draw.Mesh].Primitives.size() != model->Meshes[d].NumMaterials)
      return false;
  }
  return true;
}

// The pose copy made in the same read as the meshes, kept by the model.
static bool KeepPose(dvCModel* model, dvModelData& data, std::string* reason) {
  if (!PoseMatches(model, data.Pose)) {
    *reason = "its pose does not match its meshes";
    return false;
  }
  model->Pose = new (std::nothrow) dvModelPoseData;
  if (!model->Pose) {
    *reason = "out of memory";
    return false;
  }
  model->Pose->Meshes.swap(data.Pose.Meshes);  // swapped, not copied: nothing to allocate
  model->Pose->Nodes.swap(data.Pose.Nodes);
  model->Pose->Skins.swap(data.Pose.Skins);
  model->Pose->Draws.swap(data.Pose.Draws);
  model->Pose->NumVertices = data.Pose.NumVertices;
  return true;
}

// Buffers, texture references and the block first; the record last, so a
// failure gives back what was made and leaves no model behind.
static dvCModel* Build(dvCModelManager* manager, const char* name, const ModelFile& source,
                       dvModelData& data, BufferSink* buffers, std::string* reason) {
  ModelBlock block;
  if (buffers->Made.size() != data.Meshes.size() || !AllocateBlock(data, &block)) {
    for (MeshBuffers& made : buffers->Made) {
      made.Indices->Release();
      made.Vertices->Release();
    }
    buffers->Made.clear();
    *reason = "out of memory";
    return nullptr;
  }
  // The meshes own the buffers from here on: a failure gives them back
  // with the rest.
  for (size_t m = 0; m < buffers->Made.size(); ++m) {
    block.Meshes[m].VertexBuffer = buffers->Made[m].Vertices;
    block.Meshes[m].IndexBuffer = buffers->Made[m].Indices;
  }
  buffers->Made.clear();
  std::vector<dvCTexture*> images;
  bool ok = MakeImageTextures(source, data, &images, reason);
  dvCTextureManager* textures = g_pCore->TextureManager;
  dvCMaterial* material = block.Materials;
  dvCMeshRange* range = block.Ranges;
  uint32_t made = 0;
  for (; ok && made < data.Meshes.size(); ++made) {
    const dvModelMeshData& meshData = data.Meshes[made];
    dvCMesh& mesh = block.Meshes[made];
    mesh.Materials = material;
    mesh.Ranges = range;
    for (const dvModelRangeData& r : meshData.Ranges) {
      *range++ = r.Range;
      SetDrawing(data.Materials[r.Material], material);
      for (uint32_t slot = 0; slot < dvNumModelSlots; ++slot) {
        const int32_t image = data.Materials[r.Material].Images[slot];
        // Each slot holds a reference of its own, shared by name.
        if (image >= 0) material->Textures[slot] = textures->CreateFromMemory(images[size_t(image)]->Name, nullptr, 0);
      }
      material++;
      mesh.NumMaterials++;
    }
  }
  GiveBackTextures(&images);
  dvCModel* model = ok ? manager->Create(name, uint32_t(data.Bones.size()), block.Meshes, uint32_t(data.Meshes.size()))
                       : nullptr;
  if (!model) {
    if (ok) *reason = "no room for the model";
    for (uint32_t m = 0; m < data.Meshes.size(); ++m) ReleaseMesh(&block.Meshes[m]);
    free(block.Memory);
    return nullptr;
  }
  model->OwnedBlock = block.Memory;
  if (!TakeClips(model, data, reason)) {
    manager->Destroy(&model);
    return nullptr;
  }

  for (uint32_t b = 0; b < model->NumBones; ++b) model->Bones[b].Node.Local = data.Bones[b].Local;
  for (uint32_t b = 0; b < model->NumBones; ++b)
    if (data.Bones[b].Parent >= 0) model->Bones[data.Bones[b].Parent].Node.AddChild(&model->Bones[b].Node);
  for (uint32_t b = 0; b < model->NumBones; ++b)
    if (!model->Bones[b].Node.Parent) model->Bones[b].Node.Update(true);
  model->BoundsMin.Set(data.BoundsMin[0], data.BoundsMin[1], data.BoundsMin[2]);
  model->BoundsMax.Set(data.BoundsMax[0], data.BoundsMax[1], data.BoundsMax[2]);
  if (data.HasPose && !KeepPose(model, data, reason)) {
    manager->Destroy(&model);
    return nullptr;
  }
  return model;
}

// The readers keep CPU-side data in standard containers; a model too large
// for the memory there is is a failure like any other, not the program's end.
static bool ReadModel(bool isX, ModelFile* file, BufferSink* buffers, dvModelData* data,
                      std::string* reason) {
  dvModelSink sink = {&TakeBuffers, buffers};
  bool ok = false;
  try {
    ok = isX ? dvReadXFile(CurrentDevice(), file->Data, file->Size, data, reason, &sink)
             : dvReadGltf(file->Data, file->Size, &FetchBesideModel, file, data, reason, &sink, dvPoseIfAnimated);
  } catch (const std::bad_alloc&) {
    *data = dvModelData();
    *reason = "out of memory";
  }
  if (!ok && buffers->Failed) *reason = "the device cannot make its buffers";
  EndBuffers(buffers, ok);
  return ok;
}

dvCModel* dvCModelManager::Load(const char* fileName) {
  if (!fileName || !fileName[0]) {
    DV_ERROR("dvCModelManager::Load", "Failed to load model: : no file name given\n");
    return nullptr;
  }
  dvCModel* model = Models.FindByName<dvCModel>(fileName);
  if (model) return model;

  ModelFile file;
  BufferSink buffers;
  buffers.Device = CurrentDevice();
  buffers.Failed = false;
  std::string reason;
  dvModelData data;
  const bool isX = EndsWith(fileName, ".x");
  if (!EndsWith(fileName, ".gltf") && !EndsWith(fileName, ".glb") && !isX)
    reason = "not a .gltf, .glb or .x file";
  else if (strlen(fileName) >= sizeof(model->Name))
    reason = "the name is longer than 255 characters";
  else if (!CurrentDevice())
    reason = "there is no Direct3D device";
  else if (!FindModelFile(fileName, &file))
    reason = "cannot find it in the texture search folders or the archives";
  else if (!ReadModel(isX, &file, &buffers, &data, &reason))
    ;  // the reader said why
  else
    model = Build(this, fileName, file, data, &buffers, &reason);
  CloseModelFile(&file);
  if (!model) {
    DV_ERROR("dvCModelManager::Load", "Failed to load model: %s: %s\n", fileName, reason.c_str());
    return nullptr;
  }
  for (const std::string& warning : data.Warnings)
    DV_WARNING("dvCModelManager::Load", "Model %s: %s\n", fileName, warning.c_str());
  DV_LOG("dvCModelManager::Load",
         " Loading model: %s (%u meshes, %u vertices, %u triangles, %u materials, %u textures, %u bones)\n",
         fileName, model->NumMeshes, data.NumVertices, data.NumTriangles, (uint32_t)data.Materials.size(),
         (uint32_t)data.Images.size(), model->NumBones);
  return model;
}

// ---- drawing ---------------------------------------------------------------------

namespace {

const D3DMATRIX* AsD3D(const dvCMatrix* m) { return reinterpret_cast<const D3DMATRIX*>(m); }

// The model light on the fixed-function pipeline's light 0, and the ambient
// level, so that the faces turned away keep their colour.
void SetFixedFunctionLight(IDirect3DDevice9* device, const dvCModelLight& from) {
  D3DLIGHT9 light;
  memset(&light, 0, sizeof(light));
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse.r = from.Colour[0];
  light.Diffuse.g = from.Colour[1];
  light.Diffuse.b = from.Colour[2];
  light.Diffuse.a = 1.0f;
  light.Direction.x = from.Direction[0];
  light.Direction.y = from.Direction[1];
  light.Direction.z = from.Direction[2];
  device->SetLight(0, &light);
  device->LightEnable(0, TRUE);
  auto level = [](float value) -> DWORD { return value > 0 ? value < 1 ? DWORD(value * 255.0f + 0.5f) : 255u : 0u; };
  device->SetRenderState(D3DRS_AMBIENT, D3DCOLOR_XRGB(level(from.Ambient[0]), level(from.Ambient[1]), level(from.Ambient[2])));
  device->SetRenderState(D3DRS_LIGHTING, TRUE);
  device->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
  device->SetRenderState(D3DRS_COLORVERTEX, TRUE);
  device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
  device->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
}

// Stage 0's alpha: texture x vertex colour while a model draws (true), the
// device's default (the texture's) after it.
void SetBaseAlpha(IDirect3DDevice9* device, bool model) {
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, model ? D3DTOP_MODULATE : D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
}

IDirect3DBaseTexture9* TextureOf(const dvCMaterial& material, uint32_t slot) {
  return material.Textures[slot] ? material.Textures[slot]->Texture : nullptr;
}

D3DPRIMITIVETYPE PrimitiveType(uint32_t kind) {
  return kind == dvDrawLines ? D3DPT_LINELIST : kind == dvDrawPoints ? D3DPT_POINTLIST : D3DPT_TRIANGLELIST;
}

// Lines and points are drawn unlit, in their vertex colour.
void DrawRange(IDirect3DDevice9* device, const dvCMeshRange& range) {
  if (range.Kind != dvDrawTriangles) device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->DrawIndexedPrimitive(PrimitiveType(range.Kind), INT(range.BaseVertex), 0, range.NumVertices,
                               range.StartIndex, range.NumTriangles);
  if (range.Kind != dvDrawTriangles) device->SetRenderState(D3DRS_LIGHTING, TRUE);
}

DWORD FilterOf(uint8_t filter) {
  return filter == dvFilterNearest ? D3DTEXF_POINT : filter == dvFilterNone ? D3DTEXF_NONE : D3DTEXF_LINEAR;
}

// The states a material draws with: culling, alpha test or blending, its
// textures' addressing and filters (on the first `stages` stages: the base
// colour's alone for the fixed-function pipeline, every slot's for the
// shaders, which read them all with the base colour's sampler) and the
// emitted light. Set only where they differ from the previous material's
// (the last one drawn, or null for the engine's defaults). Base colour alpha
// is texture x vertex colour, as glTF multiplies them.
void ApplyMaterial(IDirect3DDevice9* device, const dvCMaterial* material, const dvCMaterial* previous, DWORD cull,
                   uint32_t stages) {
  static const dvCMaterial kDefaults = {};
  const dvCMaterial& now = material ? *material : kDefaults;
  const dvCMaterial& was = previous ? *previous : kDefaults;
  if (!previous || now.DoubleSided != was.DoubleSided)
    device->SetRenderState(D3DRS_CULLMODE, now.DoubleSided ? DWORD(D3DCULL_NONE) : cull);
  if (!previous || now.Alpha != was.Alpha || now.AlphaCutoff != was.AlphaCutoff) {
    device->SetRenderState(D3DRS_ALPHATESTENABLE, now.Alpha == dvAlphaMask);
    if (now.Alpha == dvAlphaMask) {
      const float cutoff = now.AlphaCutoff * 255.0f + 0.5f;
      device->SetRenderState(D3DRS_ALPHAREF, cutoff <= 0 ? 0 : cutoff >= 255 ? 255 : DWORD(cutoff));
      device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    }
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, now.Alpha == dvAlphaBlend);
    device->SetRenderState(D3DRS_ZWRITEENABLE, now.Alpha != dvAlphaBlend);
    if (now.Alpha == dvAlphaBlend) {
      device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
      device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }
  }
  for (uint32_t stage = 0; stage < stages; ++stage) {
    if (!previous || now.AddressU != was.AddressU || now.AddressV != was.AddressV) {
      device->SetSamplerState(stage, D3DSAMP_ADDRESSU, now.AddressU ? now.AddressU : DWORD(D3DTADDRESS_WRAP));
      device->SetSamplerState(stage, D3DSAMP_ADDRESSV, now.AddressV ? now.AddressV : DWORD(D3DTADDRESS_WRAP));
    }
    if (!previous || now.MinFilter != was.MinFilter || now.MagFilter != was.MagFilter ||
        now.MipFilter != was.MipFilter) {
      device->SetSamplerState(stage, D3DSAMP_MINFILTER, FilterOf(now.MinFilter));
      device->SetSamplerState(stage, D3DSAMP_MAGFILTER, FilterOf(now.MagFilter));
      device->SetSamplerState(stage, D3DSAMP_MIPFILTER, FilterOf(now.MipFilter));
    }
  }
  if (!previous || now.Emissive != was.Emissive) {
    D3DMATERIAL9 lit;
    memset(&lit, 0, sizeof(lit));
    lit.Diffuse.r = lit.Diffuse.g = lit.Diffuse.b = lit.Diffuse.a = 1.0f;
    lit.Ambient = lit.Diffuse;
    lit.Emissive.r = float((now.Emissive >> 16) & 0xFF) / 255.0f;
    lit.Emissive.g = float((now.Emissive >> 8) & 0xFF) / 255.0f;
    lit.Emissive.b = float(now.Emissive & 0xFF) / 255.0f;
    device->SetMaterial(&lit);
  }
}

// The device's own filters (nearest texel, no mip levels), which the rest of
// the engine's drawing, text and sprites among it, is made for.
void RestoreFilters(IDirect3DDevice9* device) {
  device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
}

// Columns of m as shader constants: c.x = dot(row vector, column).
void Columns(const dvCMatrix& m, int count, float* out) {
  for (int c = 0; c < count; ++c)
    for (int r = 0; r < 4; ++r) out[4 * c + r] = m.At(r, c);
}

DWORD Reversed(DWORD cull) {
  return cull == DWORD(D3DCULL_CCW) ? DWORD(D3DCULL_CW) : cull == DWORD(D3DCULL_CW) ? DWORD(D3DCULL_CCW) : cull;
}

// One Draw or DrawPosed: the device states it set once, the material drawn
// last, the shaders and textures bound, so that a state is set only when it
// changes; and the way back to the engine's defaults.
struct Drawing {
  IDirect3DDevice9* Device;
  const dvCModelShaders* Shaders;  // null: the fixed-function pipeline
  DWORD Cull;                      // the caller's
  uint32_t Stages;                 // texture stages a material uses
  const dvCMaterial* Previous;     // the material drawn last, or null
  bool Shading;                    // the material shaders are bound
  bool ShaderKnown;                // Shading and Vertex say what the device holds
  bool TexturesKnown;              // Textures and the constants of Previous too
  IDirect3DVertexShader9* Vertex;
  IDirect3DBaseTexture9* Textures[dvCModelShaders::kStages];

  void Begin(IDirect3DDevice9* device, const dvCModelShaders& shaders, const dvCModelLight& light,
             const dvCMatrix& view, const dvCMatrix& projection) {
    Device = device;
    Shaders = shaders.Ready() ? &shaders : nullptr;
    Stages = Shaders ? dvCModelShaders::kStages : 1;
    Previous = nullptr;
    ShaderKnown = TexturesKnown = false;
    Cull = D3DCULL_CCW;
    device->GetRenderState(D3DRS_CULLMODE, &Cull);
    device->SetTransform(D3DTS_VIEW, AsD3D(&view));
    device->SetTransform(D3DTS_PROJECTION, AsD3D(&projection));
    SetFixedFunctionLight(device, light);  // lines and points, or everything without the shaders
    SetBaseAlpha(device, true);
    if (!Shaders) return;
    float vertex[4 * dvCModelShaders::kSecondUv];
    memset(vertex, 0, sizeof(vertex));
    dvCMatrix viewProjection;
    viewProjection.Multiply(view, projection);
    Columns(viewProjection, 4, vertex + 4 * dvCModelShaders::kViewProjection);
    // The eye is where the view's rotation takes its translation back to.
    for (int i = 0; i < 3; ++i)
      vertex[4 * dvCModelShaders::kEye + i] =
          -(view.At(3, 0) * view.At(i, 0) + view.At(3, 1) * view.At(i, 1) + view.At(3, 2) * view.At(i, 2));
    const float factors[4] = {0.0f, 0.0f, 3.0f * 255.0f, 1.0f};
    memcpy(vertex + 4 * dvCModelShaders::kFactors, factors, sizeof(factors));
    device->SetVertexShaderConstantF(0, vertex, dvCModelShaders::kSecondUv);
    float pixel[4 * (dvCModelShaders::kFace + 1)];
    memset(pixel, 0, sizeof(pixel));
    const float* d = light.Direction;
    const float length = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int c = 0; c < 3; ++c) {
      pixel[4 * dvCModelShaders::kToLight + c] = length > 0 ? -d[c] / length : 0.0f;
      pixel[4 * dvCModelShaders::kLightColour + c] = light.Colour[c];
      pixel[4 * dvCModelShaders::kAmbient + c] = light.Ambient[c];
    }
    pixel[4 * dvCModelShaders::kFace] = 1.0f;
    device->SetPixelShaderConstantF(0, pixel, dvCModelShaders::kFace + 1);
  }

  // The vertex shader for what comes next, with the material pixel shader
  // beside it; null: the fixed-function pipeline (lines and points, effects).
  void Use(IDirect3DVertexShader9* shader) {
    if (ShaderKnown && shader == Vertex) return;
    Device->SetVertexShader(shader);
    if (!ShaderKnown || Shading != (shader != nullptr)) Device->SetPixelShader(shader ? Shaders->Material : nullptr);
    Vertex = shader;
    Shading = shader != nullptr;
    ShaderKnown = true;
  }

  // Where the next mesh is: for the shaders, or the fixed-function pipeline.
  void Place(const dvCMatrix& world) {
    if (Shading) {
      float columns[12];
      Columns(world, 3, columns);
      Device->SetVertexShaderConstantF(dvCModelShaders::kWorld, columns, 3);
    } else {
      Device->SetTransform(D3DTS_WORLD, AsD3D(&world));
    }
  }

  // The material's states, textures and constants, where they differ from
  // the last material's.
  void Apply(const dvCMaterial& material) {
    ApplyMaterial(Device, &material, Previous, Cull, Stages);
    for (uint32_t slot = 0; slot < Stages; ++slot) {
      IDirect3DBaseTexture9* texture = TextureOf(material, slot);
      if (!texture && Shaders) texture = Shaders->White;
      if (TexturesKnown && Textures[slot] == texture) continue;
      Device->SetTexture(slot, texture);
      Textures[slot] = texture;
    }
    const dvCMaterial* was = TexturesKnown ? Previous : nullptr;
    TexturesKnown = true;
    if (Shaders && (!was || was->SecondUv != material.SecondUv)) {
      float second[4];
      for (uint32_t slot = 1; slot < dvNumModelSlots; ++slot) second[slot - 1] = (material.SecondUv >> slot) & 1;
      Device->SetVertexShaderConstantF(dvCModelShaders::kSecondUv, second, 1);
    }
    if (Shaders && (!was || was->Emissive != material.Emissive || was->Metallic != material.Metallic ||
                    was->Smoothness != material.Smoothness || was->NormalScale != material.NormalScale ||
                    was->OcclusionStrength != material.OcclusionStrength)) {
      const float constants[8] = {float((material.Emissive >> 16) & 0xFF) / 255.0f,
                                  float((material.Emissive >> 8) & 0xFF) / 255.0f,
                                  float(material.Emissive & 0xFF) / 255.0f,
                                  0.0f,
                                  material.Metallic,
                                  1.0f - material.Smoothness,
                                  material.NormalScale,
                                  material.OcclusionStrength};
      Device->SetPixelShaderConstantF(dvCModelShaders::kEmissive, constants, 2);
    }
    Previous = &material;
  }

  // After an effect, which binds shaders and textures of its own.
  void Forget() { ShaderKnown = TexturesKnown = false; }

  // Triangles of a material, drawn by draw() with front faces facing the
  // way frontCull keeps; the shaders draw a double-sided one twice, the
  // second time its back, lit from its own side.
  template <typename Draw>
  void Triangles(const dvCMaterial& material, DWORD frontCull, Draw draw) {
    if (!Shading || !material.DoubleSided || frontCull == DWORD(D3DCULL_NONE)) {
      draw();
      return;
    }
    const float back[4] = {-1.0f, 0.0f, 0.0f, 0.0f}, front[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    Device->SetRenderState(D3DRS_CULLMODE, frontCull);
    draw();
    Device->SetRenderState(D3DRS_CULLMODE, Reversed(frontCull));
    Device->SetPixelShaderConstantF(dvCModelShaders::kFace, back, 1);
    draw();
    Device->SetPixelShaderConstantF(dvCModelShaders::kFace, front, 1);
  }

  // The engine's defaults for whoever draws next (the device's filters too).
  void End() {
    if (Previous) ApplyMaterial(Device, nullptr, Previous, Cull, Stages);
    Device->SetRenderState(D3DRS_CULLMODE, Cull);
    RestoreFilters(Device);
    SetBaseAlpha(Device, false);
    Device->SetVertexShader(nullptr);
    Device->SetPixelShader(nullptr);
    for (uint32_t slot = 0; slot < Stages; ++slot) Device->SetTexture(slot, nullptr);
    Device->SetRenderState(D3DRS_LIGHTING, FALSE);
  }
};

// One object to draw: a model at rest (dvCModelManager::Draw) or posed
// (an instance's state), and where.
struct QueuedObject {
  const dvCModel* Model;
  dvPoseState* State;  // null: at rest
  dvCMatrix World;
};

// One range (at rest: mesh and range) or primitive (posed: draw and
// primitive) of a queued object.
struct QueueEntry {
  uintptr_t Effect, Texture;  // opaque and masked meshes are grouped by these
  float Depth;                // blended ones are drawn far to near
  uint32_t Sequence;          // the order they came in, which ties keep
  uint32_t Object, A, B;
};

bool ByState(const QueueEntry& a, const QueueEntry& b) {
  if (a.Effect != b.Effect) return a.Effect < b.Effect;
  if (a.Texture != b.Texture) return a.Texture < b.Texture;
  return a.Sequence < b.Sequence;
}

bool FarToNear(const QueueEntry& a, const QueueEntry& b) {
  return a.Depth != b.Depth ? a.Depth > b.Depth : a.Sequence < b.Sequence;
}

// How far ahead of the camera a model-space point is (view space z).
float ViewDepth(const float* point, const dvCMatrix& worldView) {
  return point[0] * worldView.At(0, 2) + point[1] * worldView.At(1, 2) + point[2] * worldView.At(2, 2) +
         worldView.At(3, 2);
}

// A material's effect gets the matrices by their semantics and the material's
// textures on the stages of their slots; each of its passes draws the range.
void DrawWithEffect(IDirect3DDevice9* device, ID3DXEffect* effect, const dvCMaterial& material,
                    const dvCMeshRange& range, const dvCMatrix& world, const dvCMatrix& view,
                    const dvCMatrix& projection) {
  dvCMatrix worldView, worldViewProjection;
  worldView.Multiply(world, view);
  worldViewProjection.Multiply(worldView, projection);
  const struct {
    const char* Semantic;
    const dvCMatrix* Matrix;
  } matrices[] = {{"WORLD", &world}, {"VIEW", &view}, {"PROJECTION", &projection},
                  {"WORLDVIEWPROJECTION", &worldViewProjection}};
  for (const auto& m : matrices) {
    D3DXHANDLE handle = effect->GetParameterBySemantic(nullptr, m.Semantic);
    if (handle) effect->SetMatrix(handle, reinterpret_cast<const D3DXMATRIX*>(m.Matrix));
  }
  for (uint32_t slot = 0; slot < dvNumModelSlots; ++slot) device->SetTexture(slot, TextureOf(material, slot));
  UINT passes = 0;
  if (FAILED(effect->Begin(&passes, 0))) return;
  for (UINT pass = 0; pass < passes; ++pass) {
    if (FAILED(effect->BeginPass(pass))) continue;
    DrawRange(device, range);
    effect->EndPass();
  }
  effect->End();
  for (uint32_t slot = 1; slot < dvNumModelSlots; ++slot) device->SetTexture(slot, nullptr);
}

}  // namespace

// A file with skins, clips or morph targets had its pose copy made by Load,
// in the same read. One without any is only drawn, as a rule: its copy is
// made when a pose is asked for after all, by reading the file again, and
// kept only when that read matches the meshes loaded (a file changed on disk
// in between is refused rather than drawn with another file's materials).
static bool MakePose(dvCModel* model) {
  if (!EndsWith(model->Name, ".gltf") && !EndsWith(model->Name, ".glb")) return false;
  ModelFile file;
  dvModelData data;
  std::string reason = "cannot find it any more";
  bool ok = false;
  if (FindModelFile(model->Name, &file)) {
    try {
      ok = dvReadGltf(file.Data, file.Size, &FetchBesideModel, &file, &data, &reason, nullptr, dvPoseAlways);
      if (ok) ok = KeepPose(model, data, &reason);
      if (!ok && reason == "its pose does not match its meshes") reason = "it changed on disk since it was loaded";
    } catch (const std::bad_alloc&) {
      ok = false;
      reason = "out of memory";
    }
  }
  CloseModelFile(&file);
  if (!ok) DV_ERROR("dvCModelManager::Pose", "Failed to pose model: %s: %s\n", model->Name, reason.c_str());
  return ok;
}

// The clips of a model as their blocks (a clip force-destroyed elsewhere is null).
static const dvAnimationClip* ClipOf(const dvCModel* model, uint32_t clip) {
  return model->Clips[clip] && model->Clips[clip]->Data ? static_cast<const dvAnimationClip*>(model->Clips[clip]->Data)
                                                         : nullptr;
}

bool dvPreparePose(dvCModel* model, dvPoseState* state) {
  if (!model || !model->Name[0] || (!model->Pose && !MakePose(model))) return false;
  std::vector<const dvAnimationClip*> clips(model->NumClips);
  for (uint32_t c = 0; c < model->NumClips; ++c) clips[c] = ClipOf(model, c);
  uint32_t maxSamplers = 0, maxWidth = 0;
  dvClipNeeds(clips.data(), uint32_t(clips.size()), &maxSamplers, &maxWidth);
  dvInitPoseState(state, *model->Pose, maxSamplers, maxWidth);
  return true;
}

const dvAnimationClip* dvModelClip(const dvCModel* model, int32_t clip) {
  return model && clip >= 0 && uint32_t(clip) < model->NumClips ? ClipOf(model, uint32_t(clip)) : nullptr;
}

uint32_t dvCModelManager::Pose(dvCModel* model, int32_t clip, float seconds, float* positions, uint32_t capacity) {
  if (!model || clip < -1 || (clip >= 0 && !dvModelClip(model, clip))) return 0;
  try {
    dvPoseState state;
    if (!dvPreparePose(model, &state)) return 0;
    dvEvaluatePose(&state, dvModelClip(model, clip), seconds);
    return uint32_t(dvWritePose(&state, positions, positions ? capacity : 0));
  } catch (const std::bad_alloc&) {
    DV_ERROR("dvCModelManager::Pose", "Failed to pose model: %s: out of memory\n", model->Name);
    return 0;
  }
}

// ---- drawing posed models ---------------------------------------------------------

namespace {

bool MakeScratch(dvCModelManager* manager, IDirect3DDevice9* device, uint32_t vertices) {
  IDirect3DVertexBuffer9* buffer = nullptr;
  if (FAILED(device->CreateVertexBuffer(UINT(vertices * sizeof(dvCModelVertex)), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                        0, D3DPOOL_DEFAULT, &buffer, nullptr))) {
    DV_ERROR("dvCModelManager::ReadyPosed", "Failed to make room for %u posed vertices\n", vertices);
    return false;
  }
  if (manager->Scratch) manager->Scratch->Release();
  manager->Scratch = buffer;
  manager->ScratchVertices = vertices;
  manager->ScratchUsed = 0;
  return true;
}

}  // namespace

bool dvCModelManager::ReadyPosed(dvCModel* model) {
  IDirect3DDevice9* device = CurrentDevice();
  if (!model || !model->Pose) return false;
  if (!device) {
    DV_ERROR("dvCModelManager::ReadyPosed", "Failed to ready model: %s: there is no Direct3D device\n", model->Name);
    return false;
  }
  if (!model->Posed) {
    dvCPosedMeshes* posed = new (std::nothrow) dvCPosedMeshes;
    bool ok = posed != nullptr;
    if (ok) posed->Clear();
    try {
      ok = ok && posed->Init(device, *model->Pose, model->Name);
    } catch (const std::bad_alloc&) {
      posed->Shutdown();
      ok = false;
      DV_ERROR("dvCModelManager::ReadyPosed", "Failed to ready model: %s: out of memory\n", model->Name);
    }
    if (!ok) {
      delete posed;
      return false;
    }
    model->Posed = posed;
  }
  if (model->Posed->MaxVertices > ScratchVertices || (!Scratch && model->Posed->MaxVertices))
    return MakeScratch(this, device, model->Posed->MaxVertices > ScratchVertices ? model->Posed->MaxVertices
                                                                                  : ScratchVertices);
  return true;
}

// ---- one pass of drawing: Draw, DrawPosed and DrawQueued ------------------------

// The queue DrawQueued draws; made by Init, fixed in size.
struct dvCModelQueue {
  static const uint32_t kObjects = 1024, kOpaque = 16384, kBlended = 4096;
  QueuedObject Objects[kObjects];
  QueueEntry Opaque[kOpaque];
  QueueEntry Blended[kBlended];
  uint32_t NumObjects, NumOpaque, NumBlended, Sequence;
};

static dvCModelQueue* MakeQueue() { return static_cast<dvCModelQueue*>(calloc(1, sizeof(dvCModelQueue))); }

// A model going away takes the queue with it, rather than leave it pointing
// at freed meshes.
static void ForgetQueued(dvCModelQueue* queue, const dvCModel* model) {
  if (!queue) return;
  for (uint32_t k = 0; k < queue->NumObjects; ++k)
    if (queue->Objects[k].Model == model) {
      queue->NumObjects = queue->NumOpaque = queue->NumBlended = queue->Sequence = 0;
      return;
    }
}

namespace {

// Draws ranges and primitives of any objects in any order, keeping what is
// bound (buffers, the skin's palette) between them.
class Drawer {
 public:
  Drawer(dvCModelManager* manager, IDirect3DDevice9* device) : Manager(manager), Device(device) {
    const dvCCamera* camera = g_pCore->CameraManager ? g_pCore->CameraManager->CurrentCamera : nullptr;
    View.Identity();
    Projection.Identity();
    if (camera) {
      View = camera->View;
      Projection = camera->ActiveProjection();
    }
  }

  void Begin() {
    Device->SetVertexDeclaration(Manager->VertexDeclaration);
    Pass.Begin(Device, Manager->Shaders, Manager->Light, View, Projection);
    MirroredCull = Reversed(Pass.Cull);
  }
  void End() { Pass.End(); }

  // The object's entries, each given to add(entry, blended), which returns
  // false when it has no room (the entry is then drawn at once). Blended
  // entries carry their depth in this camera; ranges that draw nothing are
  // left out.
  template <typename Add>
  void Gather(const QueuedObject& object, uint32_t index, uint32_t* sequence, Add add) {
    dvCMatrix worldView;
    worldView.Multiply(object.World, View);
    auto offer = [&](const dvCMaterial& material, const float* centre, const dvCMatrix& placedView, uint32_t a,
                     uint32_t b) {
      QueueEntry entry = {reinterpret_cast<uintptr_t>(material.Shader ? material.Shader->Effect : nullptr),
                          reinterpret_cast<uintptr_t>(TextureOf(material, dvSlotBaseColour)),
                          0.0f, (*sequence)++, index, a, b};
      const bool blended = material.Alpha == dvAlphaBlend;
      if (blended) entry.Depth = ViewDepth(centre, placedView);
      if (!add(entry, blended)) Draw(object, a, b);
    };
    const dvCModel* model = object.Model;
    if (!object.State) {
      for (uint32_t m = 0; m < model->NumMeshes; ++m) {
        const dvCMesh& mesh = model->Meshes[m];
        if (!mesh.VertexBuffer || !mesh.IndexBuffer || !mesh.Ranges || !mesh.Materials) continue;
        for (uint32_t r = 0; r < mesh.NumMaterials; ++r) offer(mesh.Materials[r], mesh.Ranges[r].Centre, worldView, m, r);
      }
      return;
    }
    const dvModelPoseData& data = *object.State->Data;
    const dvCPosedMeshes* posed = model->Posed;
    for (size_t d = 0; d < data.Draws.size(); ++d) {
      const dvModelPoseDraw& draw = data.Draws[d];
      dvCMatrix placedView;
      placedView.Multiply(object.State->Worlds[draw.Node], worldView);
      for (size_t p = 0; p < data.Meshes[draw.Mesh].Primitives.size(); ++p) {
        const dvCPosedMeshes::Primitive& record = posed->Primitives[posed->MeshFirst[draw.Mesh] + p];
        if (record.Draw.NumPrimitives == 0) continue;
        offer(MaterialOf(object, d, p), record.Centre, placedView, uint32_t(d), uint32_t(p));
      }
    }
  }

  void Draw(const QueuedObject& object, uint32_t a, uint32_t b) {
    if (object.State)
      DrawPrimitive(object, a, b);
    else
      DrawAtRest(object, a, b);
  }

  dvCMatrix View, Projection;

 private:
  // The model's n-th mesh is the n-th draw, its ranges the draw's
  // primitives (the model keeps only a pose copy that matches so).
  static const dvCMaterial& MaterialOf(const QueuedObject& object, size_t d, size_t p) {
    return object.Model->Meshes[d].Materials[p];
  }

  void Bind(IDirect3DVertexBuffer9* buffer, IDirect3DIndexBuffer9* indices) {
    if (buffer != Buffer) Device->SetStreamSource(0, buffer, 0, sizeof(dvCModelVertex));
    if (indices != Indices) Device->SetIndices(indices);
    Buffer = buffer;
    Indices = indices;
  }

  void DrawAtRest(const QueuedObject& object, uint32_t m, uint32_t r) {
    const dvCMesh& mesh = object.Model->Meshes[m];
    const dvCMaterial& material = mesh.Materials[r];
    const dvCMeshRange& range = mesh.Ranges[r];
    Bind(mesh.VertexBuffer, mesh.IndexBuffer);
    Pass.Apply(material);
    if (material.Shader && material.Shader->Effect) {
      Pass.Use(nullptr);
      Pass.Place(object.World);
      DrawWithEffect(Device, material.Shader->Effect, material, range, object.World, View, Projection);
      Pass.Forget();
      return;
    }
    const bool shaded = Pass.Shaders && range.Kind == dvDrawTriangles;
    Pass.Use(shaded ? Pass.Shaders->Placed : nullptr);
    Pass.Place(object.World);
    Pass.Triangles(material, Pass.Cull, [&] { DrawRange(Device, range); });
  }

  void DrawPrimitive(const QueuedObject& object, uint32_t d, uint32_t p) {
    dvPoseState* state = object.State;
    const dvModelPoseData& data = *state->Data;
    const dvCPosedMeshes* posed = object.Model->Posed;
    const dvModelPoseDraw& draw = data.Draws[d];
    const dvModelPosePrimitive& primitive = data.Meshes[draw.Mesh].Primitives[p];
    const dvCPosedMeshes::Primitive& record = posed->Primitives[posed->MeshFirst[draw.Mesh] + p];
    const dvCPosedMeshes::Range& range = record.Draw;
    const dvCMaterial& material = MaterialOf(object, d, p);
    if (PaletteState != state || PaletteDraw != d) {
      dvSkinPalette(state, draw);
      PaletteState = state;
      PaletteDraw = d;
    }
    const D3DPRIMITIVETYPE type = PrimitiveType(record.Kind);
    const bool triangles = record.Kind == dvDrawTriangles;
    Device->SetRenderState(D3DRS_LIGHTING, triangles);  // lines and points unlit
    Pass.Apply(material);
    const bool skinned = draw.Skin >= 0 && !primitive.Joints.empty();
    const DWORD front = dvMirrors(dvDrawPlacement(state, draw, skinned)) ? MirroredCull : Pass.Cull;
    if (!material.DoubleSided) Device->SetRenderState(D3DRS_CULLMODE, front);
    IDirect3DVertexShader9* placedShader = Pass.Shaders && triangles ? Pass.Shaders->Placed : nullptr;
    const bool onDevice = Pass.Shaders && !Manager->SkinOnProcessor;
    if (!onDevice || record.Morphed || (skinned && record.NumPieces == 0)) {
      // Posed on the processor into the scratch buffer, in model space,
      // drawn with the primitive's own indices.
      IDirect3DVertexBuffer9* scratch = Manager->Scratch;
      if (!scratch || range.NumVertices > Manager->ScratchVertices) return;
      DWORD flags = D3DLOCK_NOOVERWRITE;
      if (Manager->ScratchUsed + range.NumVertices > Manager->ScratchVertices) {
        flags = D3DLOCK_DISCARD;
        Manager->ScratchUsed = 0;
      }
      const UINT first = Manager->ScratchUsed;
      void* memory = nullptr;
      if (FAILED(scratch->Lock(UINT(first * sizeof(dvCModelVertex)), UINT(range.NumVertices * sizeof(dvCModelVertex)),
                               &memory, flags)))
        return;
      dvWritePosedPrimitive(state, draw, primitive, static_cast<dvCModelVertex*>(memory));
      scratch->Unlock();
      Pass.Use(placedShader);
      Pass.Place(object.World);
      Bind(scratch, posed->Indices);
      Pass.Triangles(material, front, [&] {
        Device->DrawIndexedPrimitive(type, INT(first), 0, range.NumVertices, range.FirstIndex, range.NumPrimitives);
      });
      Manager->ScratchUsed += range.NumVertices;
      return;
    }
    Bind(posed->Buffer, posed->Indices);
    if (!skinned) {
      dvCMatrix placed;
      placed.Multiply(state->Worlds[draw.Node], object.World);
      Pass.Use(placedShader);
      Pass.Place(placed);
      Pass.Triangles(material, front, [&] {
        Device->DrawIndexedPrimitive(type, INT(range.FirstVertex), 0, range.NumVertices, range.FirstIndex,
                                     range.NumPrimitives);
      });
      return;
    }
    Pass.Use(Pass.Shaders->Skinned);
    Pass.Place(object.World);
    for (uint32_t k = 0; k < record.NumPieces; ++k) {
      const dvCPosedMeshes::Piece& piece = posed->Pieces[record.FirstPiece + k];
      for (uint32_t e = 0; e < piece.NumJoints; ++e) {
        if (piece.Joints[e] < state->Palette.size())
          Columns(state->Palette[piece.Joints[e]], 3, Palette + 12 * e);
        else  // a joint the skin lacks carries no weight (the reader refuses it)
          memset(Palette + 12 * e, 0, 12 * sizeof(float));
      }
      Device->SetVertexShaderConstantF(dvCModelShaders::kPalette, Palette, 3 * piece.NumJoints);
      Pass.Triangles(material, front, [&] {
        Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, INT(piece.Draw.FirstVertex), 0, piece.Draw.NumVertices,
                                     piece.Draw.FirstIndex, piece.Draw.NumPrimitives);
      });
    }
  }

  dvCModelManager* Manager;
  IDirect3DDevice9* Device;
  Drawing Pass;
  DWORD MirroredCull = D3DCULL_CW;
  IDirect3DVertexBuffer9* Buffer = nullptr;
  IDirect3DIndexBuffer9* Indices = nullptr;
  const dvPoseState* PaletteState = nullptr;  // whose skin state->Palette holds
  size_t PaletteDraw = SIZE_MAX;
  float Palette[4 * 3 * dvCPosedMeshes::kPaletteJoints];
};

// One object drawn by itself: the opaque and masked first, grouped by
// effect and texture, then the blended far to near; a fixed number of each
// (nothing allocated), the rest drawn at once as they come.
void DrawOne(dvCModelManager* manager, IDirect3DDevice9* device, const QueuedObject& object) {
  static const uint32_t kCapacity = 256;
  QueueEntry opaque[kCapacity], blended[kCapacity];
  uint32_t numOpaque = 0, numBlended = 0, sequence = 0;
  Drawer drawer(manager, device);
  drawer.Begin();
  drawer.Gather(object, 0, &sequence, [&](const QueueEntry& entry, bool isBlended) {
    uint32_t& count = isBlended ? numBlended : numOpaque;
    if (count == kCapacity) return false;
    (isBlended ? blended : opaque)[count++] = entry;
    return true;
  });
  std::sort(opaque, opaque + numOpaque, ByState);
  std::sort(blended, blended + numBlended, FarToNear);
  for (uint32_t k = 0; k < numOpaque; ++k) drawer.Draw(object, opaque[k].A, opaque[k].B);
  for (uint32_t k = 0; k < numBlended; ++k) drawer.Draw(object, blended[k].A, blended[k].B);
  drawer.End();
}

}  // namespace

void dvCModelManager::Draw(const dvCModel* model, const dvCMatrix& world) {
  IDirect3DDevice9* device = CurrentDevice();
  if (!device || !model || !model->Meshes || !VertexDeclaration) return;
  DrawOne(this, device, {model, nullptr, world});
}

void dvCModelManager::DrawPosed(const dvCModel* model, dvPoseState* state, const dvCMatrix& world) {
  IDirect3DDevice9* device = CurrentDevice();
  const dvCPosedMeshes* posed = model ? model->Posed : nullptr;
  if (!device || !posed || !posed->Buffer || !posed->Indices || !VertexDeclaration || !state || !state->Data) return;
  DrawOne(this, device, {model, state, world});
}

void dvCModelManager::Queue(const dvCModel* model, const dvCMatrix& world) {
  if (!model || !model->Meshes) return;
  QueueObject(model, nullptr, world);
}

void dvCModelManager::QueuePosed(const dvCModel* model, dvPoseState* state, const dvCMatrix& world) {
  const dvCPosedMeshes* posed = model ? model->Posed : nullptr;
  if (!posed || !posed->Buffer || !posed->Indices || !state || !state->Data) return;
  QueueObject(model, state, world);
}

// Entries are gathered when the object comes, their depths then too (the
// camera must not change before DrawQueued).
void dvCModelManager::QueueObject(const dvCModel* model, dvPoseState* state, const dvCMatrix& world) {
  IDirect3DDevice9* device = CurrentDevice();
  if (!device || !VertexDeclaration) return;
  dvCModelQueue* queue = Queued;
  if (!queue) {  // no room was made: drawn at once
    DrawOne(this, device, {model, state, world});
    return;
  }
  if (queue->NumObjects == dvCModelQueue::kObjects) DrawQueued();
  const uint32_t index = queue->NumObjects++;
  QueuedObject& object = queue->Objects[index];
  object = {model, state, world};
  Drawer gatherer(this, device);
  bool drawing = false;  // an entry without room is drawn at once, in a pass of its own
  gatherer.Gather(object, index, &queue->Sequence, [&](const QueueEntry& entry, bool blended) {
    uint32_t& count = blended ? queue->NumBlended : queue->NumOpaque;
    if (count == (blended ? dvCModelQueue::kBlended : dvCModelQueue::kOpaque)) {
      if (!drawing) gatherer.Begin();
      drawing = true;
      return false;
    }
    (blended ? queue->Blended : queue->Opaque)[count++] = entry;
    return true;
  });
  if (drawing) gatherer.End();
}

void dvCModelManager::DrawQueued() {
  dvCModelQueue* queue = Queued;
  IDirect3DDevice9* device = CurrentDevice();
  if (!queue) return;
  if (device && VertexDeclaration && queue->NumObjects) {
    std::sort(queue->Opaque, queue->Opaque + queue->NumOpaque, ByState);
    std::sort(queue->Blended, queue->Blended + queue->NumBlended, FarToNear);
    Drawer drawer(this, device);
    drawer.Begin();
    for (uint32_t k = 0; k < queue->NumOpaque; ++k) {
      const QueueEntry& e = queue->Opaque[k];
      drawer.Draw(queue->Objects[e.Object], e.A, e.B);
    }
    for (uint32_t k = 0; k < queue->NumBlended; ++k) {
      const QueueEntry& e = queue->Blended[k];
      drawer.Draw(queue->Objects[e.Object], e.A, e.B);
    }
    drawer.End();
  }
  queue->NumObjects = queue->NumOpaque = queue->NumBlended = queue->Sequence = 0;
}

void dvCModelManager::OnLostDevice() {
  if (Scratch) Scratch->Release();
  Scratch = nullptr;
  ScratchUsed = 0;
  Shaders.OnLostDevice();
  if (!VertexDeclaration) return;
  VertexDeclaration->Release();
  VertexDeclaration = nullptr;
}

// A declaration left from an earlier reset is released first, so a second
// notification without a loss in between leaks nothing.
void dvCModelManager::OnResetDevice() {
  IDirect3DDevice9* device = g_pCore && g_pCore->D3D ? g_pCore->D3D->Device : nullptr;
  if (!device) return;
  OnLostDevice();
  device->CreateVertexDeclaration(kModelVertexElements, &VertexDeclaration);
  Shaders.OnResetDevice(device, dvCPosedMeshes::kPaletteJoints);
  if (ScratchVertices) MakeScratch(this, device, ScratchVertices);
}
