// Making a model's device resources (dvModelResources.h).
#include "dvModelResources.h"

#include <d3d9.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <vector>

#include "dvCCore.h"
#include "dvCD3D.h"
#include "dvCModelManager.h"
#include "dvCTextureManager.h"
#include "dvGltfReader.h"
#include "dvMaterialParameters.h"
#include "dvModelFile.h"
#include "dvModelShaders.h"
#include "dvXFileReader.h"

namespace {

// The one block a loaded model owns: the head that finds its materials'
// parameters (dvMaterialParameters.h), meshes, then every mesh's materials,
// then the materials' parameters, then every mesh's ranges.
struct ModelBlock {
  void* Memory;
  dvMaterialBlock* Head;
  dvCMesh* Meshes;
  dvCMaterial* Materials;
  dvMaterialParameters* Parameters;
  dvCMeshRange* Ranges;
};

static bool AllocateBlock(const dvModelData& data, ModelBlock* block) {
  size_t numRanges = 0;
  for (const dvModelMeshData& mesh : data.Meshes) numRanges += mesh.Ranges.size();
  const size_t headBytes = sizeof(dvMaterialBlock);
  const size_t meshBytes = data.Meshes.size() * sizeof(dvCMesh);
  const size_t materialBytes = numRanges * sizeof(dvCMaterial);
  const size_t parameterBytes = numRanges * sizeof(dvMaterialParameters);
  static_assert(sizeof(dvMaterialBlock) % alignof(dvCMesh) == 0 && sizeof(dvCMesh) % alignof(dvCMaterial) == 0 &&
                    sizeof(dvCMaterial) % alignof(dvMaterialParameters) == 0 &&
                    sizeof(dvMaterialParameters) % alignof(dvCMeshRange) == 0,
                "each part of the block starts aligned");
  block->Memory = calloc(1, headBytes + meshBytes + materialBytes + parameterBytes + numRanges * sizeof(dvCMeshRange));
  if (!block->Memory) return false;
  uint8_t* bytes = static_cast<uint8_t*>(block->Memory);
  block->Head = reinterpret_cast<dvMaterialBlock*>(bytes);
  block->Meshes = reinterpret_cast<dvCMesh*>(bytes + headBytes);
  block->Materials = reinterpret_cast<dvCMaterial*>(bytes + headBytes + meshBytes);
  block->Parameters = reinterpret_cast<dvMaterialParameters*>(bytes + headBytes + meshBytes + materialBytes);
  block->Ranges = reinterpret_cast<dvCMeshRange*>(bytes + headBytes + meshBytes + materialBytes + parameterBytes);
  block->Head->Tag = dvMaterialBlock::kTag;
  block->Head->NumMaterials = uint32_t(numRanges);
  block->Head->Materials = block->Materials;
  block->Head->Parameters = block->Parameters;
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

static bool TakeBuffers(void* context, uint32_t numVertices, uint32_t numIndices, bool narrowAllowed,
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
static void EndBuffers(BufferSink* sink, bool keep) {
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
static bool MakeImageTextures(const dvModelFile& file, const dvModelData& data, std::vector<dvCTexture*>* textures,
                              std::string* reason);

// Names and bytes are standard strings and vectors: memory running out for
// them fails the load (what was taken is given back by the caller), and the
// room for every reference is made before the first is taken.
static bool MakeImageTexturesOrFail(const dvModelFile& file, const dvModelData& data,
                                    std::vector<dvCTexture*>* textures, std::string* reason) {
  try {
    textures->reserve(data.Images.size());
    return MakeImageTextures(file, data, textures, reason);
  } catch (const std::bad_alloc&) {
    *reason = "out of memory";
    return false;
  }
}

static bool MakeImageTextures(const dvModelFile& file, const dvModelData& data, std::vector<dvCTexture*>* textures,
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
      if (dvFetchBesideModel(const_cast<dvModelFile*>(&file), image.Uri.c_str(), &bytes, &why)) {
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

static void GiveBackTextures(std::vector<dvCTexture*>* textures) {
  dvCTextureManager* manager = g_pCore ? g_pCore->TextureManager : nullptr;
  for (dvCTexture*& texture : *textures)
    if (manager) manager->Destroy(&texture);
  textures->clear();
}

}  // namespace

// glTF's wraps as Direct3D's texture addressing, its filters as the engine's.
static void SetSampler(uint32_t wrapS, uint32_t wrapT, int32_t minFilter, int32_t magFilter, uint8_t* addressU,
                       uint8_t* addressV, uint8_t* minOut, uint8_t* magOut, uint8_t* mipOut) {
  auto address = [](uint32_t wrap) -> uint8_t {
    return wrap == 33071 ? uint8_t(D3DTADDRESS_CLAMP) : wrap == 33648 ? uint8_t(D3DTADDRESS_MIRROR) : 0;
  };
  *addressU = address(wrapS);
  *addressV = address(wrapT);
  // glTF's NEAREST 9728, LINEAR 9729, then {NEAREST, LINEAR}_MIPMAP_{NEAREST, LINEAR} 9984-9987.
  const int32_t min = minFilter;
  *magOut = magFilter == 9728 ? dvFilterNearest : magFilter == 9729 ? dvFilterLinear : dvFilterDefault;
  *minOut = min == 9728 || min == 9984 || min == 9986 ? dvFilterNearest
            : min == 9729 || min == 9985 || min == 9987 ? dvFilterLinear
                                                        : dvFilterDefault;
  *mipOut = min == 9728 || min == 9729 ? dvFilterNone
            : min == 9984 || min == 9985 ? dvFilterNearest
            : min == 9986 || min == 9987 ? dvFilterLinear
                                         : dvFilterDefault;
}

// How a material is drawn, from the file's material: glTF's wraps as
// Direct3D's texture addressing, the emitted light as a colour.
static void SetDrawing(const dvModelMaterialData& from, dvCMaterial* to) {
  to->Alpha = from.Alpha;
  to->DoubleSided = from.DoubleSided ? 1 : 0;
  to->AlphaCutoff = from.AlphaCutoff;
  SetSampler(from.WrapS, from.WrapT, from.MinFilter, from.MagFilter, &to->AddressU, &to->AddressV, &to->MinFilter,
             &to->MagFilter, &to->MipFilter);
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

// The material's linear factors, as the file gives them, and each
// texture's own set, transform and sampler.
static void SetParameters(const dvModelMaterialData& from, dvMaterialParameters* to) {
  for (int c = 0; c < 4; ++c) to->BaseColour[c] = from.BaseColour[c];
  for (int c = 0; c < 3; ++c) to->Emissive[c] = isfinite(from.Emissive[c]) ? from.Emissive[c] : 0.0f;
  for (uint32_t slot = 0; slot < dvNumModelSlots; ++slot) {
    const dvModelMaterialData::Sampling& sampling = from.Slots[slot];
    dvTextureSampling& t = to->Textures[slot];
    memcpy(t.Transform, sampling.Transform, sizeof(t.Transform));
    bool finite = true;
    for (float value : t.Transform) finite = finite && isfinite(value);
    if (!finite) {  // a scale beyond a float's range: drawn untransformed
      const float identity[6] = {1, 0, 0, 0, 1, 0};
      memcpy(t.Transform, identity, sizeof(identity));
    }
    t.Set = (from.SecondUv >> slot) & 1;
    SetSampler(sampling.WrapS, sampling.WrapT, sampling.MinFilter, sampling.MagFilter, &t.AddressU, &t.AddressV,
               &t.MinFilter, &t.MagFilter, &t.MipFilter);
  }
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
bool dvKeepPose(dvCModel* model, dvModelData& data, std::string* reason) {
  if (!PoseMatches(model, data.Pose)) {
    *reason = "its pose does not match its meshes";
    return false;
  }
  model->PoseData = new (std::nothrow) dvModelPoseData;
  if (!model->PoseData) {
    *reason = "out of memory";
    return false;
  }
  model->PoseData->Meshes.swap(data.Pose.Meshes);  // swapped, not copied: nothing to allocate
  model->PoseData->Nodes.swap(data.Pose.Nodes);
  model->PoseData->Skins.swap(data.Pose.Skins);
  model->PoseData->Draws.swap(data.Pose.Draws);
  model->PoseData->NumVertices = data.Pose.NumVertices;
  return true;
}


// Every range's material: how it is drawn, and a texture reference per
// image slot, each its own, shared by name with the image's texture.
static bool MakeMaterials(const dvModelFile& source, const dvModelData& data, ModelBlock* block,
                          std::string* reason) {
  std::vector<dvCTexture*> images;
  const bool ok = MakeImageTexturesOrFail(source, data, &images, reason);
  dvCTextureManager* textures = g_pCore->TextureManager;
  dvCMaterial* material = block->Materials;
  dvCMeshRange* range = block->Ranges;
  dvMaterialParameters* parameters = block->Parameters;
  for (uint32_t made = 0; ok && made < data.Meshes.size(); ++made) {
    const dvModelMeshData& meshData = data.Meshes[made];
    dvCMesh& mesh = block->Meshes[made];
    mesh.Materials = material;
    mesh.Ranges = range;
    for (const dvModelRangeData& r : meshData.Ranges) {
      *range++ = r.Range;
      SetDrawing(data.Materials[r.Material], material);
      SetParameters(data.Materials[r.Material], parameters++);
      for (uint32_t slot = 0; slot < dvNumModelSlots; ++slot) {
        const int32_t image = data.Materials[r.Material].Images[slot];
        if (image >= 0) material->Textures[slot] = textures->CreateFromMemory(images[size_t(image)]->Name, nullptr, 0);
      }
      range[-1].Shading = dvChooseShading(*material);
      material++;
      mesh.NumMaterials++;
    }
  }
  GiveBackTextures(&images);
  return ok;
}

// Buffers, texture references and the block first; the record last, so a
// failure gives back what was made and leaves no model behind.
static dvCModel* Build(dvCModelManager* manager, const char* name, const dvModelFile& source,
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
  const bool ok = MakeMaterials(source, data, &block, reason);
  dvCModel* model = ok ? manager->Create(name, uint32_t(data.Bones.size()), block.Meshes, uint32_t(data.Meshes.size()))
                       : nullptr;
  if (!model) {
    if (ok) *reason = "no room for the model";
    for (uint32_t m = 0; m < data.Meshes.size(); ++m) ReleaseMesh(&block.Meshes[m]);
    free(block.Memory);
    return nullptr;
  }
  model->OwnedBlock = block.Memory;
  for (uint32_t b = 0; b < model->NumBones; ++b) model->Bones[b].Node.Local = data.Bones[b].Local;
  for (uint32_t b = 0; b < model->NumBones; ++b)
    if (data.Bones[b].Parent >= 0) model->Bones[data.Bones[b].Parent].Node.AddChild(&model->Bones[b].Node);
  for (uint32_t b = 0; b < model->NumBones; ++b)
    if (!model->Bones[b].Node.Parent) model->Bones[b].Node.Update(true);
  model->BoundsMin.Set(data.BoundsMin[0], data.BoundsMin[1], data.BoundsMin[2]);
  model->BoundsMax.Set(data.BoundsMax[0], data.BoundsMax[1], data.BoundsMax[2]);
  if (data.HasPose && !dvKeepPose(model, data, reason)) {
    manager->Destroy(&model);
    return nullptr;
  }
  return model;
}


// The readers contain their own failures, running out of memory among them.
static bool ReadModel(bool isX, dvEPoseCopy poseCopy, dvModelFile* file, BufferSink* buffers, dvModelData* data,
                      std::string* reason) {
  dvModelSink sink = {&TakeBuffers, buffers};
  const bool ok = isX ? dvReadXFile(buffers->Device, file->Data, file->Size, data, reason, &sink)
                       : dvReadGltf(file->Data, file->Size, &dvFetchBesideModel, file, data, reason, &sink,
                                    poseCopy);
  if (!ok && buffers->Failed) *reason = "the device cannot make its buffers";
  EndBuffers(buffers, ok);
  return ok;
}

dvCModel* dvMakeModel(dvCModelManager* manager, const char* name, dvModelFile* file, bool isX, dvModelData* data,
                      std::string* reason) {
  BufferSink buffers;
  buffers.Device = g_pCore && g_pCore->D3D ? g_pCore->D3D->Device : nullptr;
  buffers.Failed = false;
  const dvEPoseCopy poseCopy = manager->PoseStaticFiles ? dvPoseAlways : dvPoseIfAnimated;
  if (!ReadModel(isX, poseCopy, file, &buffers, data, reason)) return nullptr;
  return Build(manager, name, *file, *data, &buffers, reason);
}

dvCModel* dvMakeModelFromData(dvCModelManager* manager, const char* name, dvModelData* data, std::string* reason) {
  BufferSink buffers;
  buffers.Device = g_pCore && g_pCore->D3D ? g_pCore->D3D->Device : nullptr;
  buffers.Failed = false;
  dvModelSink sink = {&TakeBuffers, &buffers};
  bool ok = buffers.Device != nullptr;
  for (dvModelMeshData& mesh : data->Meshes)
    if (ok) ok = dvHandOverMesh(&sink, &mesh);
  EndBuffers(&buffers, ok);
  if (!ok) {
    *reason = buffers.Device ? "the device cannot make its buffers" : "there is no Direct3D device";
    return nullptr;
  }
  dvModelFile none;  // no file: nothing to find images in, and no images
  return Build(manager, name, none, *data, &buffers, reason);
}
