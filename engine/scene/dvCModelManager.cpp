// Model manager: named models of bones and meshes, and the model vertex
// declaration. Owned by the core (Init/Shutdown); the declaration is released
// before a device reset and made again after it (OnLostDevice / OnResetDevice).
#include "dvCModelManager.h"

#include <stdlib.h>
#include <string.h>

#include "dvCCore.h"
#include "dvCD3D.h"
#include "dvLog.h"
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

}  // namespace

void dvCModelManager::Clear() { memset(this, 0, sizeof(*this)); }

bool dvCModelManager::Init(uint32_t elementsPerArray) {
  DV_LOG("dvCModelManager::Init", "Initializing dvCModelManager\n");
  Clear();
  Models.Init(sizeof(dvCModel), elementsPerArray);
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
  DV_LOG("dvCModelManager::Destroy", " Destroying model: %s\n", model->Name);
  for (uint32_t b = 0; model->Bones && b < model->NumBones; ++b)
    DetachNode(&model->Bones[b].Node);
  for (uint32_t m = 0; model->Meshes && m < model->NumMeshes; ++m)
    ReleaseMesh(&model->Meshes[m]);
  free(model->Bones);
  model->Bones = nullptr;
  CopyString(model->Name, sizeof(model->Name), "");
  *handle = nullptr;
  Models.ReleaseSlot(model);
}

void dvCModelManager::OnLostDevice() {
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
}
