// World manager: named worlds of sections of meshes. Owned by the core
// (Init/Shutdown); it holds no device object of its own (a loaded world's
// buffers are in the managed pool and survive a reset).
//
// Load reads a level in two parts through the model manager's glTF reader:
// the still nodes (world/level/dvLevelBuild makes the sections and the
// triangle tree of them), then, when the scene has any, the moving nodes as
// one model (dvCModelManager::LoadMoving), placed in the world and owned by it.
#include "dvCWorldManager.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "dvCCamera.h"
#include "dvCCameraManager.h"
#include "dvCCore.h"
#include "dvCD3D.h"
#include "dvCFrustum.h"
#include "dvCModelInstance.h"
#include "dvCModelManager.h"
#include "dvGltfReader.h"
#include "dvLevelBuild.h"
#include "dvLog.h"
#include "dvModelDrawer.h"
#include "dvModelFile.h"
#include "dvString.h"

namespace {

// Keeps named worlds in a table and takes each from loading through queueing, ray casts and
// destruction. Load builds the still geometry as sections with a triangle tree and adds moving
// nodes as a placed model; Place and Unplace let callers add and remove further models. Queue
// decides what is visible and hands it to the model manager, which Draw then tells to draw. Queue,
// CastRay and the place calls work on a world's Level, so a world made by Create alone has nothing
// for them. Worlds are not reference counted: one Destroy ends a world for everyone holding its
// pointer.
dvCModelManager* Models() { return g_pCore ? g_pCore->ModelManager : nullptr; }

// The queue must not keep pointing at a world's meshes once they go.
void ForgetQueued(const dvCWorld* world) {
  // Runs while the level is still allocated, because the section models whose addresses are looked
  // up lie in it.
  dvCModelManager* models = Models();
  const dvCWorldLevel* level = world->Level;
  if (!models || !models->Queued) return;
  for (uint32_t s = 0; s < world->NumSections; ++s) dvForgetQueued(models->Queued, &level->SectionModels[s]);
  for (uint32_t p = 0; p < level->NumPlaces; ++p) dvForgetQueued(models->Queued, level->Places[p].Model);
}

// A model's bounds placed by a matrix: the box round its eight corners.
dvCBounds PlacedBounds(const dvCModel* model, const dvCMatrix& m) {
  // The result is axis-aligned in world space, so for a rotated model it can be larger than the
  // model itself.
  dvCBounds box;
  box.Clear();
  // The three bits of corner choose minimum or maximum per axis: corner 5 (binary 101) is maximum
  // x, minimum y, maximum z.
  for (int corner = 0; corner < 8; ++corner) {
    const float x = corner & 1 ? model->BoundsMax.x : model->BoundsMin.x;
    const float y = corner & 2 ? model->BoundsMax.y : model->BoundsMin.y;
    const float z = corner & 4 ? model->BoundsMax.z : model->BoundsMin.z;
    // Row-vector product, with the translation in elements 12 to 14.
    const dvCVector3 p = {x * m.m[0] + y * m.m[4] + z * m.m[8] + m.m[12],
                          x * m.m[1] + y * m.m[5] + z * m.m[9] + m.m[13],
                          x * m.m[2] + y * m.m[6] + z * m.m[10] + m.m[14]};
    box.Add(p);
  }
  return box;
}

bool IsFinite(const dvCVector3& v) { return isfinite(v.x) && isfinite(v.y) && isfinite(v.z); }

// The ray against a box by its slabs: the entry distance and the normal of
// the face entered (a ray starting inside meets the box at 0, facing back).
bool RayBox(const dvCVector3& origin, const dvCVector3& unit, float maxDistance, const dvCBounds& box, float* distance,
            dvCVector3* normal) {
  if (!box.IsValid()) return false;
  const float o[3] = {origin.x, origin.y, origin.z}, d[3] = {unit.x, unit.y, unit.z};
  const float low[3] = {box.Min.x, box.Min.y, box.Min.z}, high[3] = {box.Max.x, box.Max.y, box.Max.z};
  // The ray's interval inside all slabs so far. Starting at 0 and maxDistance rules out boxes
  // behind the origin and boxes beyond the ray's end.
  float enter = 0.0f, leave = maxDistance;
  int axis = -1;
  for (int a = 0; a < 3; ++a) {
    // A ray parallel to this slab never crosses its planes: it is either between them all along or
    // misses the box. Handling it here also avoids dividing by zero.
    if (d[a] == 0.0f) {
      if (o[a] < low[a] || o[a] > high[a]) return false;
      continue;
    }
    float t0 = (low[a] - o[a]) / d[a], t1 = (high[a] - o[a]) / d[a];
    // A ray going down the axis meets the high plane first, so the two distances are swapped to
    // keep t0 as the entry.
    if (t0 > t1) {
      const float t = t0;
      t0 = t1;
      t1 = t;
    }
    // The latest entry over the axes is where the ray gets into the box, and that axis names the
    // face. Example: from x = 0 along +x to a box spanning 2 to 4, t0 is 2 and the normal becomes
    // (-1, 0, 0).
    if (t0 > enter) {
      enter = t0;
      axis = a;
    }
    if (t1 < leave) leave = t1;
    // Leaving one slab before entering another means the ray passes the box by.
    if (enter > leave) return false;
  }
  *distance = enter;
  // axis is still -1 when no entry distance was above 0, which is the case of an origin inside the
  // box or on the face it enters by.
  float n[3] = {0, 0, 0};
  if (axis >= 0)
    n[axis] = d[axis] > 0 ? -1.0f : 1.0f;
  else  // inside: facing back along the ray
    n[0] = -d[0], n[1] = -d[1], n[2] = -d[2];
  normal->Set(n[0], n[1], n[2]);
  return true;
}

}  // namespace

void dvCWorldManager::Clear() { memset(this, 0, sizeof(*this)); }

bool dvCWorldManager::Init(uint32_t elementsPerArray) {
  DV_LOG("dvCWorldManager::Init", "Initializing dvCWorldManager\n");
  Clear();
  Worlds.Init(sizeof(dvCWorld), elementsPerArray);
  return true;
}

// Worlds go before the table does, since Destroy looks each record up in it. Destroy nulls the
// pointer it is given, hence the local handle.
void dvCWorldManager::Shutdown() {
  DV_LOG("dvCWorldManager::Shutdown", "Shutting down dvCWorldManager\n");
  Worlds.VisitLive<dvCWorld>([this](dvCWorld& world) {
    DV_ERROR("dvCWorldManager::Shutdown", "Found not destroyed world: %s\n", world.Name);
    dvCWorld* handle = &world;
    Destroy(&handle);
  });
  Worlds.Destroy();
  Worlds.Clear();
}

// A name already in use returns the existing world with its own section count; numSections is then
// ignored.
dvCWorld* dvCWorldManager::Create(const char* name, uint32_t numSections) {
  if (!name || !name[0]) {
    DV_ERROR("dvCWorldManager::Create", "Failed to create world, no name specified\n");
    return nullptr;
  }
  dvCWorld* world = Worlds.FindByName<dvCWorld>(name);
  if (world) {
    DV_WARNING("dvCWorldManager::Create",
               "World: %s has already been created, returning the already created world\n",
               name);
    return world;
  }
  dvCWorldSection* sections = nullptr;
  // Zeroed sections have null meshes and blocks, so Destroy can handle a world whose sections were
  // never filled.
  if (numSections > 0)
    sections = static_cast<dvCWorldSection*>(calloc(numSections, sizeof(dvCWorldSection)));
  // The sections are allocated and the name length checked before a slot is taken, so a failure
  // here has no slot to give back.
  if ((numSections > 0 && !sections) || strlen(name) >= sizeof(world->Name)) {
    free(sections);
    DV_ERROR("dvCWorldManager::Create", "Failed to create world: %s\n", name);
    return nullptr;
  }
  world = Worlds.TakeSlot<dvCWorld>();
  if (!world) {  // the container wrote the error line
    free(sections);
    return nullptr;
  }
  DV_LOG("dvCWorldManager::Create", " Creating world: %s\n", name);
  world->Sections = sections;
  world->NumSections = numSections;
  CopyString(world->Name, sizeof(world->Name), name);
  return world;
}

// An empty record leaves the caller's pointer as it was.
void dvCWorldManager::Destroy(dvCWorld** handle) {
  if (!handle) return;
  dvCWorld* world = *handle;
  if (!world || !world->Name[0]) return;
  // A record outside the table cannot be given back to it. It only loses its name, and nothing it
  // points to is freed.
  if (!Worlds.FindArrayOf(world)) {
    DV_ERROR("dvCWorldManager::Destroy", "Failed to destroy world: %s\n", world->Name);
    CopyString(world->Name, sizeof(world->Name), "");
    *handle = nullptr;
    return;
  }
  DV_LOG("dvCWorldManager::Destroy", " Destroying world: %s\n", world->Name);
  // What Load made beyond the sections goes first: it points into them.
  if (dvCWorldLevel* level = world->Level) {
    // Queue entries must go before the models are destroyed and before the level holding the
    // section models is freed.
    ForgetQueued(world);
    // Only places marked Owned, such as the moving model from Load, are destroyed here; models
    // placed by callers stay theirs.
    for (uint32_t p = 0; p < level->NumPlaces; ++p)
      // A model manager shut down before (the core's order) destroyed it already.
      if (level->Places[p].Owned && Models() && Models()->Models.FindArrayOf(level->Places[p].Model))
        Models()->Destroy(&level->Places[p].Model);
    // The level is released with free, which runs no destructor, so the tree has to be shut down
    // by hand first.
    level->Tree.Shutdown();
    free(level);
    world->Level = nullptr;
  }
  for (uint32_t s = 0; world->Sections && s < world->NumSections; ++s) {
    dvCWorldSection& section = world->Sections[s];
    // The meshes are released before the section's block is freed.
    for (uint32_t m = 0; section.Meshes && m < section.NumMeshes; ++m)
      ReleaseMesh(&section.Meshes[m]);
    if (section.OwnedBlock) {
      free(section.OwnedBlock);
      section.OwnedBlock = nullptr;
    }
  }
  for (uint32_t b = 0; b < dvCWorld::kNumOwnedBlocks; ++b) {
    if (!world->OwnedBlocks[b]) continue;
    free(world->OwnedBlocks[b]);
    world->OwnedBlocks[b] = nullptr;
  }
  free(world->Sections);
  world->Sections = nullptr;
  // An empty name is what marks the record as dead to the other methods, so it is cleared before
  // the slot is released.
  CopyString(world->Name, sizeof(world->Name), "");
  *handle = nullptr;
  Worlds.ReleaseSlot(world);
}

dvCWorld* dvCWorldManager::Load(const char* fileName, int32_t scene) {
  if (!fileName || !fileName[0]) {
    DV_ERROR("dvCWorldManager::Load", "Failed to load world: : no file name given\n");
    return nullptr;
  }
  // Every negative scene becomes -1, so that all of them share one world name.
  if (scene < -1) scene = -1;
  char name[sizeof(dvCWorld::Name)];
  // The scene number is part of the name, so two scenes of one file are separate worlds: "a.glb"
  // for -1 and "a.glb, scene 2" for 2. A cut or failed name is not looked up and is refused by the
  // chain below.
  const int length = scene < 0 ? snprintf(name, sizeof(name), "%s", fileName)
                               : snprintf(name, sizeof(name), "%s, scene %d", fileName, (int)scene);
  dvCWorld* world = length > 0 && size_t(length) < sizeof(name) ? Worlds.FindByName<dvCWorld>(name) : nullptr;
  if (world) return world;

  IDirect3DDevice9* device = g_pCore && g_pCore->D3D ? g_pCore->D3D->Device : nullptr;
  dvModelFile file;
  dvModelData data;
  std::string reason;
  uint32_t numTextures = 0;
  dvGltfPick pick;
  pick.Scene = scene;
  // This read takes the still nodes only; the rest are counted in NumOtherNodes and loaded further
  // down.
  pick.Nodes = dvNodesStill;
  // The tests run in order and stop at the first that fails, so building the level can rely on the
  // device, the managers and the file data. An empty mesh list is accepted as long as there are
  // moving nodes.
  if (!dvEndsWith(fileName, ".gltf") && !dvEndsWith(fileName, ".glb"))
    reason = "not a .gltf or .glb file";
  else if (length <= 0 || size_t(length) >= sizeof(name))
    reason = "the name is longer than 255 characters";
  else if (!device || !Models() || !g_pCore->TextureManager)
    reason = "there is no Direct3D device";
  else if (!dvFindModelFile(fileName, &file))
    reason = "cannot find it in the texture search folders or the archives";
  else if (!dvReadGltf(file.Data, file.Size, &dvFetchBesideModel, &file, &data, &reason, nullptr, dvPoseNone, &pick))
    ;  // the reader's reason
  else if (data.Meshes.empty() && data.NumOtherNodes == 0)
    reason = "it has nothing to draw";
  else
    world = dvBuildLevel(device, this, name, file, &data, &numTextures, &reason);
  // Reached on every path through the chain, including those where the file was never found. The
  // level is already built by now, and the moving part is loaded by file name.
  dvCloseModelFile(&file);
  if (world && data.NumOtherNodes > 0) {
    // The suffix gives the moving model a name of its own, derived from the world's, for example
    // "a.glb, scene 2#moving".
    const std::string movingName = std::string(name) + "#moving";
    dvCModel* moving = Models()->LoadMoving(fileName, scene, movingName.c_str());
    dvCMatrix at;
    at.Identity();
    dvCWorldPlace* place = moving ? Place(world, moving, at) : nullptr;
    if (place) {
      // Set after Place, which marks every new place as not owned. From here the world's Destroy
      // takes the model with it.
      place->Owned = true;
    } else {
      // A model that could not be placed belongs to nobody yet, so it is destroyed here.
      // Destroying the world then nulls the pointer, which leads into the error report below.
      if (moving) Models()->Destroy(&moving);
      Destroy(&world);
      reason = "its moving nodes cannot be loaded as a model";
    }
  }
  if (!world) {
    DV_ERROR("dvCWorldManager::Load", "Failed to load world: %s: %s\n", fileName, reason.c_str());
    return nullptr;
  }
  dvCWorldLevel* level = world->Level;
  level->NumMoving = data.NumOtherNodes;
  for (const std::string& warning : data.Warnings)
    DV_WARNING("dvCWorldManager::Load", "World %s: %s\n", fileName, warning.c_str());
  DV_LOG("dvCWorldManager::Load",
         " Loading world: %s (%u sections, %u triangles, %u vertices, %u materials, %u textures, "
         "%u moving nodes, %u lights)\n",
         name, world->NumSections, level->NumTriangles, level->NumVertices, level->NumMaterials, numTextures,
         level->NumMoving, level->NumLights);
  return world;
}

// Adds a model to a loaded world without taking ownership. The returned pointer goes into the
// Places array: a later Unplace of an earlier entry shifts the array, and the pointer then names a
// different place.
dvCWorldPlace* dvCWorldManager::Place(dvCWorld* world, dvCModel* model, const dvCMatrix& where,
                                      dvCModelInstance* instance) {
  dvCWorldLevel* level = world ? world->Level : nullptr;
  if (!level || !model || !model->Name[0]) {
    DV_ERROR("dvCWorldManager::Place", "Failed to place model: %s: %s\n", model ? model->Name : "(none)",
             level ? "no model" : "not a loaded world");
    return nullptr;
  }
  if (level->NumPlaces == dvCWorldLevel::kMaxPlaces) {
    DV_ERROR("dvCWorldManager::Place", "Failed to place model: %s: the world %s holds %u models already\n",
             model->Name, world->Name, dvCWorldLevel::kMaxPlaces);
    return nullptr;
  }
  dvCWorldPlace& place = level->Places[level->NumPlaces++];
  place.Model = model;
  place.Instance = instance;
  place.World = where;
  // Worked out once from the matrix given. Changing the place's World later leaves these bounds as
  // they were, and both culling and ray casts go by them.
  place.Bounds = PlacedBounds(model, where);
  place.Owned = false;
  // The level's bounds only grow here; Unplace does not shrink them again.
  level->Bounds.Add(place.Bounds);
  return &place;
}

// Removes the first place holding the model, so a model placed twice needs two calls. The return
// value tells whether a place was found.
bool dvCWorldManager::Unplace(dvCWorld* world, const dvCModel* model) {
  dvCWorldLevel* level = world ? world->Level : nullptr;
  for (uint32_t p = 0; level && p < level->NumPlaces; ++p) {
    if (level->Places[p].Model != model) continue;
    dvCModelManager* models = Models();
    if (models) dvForgetQueued(models->Queued, model);
    // Later places move down by one, which keeps their order and leaves no gap for the loops over
    // NumPlaces.
    for (uint32_t q = p + 1; q < level->NumPlaces; ++q) level->Places[q - 1] = level->Places[q];
    --level->NumPlaces;
    return true;
  }
  return false;
}

// Tests sections only; placed models are tested in Queue. A box partly inside the frustum counts
// as visible.
void dvCWorldManager::Cull(dvCWorld* world, const dvCFrustum& frustum) {
  dvCWorldLevel* level = world ? world->Level : nullptr;
  if (!level) return;
  uint32_t drawn = 0;
  for (uint32_t s = 0; s < world->NumSections; ++s) {
    const uint8_t visible = frustum.TestBox(level->SectionBounds[s]) != dvFrustumOutside;
    level->Visible[s] = visible;
    // visible is 0 or 1, so the sum is the number of sections drawn.
    drawn += visible;
  }
  level->SectionsDrawn = drawn;
  level->SectionsCulled = world->NumSections - drawn;
}

void dvCWorldManager::Queue(dvCWorld* world, bool cull) {
  dvCWorldLevel* level = world ? world->Level : nullptr;
  dvCModelManager* models = Models();
  // A model manager can only come from an existing core, so g_pCore needs no test of its own
  // below.
  if (!level || !models) return;
  const dvCCamera* camera = g_pCore->CameraManager ? g_pCore->CameraManager->CurrentCamera : nullptr;
  dvCFrustum frustum;
  if (camera && cull) {
    frustum.Set(camera->FrustumPlanes);
    Cull(world, frustum);
  } else {  // no camera to cull by, or not asked to: everything
    memset(level->Visible, 1, world->NumSections);
    level->SectionsDrawn = world->NumSections;
    level->SectionsCulled = 0;
  }
  // Near to far by the squared distance from the eye to the section's box,
  // a float's bits (non-negative: they order as the numbers do) above the
  // section's number.
  dvCVector3 eye = {0, 0, 0};
  // The translation row of the camera's world matrix. Without a camera the distances are measured
  // from the world's origin.
  if (camera) eye.Set(camera->Node.World.m[12], camera->Node.World.m[13], camera->Node.World.m[14]);
  uint32_t numVisible = 0;
  for (uint32_t s = 0; s < world->NumSections; ++s) {
    if (!level->Visible[s]) continue;
    const float distance = level->SectionBounds[s].DistanceSquared(eye);
    uint32_t bits = 0;
    memcpy(&bits, &distance, sizeof(bits));
    // Distance bits in the high half, section number in the low half. Section 7 at squared
    // distance 4.0 (bits 0x40800000) gives 0x4080000000000007, which sorts after any section at
    // 1.0 (0x3F800000). A NaN fails the comparison and sorts as 0, the nearest.
    level->Order[numVisible++] = uint64_t(distance >= 0 ? bits : 0) << 32 | s;
  }
  // Equal distances fall back to the section number, so the order is the same for the same view.
  std::sort(level->Order, level->Order + numVisible);
  dvCMatrix identity;
  identity.Identity();
  // Narrowing the key to 32 bits gives back the section number. Sections are queued with the
  // identity because their vertices are already in world space.
  for (uint32_t v = 0; v < numVisible; ++v)
    models->Queue(&level->SectionModels[uint32_t(level->Order[v])], identity);
  level->PlacesDrawn = level->PlacesCulled = 0;
  for (uint32_t p = 0; p < level->NumPlaces; ++p) {
    const dvCWorldPlace& place = level->Places[p];
    if (!place.Model->Name[0]) continue;  // destroyed while placed: its slot is there, its meshes are not
    // The frustum is only set when there is a camera and culling was asked for, so both are tested
    // before it is used.
    if (camera && cull && frustum.TestBox(place.Bounds) == dvFrustumOutside) {
      ++level->PlacesCulled;
      continue;
    }
    ++level->PlacesDrawn;
    // An instance is used only while it still belongs to the placed model; otherwise the model is
    // queued without it.
    if (place.Instance && place.Instance->Model == place.Model)
      place.Instance->Queue(place.World);
    else
      models->Queue(place.Model, place.World);
  }
}

// Queues the world and draws straight away. To draw several worlds together, call Queue for each
// and then DrawQueued once.
void dvCWorldManager::Draw(dvCWorld* world) {
  Queue(world);
  if (Models()) Models()->DrawQueued();
}

// Finds the nearest hit among the level's triangles and the boxes of placed models. The direction
// need not be unit length, and Distance is in world units. Nothing is written to hit when the ray
// misses.
bool dvCWorldManager::CastRay(const dvCWorld* world, const dvCVector3& origin, const dvCVector3& direction,
                              float maxDistance, dvCWorldHit* hit) const {
  const dvCWorldLevel* level = world ? world->Level : nullptr;
  const float length = sqrtf(direction.LengthSquared());
  // The comparisons are negated so that a NaN is refused as well. A direction so long that its
  // squared length overflows, such as a component of 1e20, is refused as not finite; an infinite
  // maxDistance is allowed.
  const char* refused = !level || !hit                          ? "not a loaded world"
                        : !IsFinite(direction) || !(length >= 1e-30f) || !isfinite(length)
                            ? "its direction is zero or not finite"
                        : !IsFinite(origin)      ? "its origin is not finite"
                        : !(maxDistance >= 0.0f) ? "its length is negative or not a number"
                                                 : nullptr;
  if (refused) {
    DV_ERROR("dvCWorldManager::CastRay", "Failed to cast a ray in world %s: %s\n", world ? world->Name : "(none)",
             refused);
    return false;
  }
  const dvCVector3 unit = {direction.x / length, direction.y / length, direction.z / length};
  bool found = false;
  dvCRayHit triangle;
  if (level->Tree.NumTriangles && level->Tree.CastRay(origin, unit, maxDistance, &triangle)) {
    found = true;
    hit->Distance = triangle.Distance;
    hit->Normal = triangle.Normal;
    hit->Primitive = triangle.Primitive;
    // Binary search for the last section whose first triangle is not past the hit. With firsts 0,
    // 100, 250 and triangle 120, low and high go from 0 and 3 to 1 and 3, then 1 and 2, giving
    // section 1.
    uint32_t low = 0, high = world->NumSections;  // the section whose triangles hold it
    while (high - low > 1) {
      const uint32_t middle = (low + high) / 2;
      if (level->SectionFirst[middle] <= triangle.Primitive)
        low = middle;
      else
        high = middle;
    }
    hit->Section = low;
    hit->Node = level->TriangleNodes[triangle.Primitive];
    hit->Place = nullptr;
  }
  // Placed models are hit by their bounding box, not their triangles, so a ray starting inside
  // such a box meets it at distance 0.
  for (uint32_t p = 0; p < level->NumPlaces; ++p) {
    float distance = 0;
    dvCVector3 normal;
    if (!level->Places[p].Model->Name[0]) continue;  // destroyed while placed
    // The nearest hit so far is the ray's new limit. RayBox still accepts a box at exactly that
    // distance, so the second test rejects ties: a triangle beats a box, and an earlier place a
    // later one.
    if (!RayBox(origin, unit, found ? hit->Distance : maxDistance, level->Places[p].Bounds, &distance, &normal) ||
        (found && distance >= hit->Distance))
      continue;
    found = true;
    hit->Distance = distance;
    hit->Normal = normal;
    // Overwrites what a farther triangle hit may have left, since a place has no section, triangle
    // or node to report.
    hit->Section = hit->Primitive = dvCWorldHit::kNone;
    hit->Node = -1;
    // Points into the level's array, so it holds only until places are removed or the world is
    // destroyed.
    hit->Place = &level->Places[p];
  }
  // Computed once, after the nearest hit is settled, and the same way for triangles and places.
  if (found)
    hit->Point.Set(origin.x + unit.x * hit->Distance, origin.y + unit.y * hit->Distance,
                   origin.z + unit.z * hit->Distance);
  return found;
}
