// Drawing models (dvModelDrawer.h).
#include "dvModelDrawer.h"

#include <d3dx9.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <math.h>

#include <algorithm>

#include "dvCCameraManager.h"
#include "dvCCore.h"
#include "dvCLightConstants.h"
#include "dvCLightManager.h"
#include "dvCModelManager.h"
#include "dvCShaderManager.h"
#include "dvInstanceGeometry.h"
#include "dvLog.h"
#include "dvModelPose.h"
#include "dvModelRenderStates.h"

// One object to draw: a model at rest (dvCModelManager::Draw) or posed
// (an instance's state), and where.
struct dvQueuedModel {
  const dvCModel* Model;
  dvPoseState* State;  // null: at rest
  dvCMatrix World;
  dvCLightConstants Lights;  // its point and spot lights, chosen when it came
};

// The model's bounds placed by world: the box round its eight corners.
static dvCBounds WorldBounds(const dvCModel& model, const dvCMatrix& world) {
  dvCBounds bounds;
  bounds.Clear();
  for (int corner = 0; corner < 8; ++corner) {
    const float p[3] = {corner & 1 ? model.BoundsMax.x : model.BoundsMin.x,
                        corner & 2 ? model.BoundsMax.y : model.BoundsMin.y,
                        corner & 4 ? model.BoundsMax.z : model.BoundsMin.z};
    dvCVector3 placed;
    placed.Set(p[0] * world.At(0, 0) + p[1] * world.At(1, 0) + p[2] * world.At(2, 0) + world.At(3, 0),
               p[0] * world.At(0, 1) + p[1] * world.At(1, 1) + p[2] * world.At(2, 1) + world.At(3, 1),
               p[0] * world.At(0, 2) + p[1] * world.At(1, 2) + p[2] * world.At(2, 2) + world.At(3, 2));
    bounds.Add(placed);
  }
  return bounds;
}

// The object as it is drawn, its lights chosen in the light manager's
// lights of now (none for an unlit picture).
static dvQueuedModel MakeObject(const dvCModelManager* manager, const dvCModel* model, dvPoseState* state,
                                const dvCMatrix& world) {
  dvQueuedModel object = {model, state, world, {}};
  object.Lights.Clear();
  if (!manager->Unlit && g_pCore && g_pCore->LightManager)
    object.Lights.Choose(*g_pCore->LightManager, WorldBounds(*model, world));
  return object;
}

// One range (at rest: mesh and range) or primitive (posed: draw and
// primitive) of a queued object.
struct dvQueueEntry {
  uintptr_t Effect, Texture;  // opaque and masked meshes are grouped by these
  uintptr_t Material;         // then by material, so that one mesh queued many times comes together
  float Depth;                // blended ones are drawn far to near
  uint32_t Sequence;          // the order they came in, which ties keep
  uint32_t Object;
  uint32_t MeshOrDraw;        // at rest: the mesh; posed: the draw
  uint32_t RangeOrPrimitive;  // at rest: the mesh's range; posed: the draw's primitive
};

static bool ByState(const dvQueueEntry& a, const dvQueueEntry& b) {
  if (a.Effect != b.Effect) return a.Effect < b.Effect;
  if (a.Texture != b.Texture) return a.Texture < b.Texture;
  if (a.Material != b.Material) return a.Material < b.Material;
  return a.Sequence < b.Sequence;
}

static bool FarToNear(const dvQueueEntry& a, const dvQueueEntry& b) {
  return a.Depth != b.Depth ? a.Depth > b.Depth : a.Sequence < b.Sequence;
}

// How far ahead of the camera a model-space point is (view space z).
static float ViewDepth(const float* point, const dvCMatrix& worldView) {
  return point[0] * worldView.At(0, 2) + point[1] * worldView.At(1, 2) + point[2] * worldView.At(2, 2) +
         worldView.At(3, 2);
}

// A material's effect gets the matrices by their semantics and the material's
// textures on the stages of their slots; each of its passes draws the range.
static void DrawWithEffect(IDirect3DDevice9* device, ID3DXEffect* effect, const dvCMaterial& material,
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
  for (uint32_t slot = 0; slot < dvNumModelSlots; ++slot) device->SetTexture(slot, dvTextureOf(material, slot));
  UINT passes = 0;
  if (FAILED(effect->Begin(&passes, 0))) return;
  for (UINT pass = 0; pass < passes; ++pass) {
    if (FAILED(effect->BeginPass(pass))) continue;
    dvDrawRange(device, range);
    effect->EndPass();
  }
  effect->End();
  for (uint32_t slot = 1; slot < dvNumModelSlots; ++slot) device->SetTexture(slot, nullptr);
}

// The queue DrawQueued draws; made by Init, fixed in size.
struct dvModelQueue {
  static const uint32_t kObjects = 1024, kOpaque = 16384, kBlended = 4096;
  dvQueuedModel Objects[kObjects];
  dvQueueEntry Opaque[kOpaque];
  dvQueueEntry Blended[kBlended];
  uint32_t NumObjects, NumOpaque, NumBlended, Sequence;
};

dvModelQueue* dvMakeModelQueue() { return static_cast<dvModelQueue*>(calloc(1, sizeof(dvModelQueue))); }

// A model going away takes the queue with it, rather than leave it pointing
// at freed meshes.
void dvForgetQueued(dvModelQueue* queue, const dvCModel* model) {
  if (!queue) return;
  for (uint32_t k = 0; k < queue->NumObjects; ++k)
    if (queue->Objects[k].Model == model) {
      queue->NumObjects = queue->NumOpaque = queue->NumBlended = queue->Sequence = 0;
      return;
    }
}

// Draws ranges and primitives of any objects in any order, keeping what is
// bound (buffers, the skin's palette) between them.
class dvModelDrawer {
 public:
  dvModelDrawer(dvCModelManager* manager, IDirect3DDevice9* device) : Manager(manager), Device(device) {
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
    Pass.Begin(Device, Manager->Shaders, dvSceneLight(*Manager), View, Projection, Manager->Unlit);
    MirroredCull = dvReversed(Pass.Cull);
    LitObject = nullptr;
  }
  void End() { Pass.End(); }

  // The object's entries, each given to add(entry, blended), which returns
  // false when it has no room (the entry is then drawn at once). Blended
  // entries carry their depth in this camera; ranges that draw nothing are
  // left out.
  template <typename Add>
  void Gather(const dvQueuedModel& object, uint32_t index, uint32_t* sequence, Add add) {
    dvCMatrix worldView;
    worldView.Multiply(object.World, View);
    auto offer = [&](const dvCMaterial& material, const float* centre, const dvCMatrix& placedView, uint32_t a,
                     uint32_t b) {
      dvQueueEntry entry = {reinterpret_cast<uintptr_t>(material.Shader ? material.Shader->Effect : nullptr),
                          reinterpret_cast<uintptr_t>(dvTextureOf(material, dvSlotBaseColour)),
                          reinterpret_cast<uintptr_t>(&material), 0.0f, (*sequence)++, index, a, b};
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
    const dvInstanceGeometry* posed = model->InstanceGeometry;
    for (size_t d = 0; d < data.Draws.size(); ++d) {
      const dvModelPoseDraw& draw = data.Draws[d];
      dvCMatrix placedView;
      placedView.Multiply(object.State->Worlds[draw.Node], worldView);
      for (size_t p = 0; p < data.Meshes[draw.Mesh].Primitives.size(); ++p) {
        const dvInstanceGeometry::Primitive& record = posed->Primitives[posed->MeshFirst[draw.Mesh] + p];
        if (record.Draw.NumPrimitives == 0) continue;
        offer(MaterialOf(object, d, p), record.Centre, placedView, uint32_t(d), uint32_t(p));
      }
    }
  }

  void Draw(const dvQueuedModel& object, uint32_t a, uint32_t b) {
    if (object.State)
      DrawPrimitive(object, a, b);
    else
      DrawAtRest(object, a, b);
  }

  // How many entries from first on draw as one instanced call: the same
  // range of the same model at rest, lit by the same point and spot lights,
  // triangles with the shaders and no effect, where the device instances; 1
  // where it does not.
  uint32_t InstanceRun(const dvModelQueue& queue, const dvQueueEntry* entries, uint32_t first, uint32_t count) const;

  // The run of entries (InstanceRun) as one draw, each object's world matrix
  // written into the instance data; false (nothing drawn) when it cannot be locked.
  bool DrawInstances(const dvModelQueue& queue, const dvQueueEntry* entries, uint32_t run);

  dvCMatrix View, Projection;

 private:
  // The object's point and spot lights, when the object changes.
  void Light(const dvQueuedModel& object) {
    if (LitObject == &object || !Pass.Shaders) return;
    dvSetLightConstants(Device, object.Lights);
    LitObject = &object;
  }

  // The model's n-th mesh is the n-th draw, its ranges the draw's
  // primitives (the model keeps only a pose copy that matches so).
  static const dvCMaterial& MaterialOf(const dvQueuedModel& object, size_t d, size_t p) {
    return object.Model->Meshes[d].Materials[p];
  }
  static uint32_t ShadingOf(const dvQueuedModel& object, size_t d, size_t p) {
    const dvCMeshRange* ranges = object.Model->Meshes[d].Ranges;
    return ranges ? ranges[p].Shading : uint32_t(dvShadingFull);
  }

  void Bind(IDirect3DVertexBuffer9* buffer, IDirect3DIndexBuffer9* indices) {
    if (buffer != Buffer) Device->SetStreamSource(0, buffer, 0, sizeof(dvCModelVertex));
    if (indices != Indices) Device->SetIndices(indices);
    Buffer = buffer;
    Indices = indices;
  }

  void DrawAtRest(const dvQueuedModel& object, uint32_t m, uint32_t r) {
    const dvCMesh& mesh = object.Model->Meshes[m];
    const dvCMaterial& material = mesh.Materials[r];
    const dvCMeshRange& range = mesh.Ranges[r];
    Bind(mesh.VertexBuffer, mesh.IndexBuffer);
    Light(object);
    Pass.Apply(material, dvParametersOf(object.Model->OwnedBlock, &material));
    if (material.Shader && material.Shader->Effect) {
      Pass.Use(nullptr, nullptr);
      Pass.Place(object.World);
      DrawWithEffect(Device, material.Shader->Effect, material, range, object.World, View, Projection);
      Pass.Forget();
      return;
    }
    const bool shaded = Pass.Shaders && range.Kind == dvDrawTriangles;
    Pass.Use(shaded ? Pass.PlacedFor(range.Shading) : nullptr, Pass.PixelFor(range.Shading));
    Pass.Place(object.World);
    Pass.Triangles(material, Pass.Cull, [&] { dvDrawRange(Device, range); });
  }

  void DrawPrimitive(const dvQueuedModel& object, uint32_t d, uint32_t p) {
    dvPoseState* state = object.State;
    const dvModelPoseData& data = *state->Data;
    const dvInstanceGeometry* posed = object.Model->InstanceGeometry;
    const dvModelPoseDraw& draw = data.Draws[d];
    const dvModelPosePrimitive& primitive = data.Meshes[draw.Mesh].Primitives[p];
    const dvInstanceGeometry::Primitive& record = posed->Primitives[posed->MeshFirst[draw.Mesh] + p];
    const dvInstanceGeometry::Range& range = record.Draw;
    const dvCMaterial& material = MaterialOf(object, d, p);
    if (PaletteState != state || PaletteDraw != d) {
      dvSkinPalette(state, draw);
      PaletteState = state;
      PaletteDraw = d;
    }
    const D3DPRIMITIVETYPE type = dvPrimitiveType(record.Kind);
    const bool triangles = record.Kind == dvDrawTriangles;
    dvSetLighting(Device, triangles);  // lines and points unlit
    Light(object);
    Pass.Apply(material, dvParametersOf(object.Model->OwnedBlock, &material));
    const bool skinned = draw.Skin >= 0 && !primitive.Joints.empty();
    const DWORD front = dvMirrors(dvDrawPlacement(state, draw, skinned)) ? MirroredCull : Pass.Cull;
    if (!material.DoubleSided) dvSetCulling(Device, front);
    const uint32_t shading = ShadingOf(object, d, p);
    IDirect3DVertexShader9* placedShader = triangles ? Pass.PlacedFor(shading) : nullptr;
    IDirect3DPixelShader9* pixelShader = Pass.PixelFor(shading);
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
      Pass.Use(placedShader, pixelShader);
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
      Pass.Use(placedShader, pixelShader);
      Pass.Place(placed);
      Pass.Triangles(material, front, [&] {
        Device->DrawIndexedPrimitive(type, INT(range.FirstVertex), 0, range.NumVertices, range.FirstIndex,
                                     range.NumPrimitives);
      });
      return;
    }
    Pass.Use(Pass.SkinnedFor(shading), pixelShader);
    Pass.Place(object.World);
    for (uint32_t k = 0; k < record.NumPieces; ++k) {
      const dvInstanceGeometry::Piece& piece = posed->Pieces[record.FirstPiece + k];
      for (uint32_t e = 0; e < piece.NumJoints; ++e) {
        if (piece.Joints[e] < state->Palette.size())
          dvColumns(state->Palette[piece.Joints[e]], 3, Palette + 12 * e);
        else  // a joint the skin lacks carries no weight (the reader refuses it)
          memset(Palette + 12 * e, 0, 12 * sizeof(float));
      }
      Device->SetVertexShaderConstantF(dvModelShaders::kPalette, Palette, 3 * piece.NumJoints);
      Pass.Triangles(material, front, [&] {
        Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, INT(piece.Draw.FirstVertex), 0, piece.Draw.NumVertices,
                                     piece.Draw.FirstIndex, piece.Draw.NumPrimitives);
      });
    }
  }

  dvCModelManager* Manager;
  IDirect3DDevice9* Device;
  dvModelRenderStates Pass;
  DWORD MirroredCull = D3DCULL_CW;
  IDirect3DVertexBuffer9* Buffer = nullptr;
  IDirect3DIndexBuffer9* Indices = nullptr;
  const dvQueuedModel* LitObject = nullptr;   // whose lights the shaders hold
  const dvPoseState* PaletteState = nullptr;  // whose skin state->Palette holds
  size_t PaletteDraw = SIZE_MAX;
  float Palette[4 * 3 * dvInstanceGeometry::kPaletteJoints];
};

uint32_t dvModelDrawer::InstanceRun(const dvModelQueue& queue, const dvQueueEntry* entries, uint32_t first,
                                   uint32_t count) const {
  const dvQueueEntry& lead = entries[first];
  const dvQueuedModel& object = queue.Objects[lead.Object];
  if (Manager->DrawOneByOne || !Manager->InstanceData || !Manager->InstancedDeclaration || !Pass.Shaders ||
      !Pass.Shaders->Instancing() || object.State)
    return 1;
  const dvCMesh& mesh = object.Model->Meshes[lead.MeshOrDraw];
  const dvCMaterial& material = mesh.Materials[lead.RangeOrPrimitive];
  if ((material.Shader && material.Shader->Effect) || mesh.Ranges[lead.RangeOrPrimitive].Kind != dvDrawTriangles)
    return 1;
  uint32_t run = 1;
  while (first + run < count && run < dvModelShaders::kInstanceRoom) {
    const dvQueueEntry& next = entries[first + run];
    const dvQueuedModel& other = queue.Objects[next.Object];
    // One instanced draw holds one set of point and spot light constants:
    // a copy lit by other lights than the run's first ends the run.
    if (other.State || other.Model != object.Model || next.MeshOrDraw != lead.MeshOrDraw ||
        next.RangeOrPrimitive != lead.RangeOrPrimitive ||
        memcmp(other.Lights.Values, object.Lights.Values, sizeof(object.Lights.Values)) != 0)
      break;
    run++;
  }
  return run;
}

bool dvModelDrawer::DrawInstances(const dvModelQueue& queue, const dvQueueEntry* entries, uint32_t run) {
  const dvQueuedModel& object = queue.Objects[entries[0].Object];
  const dvCMesh& mesh = object.Model->Meshes[entries[0].MeshOrDraw];
  const dvCMaterial& material = mesh.Materials[entries[0].RangeOrPrimitive];
  const dvCMeshRange& range = mesh.Ranges[entries[0].RangeOrPrimitive];
  IDirect3DVertexBuffer9* data = Manager->InstanceData;
  const uint32_t bytes = dvModelShaders::kInstanceBytes;
  DWORD flags = D3DLOCK_NOOVERWRITE;
  if (Manager->InstanceDataUsed + run > dvModelShaders::kInstanceRoom) {
    flags = D3DLOCK_DISCARD;
    Manager->InstanceDataUsed = 0;
  }
  const uint32_t at = Manager->InstanceDataUsed;
  void* memory = nullptr;
  if (FAILED(data->Lock(UINT(at * bytes), UINT(run * bytes), &memory, flags)) || !memory) return false;
  float* columns = static_cast<float*>(memory);
  for (uint32_t k = 0; k < run; ++k) dvColumns(queue.Objects[entries[k].Object].World, 3, columns + 12 * k);
  data->Unlock();
  Manager->InstanceDataUsed += run;
  Bind(mesh.VertexBuffer, mesh.IndexBuffer);
  Light(object);  // every copy's (InstanceRun)
  Pass.Apply(material, dvParametersOf(object.Model->OwnedBlock, &material));
  Pass.Use(Pass.InstancedFor(range.Shading), Pass.PixelFor(range.Shading));
  Device->SetVertexDeclaration(Manager->InstancedDeclaration);
  Device->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INDEXEDDATA | run);
  Device->SetStreamSource(dvModelShaders::kInstanceStream, data, UINT(at * bytes), bytes);
  Device->SetStreamSourceFreq(dvModelShaders::kInstanceStream, D3DSTREAMSOURCE_INSTANCEDATA | 1u);
  Pass.Triangles(material, Pass.Cull, [&] {
    Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, INT(range.BaseVertex), 0, range.NumVertices, range.StartIndex,
                                 range.NumPrimitives);
  });
  // Back to one object a draw for whatever comes next.
  Device->SetStreamSourceFreq(0, 1);
  Device->SetStreamSourceFreq(dvModelShaders::kInstanceStream, 1);
  Device->SetStreamSource(dvModelShaders::kInstanceStream, nullptr, 0, 0);
  Device->SetVertexDeclaration(Manager->VertexDeclaration);
  return true;
}

// One object drawn by itself: the opaque and masked first, grouped by
// effect and texture, then the blended far to near; a fixed number of each
// (nothing allocated), the rest drawn at once as they come.
static void DrawOne(dvCModelManager* manager, IDirect3DDevice9* device, const dvQueuedModel& object) {
  static const uint32_t kCapacity = 256;
  dvQueueEntry opaque[kCapacity], blended[kCapacity];
  uint32_t numOpaque = 0, numBlended = 0, sequence = 0;
  dvModelDrawer drawer(manager, device);
  drawer.Begin();
  drawer.Gather(object, 0, &sequence, [&](const dvQueueEntry& entry, bool isBlended) {
    uint32_t& count = isBlended ? numBlended : numOpaque;
    if (count == kCapacity) return false;
    (isBlended ? blended : opaque)[count++] = entry;
    return true;
  });
  std::sort(opaque, opaque + numOpaque, ByState);
  std::sort(blended, blended + numBlended, FarToNear);
  for (uint32_t k = 0; k < numOpaque; ++k) drawer.Draw(object, opaque[k].MeshOrDraw, opaque[k].RangeOrPrimitive);
  for (uint32_t k = 0; k < numBlended; ++k) drawer.Draw(object, blended[k].MeshOrDraw, blended[k].RangeOrPrimitive);
  drawer.End();
}

bool dvMakeScratch(dvCModelManager* manager, IDirect3DDevice9* device, uint32_t vertices) {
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

void dvDrawModelAlone(dvCModelManager* manager, IDirect3DDevice9* device, const dvCModel* model, dvPoseState* state,
                      const dvCMatrix& world) {
  DrawOne(manager, device, MakeObject(manager, model, state, world));
}

void dvDrawModelQueue(dvCModelManager* manager, IDirect3DDevice9* device, dvModelQueue* queue) {
  if (queue->NumObjects) {
    std::sort(queue->Opaque, queue->Opaque + queue->NumOpaque, ByState);
    std::sort(queue->Blended, queue->Blended + queue->NumBlended, FarToNear);
    dvModelDrawer drawer(manager, device);
    drawer.Begin();
    for (uint32_t k = 0; k < queue->NumOpaque;) {
      const uint32_t run = drawer.InstanceRun(*queue, queue->Opaque, k, queue->NumOpaque);
      if (run > 1 && drawer.DrawInstances(*queue, queue->Opaque + k, run)) {
        k += run;
        continue;
      }
      const dvQueueEntry& e = queue->Opaque[k];
      drawer.Draw(queue->Objects[e.Object], e.MeshOrDraw, e.RangeOrPrimitive);
      ++k;
    }
    for (uint32_t k = 0; k < queue->NumBlended; ++k) {
      const dvQueueEntry& e = queue->Blended[k];
      drawer.Draw(queue->Objects[e.Object], e.MeshOrDraw, e.RangeOrPrimitive);
    }
    drawer.End();
  }
  dvEmptyModelQueue(queue);
}

void dvEmptyModelQueue(dvModelQueue* queue) {
  queue->NumObjects = queue->NumOpaque = queue->NumBlended = queue->Sequence = 0;
}

// Entries are gathered when the object comes, their depths then too (the
// camera must not change before DrawQueued).
void dvQueueModel(dvCModelManager* manager, IDirect3DDevice9* device, dvModelQueue* queue, const dvCModel* model,
                  dvPoseState* state, const dvCMatrix& world) {
  if (queue->NumObjects == dvModelQueue::kObjects) dvDrawModelQueue(manager, device, queue);
  const uint32_t index = queue->NumObjects++;
  dvQueuedModel& object = queue->Objects[index];
  object = MakeObject(manager, model, state, world);
  dvModelDrawer gatherer(manager, device);
  bool drawing = false;  // an entry without room is drawn at once, in a pass of its own
  gatherer.Gather(object, index, &queue->Sequence, [&](const dvQueueEntry& entry, bool blended) {
    uint32_t& count = blended ? queue->NumBlended : queue->NumOpaque;
    if (count == (blended ? dvModelQueue::kBlended : dvModelQueue::kOpaque)) {
      if (!drawing) gatherer.Begin();
      drawing = true;
      return false;
    }
    (blended ? queue->Blended : queue->Opaque)[count++] = entry;
    return true;
  });
  if (drawing) gatherer.End();
}

dvCModelLight dvSceneLight(const dvCModelManager& manager) {
  dvCModelLight light = manager.Light;
  if (!g_pCore || !g_pCore->LightManager) return light;
  dvCLightChoice choice;
  dvCBounds anywhere;
  anywhere.Clear();
  choice.Choose(*g_pCore->LightManager, anywhere, 0);
  if (!choice.Directional) return light;
  float toLight[3];
  dvCLightConstants::Directional(*choice.Directional, toLight, light.Colour);
  for (int c = 0; c < 3; ++c) light.Direction[c] = -toLight[c];
  return light;
}

void dvSetLightConstants(IDirect3DDevice9* device, const dvCLightConstants& lights) {
  device->SetVertexShaderConstantF(dvModelShaders::kLights, lights.Values, dvCLightConstants::kRegisters);
}

void dvSetLightsFor(IDirect3DDevice9* device, const dvCBounds& worldBounds) {
  dvCLightConstants lights;
  lights.Clear();
  if (g_pCore && g_pCore->LightManager) lights.Choose(*g_pCore->LightManager, worldBounds);
  dvSetLightConstants(device, lights);
}
