// Model manager: named models of bones and meshes, and the model vertex
// declaration. Owned by the core (Init/Shutdown); the declaration is released
// before a device reset and made again after it (OnLostDevice / OnResetDevice).
// Models themselves live in the managed pool and survive a reset.
//
// The manager keeps the slots, Load, the clips, posing and the reset fan-out;
// the work itself lies in engine/scene/model/, one job per file:
//   files/dvModelFile      finding a model file and the files it names
//   dvModelResources       reading it and making its buffers, materials and
//                          texture references, bones and pose copy
//   gltf/, x/              the two file readers (validate, then make)
//   pose/dvModelPose       posing on the processor
//   draw/dvModelDrawer     drawing at rest and posed, the queue
//   draw/dvModelRenderStates  the device states a material draws with
//   draw/dvInstanceGeometry   the meshes as instances draw them
//   draw/dvModelShaders    the material and skinning shaders
//
// Loading runs in three steps, and a failure at any of them leaves nothing
// behind: find the file (as textures are found: each search folder on disk,
// then the archive catalogue), read it (the glTF or .x reader, which
// validates everything and writes the geometry straight into locked device
// buffers), then make the texture references and bones in one place.
#include "dvCModelManager.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "dvCAnimationManager.h"
#include "dvCCore.h"
#include "dvCD3D.h"
#include "dvCLightManager.h"
#include "dvGltfReader.h"
#include "dvInstanceGeometry.h"
#include "dvLog.h"
#include "dvMaterialParameters.h"
#include "dvModelDrawer.h"
#include "dvModelFile.h"
#include "dvModelPose.h"
#include "dvModelResources.h"
#include "dvModelShapes.h"
#include "dvModelShaders.h"
#include "dvString.h"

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

// The model vertex on stream 0 and, for instanced draws, each instance's
// world matrix on the instance stream: three columns as texture coordinates 2 to 4.
const D3DVERTEXELEMENT9 kInstanceElements[] = {
    {dvModelShaders::kInstanceStream, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 2},
    {dvModelShaders::kInstanceStream, 16, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 3},
    {dvModelShaders::kInstanceStream, 32, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 4},
    D3DDECL_END()};

// The instanced declaration and data buffer where the shaders instance;
// without them every mesh is drawn by itself.
void MakeInstancing(dvCModelManager* manager, IDirect3DDevice9* device) {
  if (!manager->Shaders || !manager->Shaders->Instancing()) return;
  D3DVERTEXELEMENT9 elements[sizeof(kModelVertexElements) / sizeof(kModelVertexElements[0]) +
                             sizeof(kInstanceElements) / sizeof(kInstanceElements[0]) - 1];
  const size_t model = sizeof(kModelVertexElements) / sizeof(kModelVertexElements[0]) - 1;
  memcpy(elements, kModelVertexElements, model * sizeof(D3DVERTEXELEMENT9));
  memcpy(elements + model, kInstanceElements, sizeof(kInstanceElements));
  if (FAILED(device->CreateVertexDeclaration(elements, &manager->InstancedDeclaration)) ||
      FAILED(device->CreateVertexBuffer(dvModelShaders::kInstanceRoom * dvModelShaders::kInstanceBytes,
                                        D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT,
                                        &manager->InstanceData, nullptr))) {
    DV_LOG("dvCModelManager::OnResetDevice", " Drawing every model mesh by itself: the device made no instanced stream\n");
    if (manager->InstancedDeclaration) manager->InstancedDeclaration->Release();
    manager->InstancedDeclaration = nullptr;
    manager->InstanceData = nullptr;
  }
  manager->InstanceDataUsed = 0;
}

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


IDirect3DDevice9* CurrentDevice() { return g_pCore && g_pCore->D3D ? g_pCore->D3D->Device : nullptr; }

}  // namespace

void dvCModelManager::Clear() { memset(this, 0, sizeof(*this)); }

bool dvCModelManager::Init(uint32_t elementsPerArray) {
  DV_LOG("dvCModelManager::Init", "Initializing dvCModelManager\n");
  Clear();
  Models.Init(sizeof(dvCModel), elementsPerArray);
  Light = {{0.35f, -0.8f, 0.5f}, {0.6f, 0.6f, 0.6f}, {0.4f, 0.4f, 0.4f}};
  // Without it, Queue draws at once.
  Queued = dvMakeModelQueue();
  if (!Queued) DV_ERROR("dvCModelManager::Init", "Failed to make room for the draw queue: models queued are drawn at once\n");
  // Without them, models are drawn by the fixed-function pipeline.
  Shaders = new (std::nothrow) dvModelShaders;
  if (Shaders) Shaders->Clear();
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
  if (Shaders) Shaders->OnLostDevice();
  delete Shaders;
  Shaders = nullptr;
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

// The model's lights go with it.
static void GiveBackLights(dvCModel* model) {
  for (uint32_t l = 0; model->Lights && l < model->NumLights; ++l)
    if (g_pCore && g_pCore->LightManager) g_pCore->LightManager->Destroy(&model->Lights[l]);
  free(model->Lights);
  model->Lights = nullptr;
  model->NumLights = 0;
}

// One light of the light manager per light the file's scene places, named
// "FILE#light#INDEX"; false with the reason (and none kept) when one cannot
// be made or its name is taken.
static bool TakeLights(dvCModel* model, const dvModelData& data, std::string* reason) {
  dvCLightManager* lights = g_pCore ? g_pCore->LightManager : nullptr;
  if (data.Lights.empty() || !lights) return true;  // a core without one: the model is drawn all the same
  model->Lights = static_cast<dvCLight**>(calloc(data.Lights.size(), sizeof(dvCLight*)));
  if (!model->Lights) {
    *reason = "out of memory";
    return false;
  }
  for (const dvModelLightData& from : data.Lights) {
    char name[sizeof(model->Name)];
    const int length = snprintf(name, sizeof(name), "%s#light#%u", model->Name, model->NumLights);
    const bool named = length > 0 && size_t(length) < sizeof(name);
    if (named && lights->Lights.FindByName<dvCLight>(name)) {
      *reason = std::string("a light named ") + name + " already exists";
      GiveBackLights(model);
      return false;
    }
    const dvCVector3 position = {from.Position[0], from.Position[1], from.Position[2]};
    const dvCVector3 direction = {from.Direction[0], from.Direction[1], from.Direction[2]};
    dvCLight* light = nullptr;
    if (!named)
      light = nullptr;
    else if (from.Type == dvLightDirectional)
      light = lights->CreateDirectional(name, direction, from.Colour, from.Intensity);
    else if (from.Type == dvLightSpot)
      light = lights->CreateSpot(name, position, direction, from.Colour, from.Intensity, from.Range, from.InnerCone,
                                 from.OuterCone);
    else
      light = lights->CreatePoint(name, position, from.Colour, from.Intensity, from.Range);
    if (!light) {
      *reason = "its lights cannot be kept (a name too long for \"#light#INDEX\", or no memory)";
      GiveBackLights(model);
      return false;
    }
    model->Lights[model->NumLights++] = light;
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
  }
  dvForgetQueued(Queued, model);

  DV_LOG("dvCModelManager::Destroy", " Destroying model: %s\n", model->Name);
  for (uint32_t b = 0; model->Bones && b < model->NumBones; ++b)
    DetachNode(&model->Bones[b].Node);
  for (uint32_t m = 0; model->Meshes && m < model->NumMeshes; ++m)
    ReleaseMesh(&model->Meshes[m]);
  free(model->Bones);
  model->Bones = nullptr;
  GiveBackClips(model);
  GiveBackLights(model);
  if (model->InstanceGeometry) model->InstanceGeometry->Shutdown();
  delete model->InstanceGeometry;
  model->InstanceGeometry = nullptr;
  delete model->PoseData;
  model->PoseData = nullptr;
  if (model->OwnedBlock) {  // a loaded model's meshes live in its block
    free(model->OwnedBlock);
    model->OwnedBlock = nullptr;
    model->Meshes = nullptr;
  }
  CopyString(model->Name, sizeof(model->Name), "");
  *handle = nullptr;
  Models.ReleaseSlot(model);
}

bool dvCModelManager::SetUVAnimation(dvCModel* model, int32_t mesh, int32_t range, const dvCUVAnimation* animation) {
  const dvCMaterial* first =
      model && model->Meshes && model->NumMeshes && model->Meshes[0].NumMaterials ? &model->Meshes[0].Materials[0] : nullptr;
  if (!first || !dvParametersOf(model->OwnedBlock, first)) {
    DV_ERROR("dvCModelManager::SetUVAnimation", "Failed to set a UV animation: %s is no model loaded from a file\n",
             model ? model->Name : "(null)");
    return false;
  }
  if (mesh >= 0 && (uint32_t(mesh) >= model->NumMeshes || range < 0 ||
                    uint32_t(range) >= model->Meshes[mesh].NumMaterials)) {
    DV_ERROR("dvCModelManager::SetUVAnimation", "Failed to set a UV animation: %s has no mesh %d range %d\n",
             model->Name, mesh, range);
    return false;
  }
  // The parameters are the model's own block, written here alone.
  for (uint32_t m = 0; m < model->NumMeshes; ++m)
    for (uint32_t r = 0; r < model->Meshes[m].NumMaterials; ++r) {
      if (mesh >= 0 && (m != uint32_t(mesh) || r != uint32_t(range))) continue;
      dvMaterialParameters* parameters =
          const_cast<dvMaterialParameters*>(dvParametersOf(model->OwnedBlock, &model->Meshes[m].Materials[r]));
      if (parameters) parameters->Animation = animation;
    }
  return true;
}

dvCModel* dvCModelManager::Load(const char* fileName) { return LoadAs(fileName, fileName, nullptr); }

dvCModel* dvCModelManager::LoadMoving(const char* fileName, int32_t scene, const char* name) {
  dvGltfPick pick;
  pick.Scene = scene < 0 ? -1 : scene;
  pick.Nodes = dvNodesMoving;
  if (fileName && dvEndsWith(fileName, ".x")) {
    DV_ERROR("dvCModelManager::Load", "Failed to load model: %s: not a .gltf or .glb file\n", fileName);
    return nullptr;
  }
  return LoadAs(fileName, name, &pick);
}

dvCModel* dvCModelManager::LoadAs(const char* fileName, const char* name, const dvGltfPick* pick) {
  if (!fileName || !fileName[0]) {
    DV_ERROR("dvCModelManager::Load", "Failed to load model: : no file name given\n");
    return nullptr;
  }
  if (!name || !name[0]) {
    DV_ERROR("dvCModelManager::Load", "Failed to load model: %s: no model name given\n", fileName);
    return nullptr;
  }
  dvCModel* model = Models.FindByName<dvCModel>(name);
  if (model) return model;

  dvModelFile file;
  std::string reason;
  dvModelData data;
  const bool isX = dvEndsWith(fileName, ".x");
  if (!dvEndsWith(fileName, ".gltf") && !dvEndsWith(fileName, ".glb") && !isX)
    reason = "not a .gltf, .glb or .x file";
  else if (strlen(name) >= sizeof(model->Name))
    reason = "the name is longer than 255 characters";
  else if (!CurrentDevice())
    reason = "there is no Direct3D device";
  else if (!dvFindModelFile(fileName, &file))
    reason = "cannot find it in the texture search folders or the archives";
  else if ((model = dvMakeModel(this, name, &file, isX, &data, &reason, pick)) &&
           (!TakeClips(model, data, &reason) || !TakeLights(model, data, &reason)))
    Destroy(&model);
  dvCloseModelFile(&file);
  if (!model) {
    DV_ERROR("dvCModelManager::Load", "Failed to load model: %s: %s\n", fileName, reason.c_str());
    return nullptr;
  }
  for (const std::string& warning : data.Warnings)
    DV_WARNING("dvCModelManager::Load", "Model %s: %s\n", fileName, warning.c_str());
  DV_LOG("dvCModelManager::Load",
         " Loading model: %s (%u meshes, %u vertices, %u triangles, %u materials, %u textures, %u bones)\n",
         name, model->NumMeshes, data.NumVertices, data.NumTriangles, (uint32_t)data.Materials.size(),
         (uint32_t)data.Images.size(), model->NumBones);
  return model;
}

template <typename Make>
dvCModel* dvCModelManager::CreateShape(const char* name, Make make) {
  if (!name || !name[0]) {
    DV_ERROR("dvCModelManager::Create", "Failed to create model, no name specified\n");
    return nullptr;
  }
  if (Models.FindByName<dvCModel>(name)) return Create(name, 0, nullptr, 0);  // the warning, the model unchanged
  dvModelData data;
  std::string reason;
  dvCModel* model = nullptr;
  if (strlen(name) >= sizeof(model->Name))
    reason = "the name is longer than 255 characters";
  else if (!CurrentDevice())
    reason = "there is no Direct3D device";
  else if (make(&data, &reason))
    model = dvMakeModelFromData(this, name, &data, &reason);
  if (!model) DV_ERROR("dvCModelManager::Create", "Failed to create model: %s: %s\n", name, reason.c_str());
  return model;
}

dvCModel* dvCModelManager::CreatePlane(const char* name, float width, float depth, uint32_t columns, uint32_t rows,
                                       const dvCShapeMaterial& material) {
  return CreateShape(name, [&](dvModelData* data, std::string* reason) {
    return dvMakePlaneData(width, depth, columns, rows, material, data, reason);
  });
}

dvCModel* dvCModelManager::CreateBox(const char* name, float width, float height, float depth,
                                     const dvCShapeMaterial& material) {
  return CreateShape(name, [&](dvModelData* data, std::string* reason) {
    return dvMakeBoxData(width, height, depth, material, data, reason);
  });
}

dvCModel* dvCModelManager::CreateSphere(const char* name, float radius, uint32_t slices, uint32_t stacks,
                                        const dvCShapeMaterial& material) {
  return CreateShape(name, [&](dvModelData* data, std::string* reason) {
    return dvMakeSphereData(radius, slices, stacks, material, data, reason);
  });
}

// A file with skins, clips or morph targets had its pose copy made by Load,
// in the same read, as had every glTF file while PoseStaticFiles was set.
// Another is only drawn, as a rule: its copy is made when a pose is asked
// for after all, by reading the file again, and
// kept only when that read matches the meshes loaded (a file changed on disk
// in between is refused rather than drawn with another file's materials).
static bool ReadPoseDataAgain(dvCModel* model) {
  if (!dvEndsWith(model->Name, ".gltf") && !dvEndsWith(model->Name, ".glb")) return false;
  dvModelFile file;
  dvModelData data;
  std::string reason = "cannot find it any more";
  bool ok = false;
  if (dvFindModelFile(model->Name, &file)) {
    ok = dvReadGltf(file.Data, file.Size, &dvFetchBesideModel, &file, &data, &reason, nullptr, dvPoseAlways) &&
         dvKeepPose(model, data, &reason);
    if (!ok && reason == "its pose does not match its meshes") reason = "it changed on disk since it was loaded";
  }
  dvCloseModelFile(&file);
  if (!ok) DV_ERROR("dvCModelManager::Pose", "Failed to pose model: %s: %s\n", model->Name, reason.c_str());
  return ok;
}

// The clips of a model as their blocks (a clip force-destroyed elsewhere is null).
static const dvAnimationClip* ClipOf(const dvCModel* model, uint32_t clip) {
  return model->Clips[clip] && model->Clips[clip]->Data ? static_cast<const dvAnimationClip*>(model->Clips[clip]->Data)
                                                         : nullptr;
}

bool dvPreparePose(dvCModel* model, dvPoseState* state, bool* outOfMemory) {
  if (outOfMemory) *outOfMemory = false;
  if (!model || !model->Name[0] || (!model->PoseData && !ReadPoseDataAgain(model))) return false;
  uint32_t maxSamplers = 0, maxWidth = 0;
  dvClipNeeds(nullptr, 0, &maxSamplers, &maxWidth);  // what no clip needs
  for (uint32_t c = 0; c < model->NumClips; ++c) {  // clip by clip: nothing allocated
    const dvAnimationClip* clip = ClipOf(model, c);
    uint32_t samplers = 0, width = 0;
    dvClipNeeds(&clip, 1, &samplers, &width);
    maxSamplers = std::max(maxSamplers, samplers);
    maxWidth = std::max(maxWidth, width);
  }
  if (dvInitPoseState(state, *model->PoseData, maxSamplers, maxWidth)) return true;
  if (outOfMemory) *outOfMemory = true;
  return false;
}

const dvAnimationClip* dvModelClip(const dvCModel* model, int32_t clip) {
  return model && clip >= 0 && uint32_t(clip) < model->NumClips ? ClipOf(model, uint32_t(clip)) : nullptr;
}

uint32_t dvCModelManager::Pose(dvCModel* model, int32_t clip, float seconds, float* positions, uint32_t capacity) {
  if (!model || clip < -1 || (clip >= 0 && !dvModelClip(model, clip))) return 0;
  dvPoseState state;
  bool outOfMemory = false;
  if (!dvPreparePose(model, &state, &outOfMemory)) {
    if (outOfMemory) DV_ERROR("dvCModelManager::Pose", "Failed to pose model: %s: out of memory\n", model->Name);
    return 0;
  }
  dvEvaluatePose(&state, dvModelClip(model, clip), seconds);
  return uint32_t(dvWritePose(&state, positions, positions ? capacity : 0));
}

bool dvCModelManager::ReadyPosed(dvCModel* model) {
  IDirect3DDevice9* device = CurrentDevice();
  if (!model || !model->PoseData) return false;
  if (!device) {
    DV_ERROR("dvCModelManager::ReadyPosed", "Failed to ready model: %s: there is no Direct3D device\n", model->Name);
    return false;
  }
  if (!model->InstanceGeometry) {
    dvInstanceGeometry* geometry = new (std::nothrow) dvInstanceGeometry;
    if (geometry) geometry->Clear();
    if (!geometry || !geometry->Init(device, *model->PoseData, model->Name)) {
      delete geometry;
      return false;
    }
    model->InstanceGeometry = geometry;
  }
  const uint32_t most = model->InstanceGeometry->MaxVertices;
  if (most > ScratchVertices || (!Scratch && most))
    return dvMakeScratch(this, device, most > ScratchVertices ? most : ScratchVertices);
  return true;
}

void dvCModelManager::Draw(const dvCModel* model, const dvCMatrix& world) {
  IDirect3DDevice9* device = CurrentDevice();
  if (!device || !model || !model->Meshes || !VertexDeclaration) return;
  dvDrawModelAlone(this, device, model, nullptr, world);
}

void dvCModelManager::DrawPosed(const dvCModel* model, dvPoseState* state, const dvCMatrix& world) {
  IDirect3DDevice9* device = CurrentDevice();
  const dvInstanceGeometry* geometry = model ? model->InstanceGeometry : nullptr;
  if (!device || !geometry || !geometry->Buffer || !geometry->Indices || !VertexDeclaration || !state || !state->Data)
    return;
  dvDrawModelAlone(this, device, model, state, world);
}

void dvCModelManager::Queue(const dvCModel* model, const dvCMatrix& world) {
  if (!model || !model->Meshes) return;
  QueueObject(model, nullptr, world);
}

void dvCModelManager::QueuePosed(const dvCModel* model, dvPoseState* state, const dvCMatrix& world) {
  const dvInstanceGeometry* geometry = model ? model->InstanceGeometry : nullptr;
  if (!geometry || !geometry->Buffer || !geometry->Indices || !state || !state->Data) return;
  QueueObject(model, state, world);
}

void dvCModelManager::QueueObject(const dvCModel* model, dvPoseState* state, const dvCMatrix& world) {
  IDirect3DDevice9* device = CurrentDevice();
  if (!device || !VertexDeclaration) return;
  if (Queued)
    dvQueueModel(this, device, Queued, model, state, world);
  else  // no room was made: drawn at once
    dvDrawModelAlone(this, device, model, state, world);
}

void dvCModelManager::DrawQueued() {
  IDirect3DDevice9* device = CurrentDevice();
  if (!Queued) return;
  if (device && VertexDeclaration)
    dvDrawModelQueue(this, device, Queued);
  else
    dvEmptyModelQueue(Queued);
}

void dvCModelManager::OnLostDevice() {
  if (Scratch) Scratch->Release();
  Scratch = nullptr;
  ScratchUsed = 0;
  if (InstanceData) InstanceData->Release();
  InstanceData = nullptr;
  InstanceDataUsed = 0;
  if (InstancedDeclaration) InstancedDeclaration->Release();
  InstancedDeclaration = nullptr;
  if (Shaders) Shaders->OnLostDevice();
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
  static_assert(dvModelShaders::kPalette + 3 * dvInstanceGeometry::kPaletteJoints <= dvModelShaders::kTextures,
                "the skin's palette ends below the texture constants");
  if (Shaders) Shaders->OnResetDevice(device, dvInstanceGeometry::kPaletteJoints);
  MakeInstancing(this, device);
  if (ScratchVertices) dvMakeScratch(this, device, ScratchVertices);
}
