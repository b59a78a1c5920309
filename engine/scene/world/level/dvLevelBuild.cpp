// Making a loaded world's sections (dvLevelBuild.h).
//
// How sections are grouped: the level's triangles are cut in two, again and
// again, at the median of their centres along the longest side of the box
// round those centres, until each part holds at most dvLevelSectionSize
// triangles (a 64th of the level, 256 to 4096). Each part is a section: a
// compact piece of the level with about as many triangles as any other, so
// that culling by the camera skips work in proportion to what is out of view,
// whatever the level's layout. A triangle is never cut: a large one (a floor)
// makes its section's box large. Within a section the triangles are ordered
// by material, one draw range each, over one vertex buffer and a 16-bit index
// buffer; the world's triangles are numbered section by section in that order.
#include "dvLevelBuild.h"

#include <float.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <vector>

#include "dvCCore.h"
#include "dvCModelManager.h"
#include "dvCTextureManager.h"
#include "dvCWorldManager.h"
#include "dvMaterialParameters.h"
#include "dvModelFile.h"
#include "dvModelResources.h"

namespace {

// One still triangle of the file: its corners as global vertex numbers
// (meshes one after the other), material, node and centre.
struct Triangle {
  float Centre[3];
  uint32_t Corners[3];
  uint32_t Material;
  int32_t Node;
};

struct Part {
  uint32_t Begin, End;
};

// The blocks a world owns, and what points into them.
struct Made {
  void* Meshes = nullptr;  // OwnedBlocks[0]: the materials' head, meshes, materials, parameters, ranges
  void* Tables = nullptr;  // OwnedBlocks[1]: section bounds, firsts, models, visibility
  void* Nodes = nullptr;   // OwnedBlocks[2]: the node of each triangle
  dvCWorldLevel* Level = nullptr;
  dvCMesh* MeshArray = nullptr;
  uint32_t NumSections = 0;
  std::vector<dvCTexture*> Images;  // held while the materials take theirs
};

void GiveBack(Made* made) {
  dvGiveBackImageTextures(&made->Images);
  for (uint32_t s = 0; made->MeshArray && s < made->NumSections; ++s) ReleaseMesh(&made->MeshArray[s]);
  free(made->Meshes);
  free(made->Tables);
  free(made->Nodes);
  if (made->Level) {
    made->Level->Tree.Shutdown();
    free(made->Level);
  }
  made->Meshes = made->Tables = made->Nodes = nullptr;
  made->Level = nullptr;
  made->MeshArray = nullptr;
  made->NumSections = 0;
}

// Cuts triangles [0, count) of order into parts of at most size triangles.
void CutIntoParts(const std::vector<Triangle>& triangles, std::vector<uint32_t>* order, uint32_t size,
                  std::vector<Part>* parts) {
  std::vector<Part> stack;
  stack.push_back({0, uint32_t(order->size())});
  while (!stack.empty()) {
    const Part part = stack.back();
    stack.pop_back();
    if (part.End - part.Begin <= size) {
      if (part.End > part.Begin) parts->push_back(part);
      continue;
    }
    float low[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, high[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (uint32_t i = part.Begin; i < part.End; ++i)
      for (int a = 0; a < 3; ++a) {
        low[a] = std::min(low[a], triangles[(*order)[i]].Centre[a]);
        high[a] = std::max(high[a], triangles[(*order)[i]].Centre[a]);
      }
    int axis = 0;
    for (int a = 1; a < 3; ++a)
      if (high[a] - low[a] > high[axis] - low[axis]) axis = a;
    const uint32_t middle = part.Begin + (part.End - part.Begin) / 2;
    // Centres all in one place cut in half as they lie: every part still shrinks.
    if (high[axis] > low[axis])
      std::nth_element(order->begin() + part.Begin, order->begin() + middle, order->begin() + part.End,
                       [&](uint32_t a, uint32_t b) { return triangles[a].Centre[axis] < triangles[b].Centre[axis]; });
    stack.push_back({middle, part.End});
    stack.push_back({part.Begin, middle});
  }
}

// The vertex of global number v.
struct VertexSource {
  const std::vector<dvModelMeshData>* Meshes;
  std::vector<uint32_t> First;  // per mesh: its first global vertex number
  const dvCModelVertex& At(uint32_t v) const {
    const size_t m = size_t(std::upper_bound(First.begin(), First.end(), v) - First.begin()) - 1;
    return (*Meshes)[m].Vertices[v - First[m]];
  }
};

bool MakeBuffers(IDirect3DDevice9* device, const std::vector<dvCModelVertex>& vertices,
                 const std::vector<uint16_t>& indices, dvCMesh* mesh) {
  void* memory = nullptr;
  if (FAILED(device->CreateVertexBuffer(UINT(vertices.size() * sizeof(dvCModelVertex)), D3DUSAGE_WRITEONLY, 0,
                                        D3DPOOL_MANAGED, &mesh->VertexBuffer, nullptr)) ||
      FAILED(device->CreateIndexBuffer(UINT(indices.size() * 2), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                       D3DPOOL_MANAGED, &mesh->IndexBuffer, nullptr)))
    return false;
  if (FAILED(mesh->VertexBuffer->Lock(0, 0, &memory, 0)) || !memory) return false;
  memcpy(memory, vertices.data(), vertices.size() * sizeof(dvCModelVertex));
  mesh->VertexBuffer->Unlock();
  memory = nullptr;
  if (FAILED(mesh->IndexBuffer->Lock(0, 0, &memory, 0)) || !memory) return false;
  memcpy(memory, indices.data(), indices.size() * 2);
  mesh->IndexBuffer->Unlock();
  return true;
}

dvCWorld* Build(IDirect3DDevice9* device, dvCWorldManager* manager, const char* name, const dvModelFile& file,
                dvModelData* data, Made* out, uint32_t* numTextures, std::string* reason) {
  Made& made = *out;
  // The still triangles, global vertex numbers; points and lines left out.
  VertexSource source;
  source.Meshes = &data->Meshes;
  std::vector<Triangle> triangles;
  uint64_t numTriangles = 0, numVertices = 0;
  bool leftOut = false;
  for (const dvModelMeshData& mesh : data->Meshes) {
    source.First.push_back(uint32_t(numVertices));
    numVertices += mesh.Vertices.size();
    for (const dvModelRangeData& range : mesh.Ranges)
      if (range.Range.Kind == dvDrawTriangles)
        numTriangles += range.Range.NumPrimitives;
      else
        leftOut = true;
  }
  if (leftOut) data->Warnings.push_back("its points and lines are not drawn in a world");
  triangles.reserve(size_t(numTriangles));
  for (size_t m = 0; m < data->Meshes.size(); ++m) {
    const dvModelMeshData& mesh = data->Meshes[m];
    for (const dvModelRangeData& range : mesh.Ranges) {
      if (range.Range.Kind != dvDrawTriangles) continue;
      for (uint32_t t = 0; t < range.Range.NumPrimitives; ++t) {
        Triangle triangle;
        for (int c = 0; c < 3; ++c) {
          const uint32_t local = range.Range.BaseVertex + mesh.Indices[range.Range.StartIndex + 3 * t + c];
          triangle.Corners[c] = source.First[m] + local;
        }
        for (int a = 0; a < 3; ++a) {
          float sum = 0;
          for (int c = 0; c < 3; ++c) sum += mesh.Vertices[triangle.Corners[c] - source.First[m]].Position[a];
          triangle.Centre[a] = sum / 3.0f;
        }
        triangle.Material = range.Material;
        triangle.Node = mesh.Node;
        triangles.push_back(triangle);
      }
    }
  }
  std::vector<uint32_t> order(triangles.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::vector<Part> parts;
  CutIntoParts(triangles, &order, dvLevelSectionSize(triangles.size()), &parts);
  // Each part by material, the way it came otherwise.
  for (const Part& part : parts)
    std::stable_sort(order.begin() + part.Begin, order.begin() + part.End,
                     [&](uint32_t a, uint32_t b) { return triangles[a].Material < triangles[b].Material; });

  // The blocks: meshes and their materials and ranges; the tables; the nodes.
  const uint32_t numSections = uint32_t(parts.size());
  uint32_t numRanges = 0;
  for (const Part& part : parts)
    for (uint32_t i = part.Begin; i < part.End; ++i)
      if (i == part.Begin || triangles[order[i]].Material != triangles[order[i - 1]].Material) ++numRanges;
  // Laid out as a loaded model's block (dvMaterialParameters.h), so that the
  // drawing finds each material's parameters from the sections' models.
  const size_t headBytes = sizeof(dvMaterialBlock), meshBytes = numSections * sizeof(dvCMesh),
               materialBytes = numRanges * sizeof(dvCMaterial), parameterBytes = numRanges * sizeof(dvMaterialParameters);
  made.Meshes = calloc(1, headBytes + meshBytes + materialBytes + parameterBytes + numRanges * sizeof(dvCMeshRange) + 1);
  const size_t boundsBytes = numSections * sizeof(dvCBounds), firstBytes = (numSections + 1) * sizeof(uint32_t),
               modelBytes = numSections * sizeof(dvCModel), orderBytes = numSections * sizeof(uint64_t);
  made.Tables = calloc(1, orderBytes + boundsBytes + firstBytes + modelBytes + numSections + 1);
  made.Nodes = calloc(triangles.size() + 1, sizeof(int32_t));
  made.Level = static_cast<dvCWorldLevel*>(calloc(1, sizeof(dvCWorldLevel)));
  if (!made.Meshes || !made.Tables || !made.Nodes || !made.Level) {
    GiveBack(&made);
    *reason = "out of memory";
    return nullptr;
  }
  dvCWorldLevel* level = made.Level;
  level->Tree.Clear();
  level->Bounds.Clear();
  uint8_t* tables = static_cast<uint8_t*>(made.Tables);
  level->Order = reinterpret_cast<uint64_t*>(tables);  // first: 8-byte aligned
  tables += orderBytes;
  level->SectionBounds = reinterpret_cast<dvCBounds*>(tables);
  level->SectionFirst = reinterpret_cast<uint32_t*>(tables + boundsBytes);
  level->SectionModels = reinterpret_cast<dvCModel*>(tables + boundsBytes + firstBytes);
  level->Visible = tables + boundsBytes + firstBytes + modelBytes;
  level->TriangleNodes = static_cast<int32_t*>(made.Nodes);
  uint8_t* block = static_cast<uint8_t*>(made.Meshes);
  dvMaterialBlock* head = reinterpret_cast<dvMaterialBlock*>(block);
  made.MeshArray = reinterpret_cast<dvCMesh*>(block + headBytes);
  dvCMaterial* material = reinterpret_cast<dvCMaterial*>(block + headBytes + meshBytes);
  dvMaterialParameters* parameters =
      reinterpret_cast<dvMaterialParameters*>(block + headBytes + meshBytes + materialBytes);
  dvCMeshRange* range =
      reinterpret_cast<dvCMeshRange*>(block + headBytes + meshBytes + materialBytes + parameterBytes);
  head->Tag = dvMaterialBlock::kTag;
  head->NumMaterials = numRanges;
  head->Materials = material;
  head->Parameters = parameters;

  std::vector<dvCTexture*>& images = made.Images;
  if (!dvTakeImageTextures(file, *data, &images, reason)) {
    GiveBack(&made);
    return nullptr;
  }
  *numTextures = uint32_t(images.size());
  // Each section's vertices (each file vertex once per section), indices and
  // ranges; the tree's corners gathered on the way.
  std::vector<uint32_t> slotOf(size_t(numVertices), UINT32_MAX), stampOf(size_t(numVertices), UINT32_MAX);
  std::vector<dvCModelVertex> vertices;
  std::vector<uint16_t> indices;
  std::vector<dvCVector3> positions;
  std::vector<uint32_t> treeIndices;
  positions.reserve(size_t(numVertices));
  treeIndices.reserve(triangles.size() * 3);
  bool ok = true;
  uint32_t numbered = 0;  // triangles numbered over the world
  for (uint32_t s = 0; ok && s < numSections; ++s) {
    const Part& part = parts[s];
    vertices.clear();
    indices.clear();
    dvCBounds bounds;
    bounds.Clear();
    dvCMesh& mesh = made.MeshArray[s];
    made.NumSections = s + 1;
    mesh.Materials = material;
    mesh.Ranges = range;
    level->SectionFirst[s] = numbered;
    dvCMeshRange* firstRange = range;
    for (uint32_t i = part.Begin; i < part.End; ++i, ++numbered) {
      const Triangle& triangle = triangles[order[i]];
      if (i == part.Begin || triangle.Material != triangles[order[i - 1]].Material) {
        if (i != part.Begin) ++range, ++material, ++parameters;
        dvMakeMaterial(data->Materials[triangle.Material], images, material, parameters);
        range->StartIndex = uint32_t(indices.size());
        mesh.NumMaterials++;
      }
      for (int c = 0; c < 3; ++c) {
        const uint32_t v = triangle.Corners[c];
        if (stampOf[v] != s) {
          stampOf[v] = s;
          slotOf[v] = uint32_t(vertices.size());
          vertices.push_back(source.At(v));
          const float* p = vertices.back().Position;
          const dvCVector3 point = {p[0], p[1], p[2]};
          bounds.Add(point);
          positions.push_back(point);
        }
        indices.push_back(uint16_t(slotOf[v]));
        treeIndices.push_back(uint32_t(positions.size() - vertices.size()) + slotOf[v]);
      }
      range->NumPrimitives++;
      level->TriangleNodes[numbered] = triangle.Node;
    }
    ++range, ++material, ++parameters;
    // Every range of the section reaches all of its vertices; its centre is the section's.
    for (uint32_t r = 0; r < mesh.NumMaterials; ++r) {
      dvCMeshRange& each = firstRange[r];
      each.BaseVertex = 0;
      each.NumVertices = uint32_t(vertices.size());
      each.Kind = dvDrawTriangles;
      const dvCVector3 centre = bounds.Centre();
      each.Centre[0] = centre.x, each.Centre[1] = centre.y, each.Centre[2] = centre.z;
    }
    ok = MakeBuffers(device, vertices, indices, &mesh);
    level->SectionBounds[s] = bounds;
    level->Bounds.Add(bounds);
    dvCModel& model = level->SectionModels[s];
    model.Meshes = &mesh;
    model.NumMeshes = 1;
    model.OwnedBlock = made.Meshes;  // where the drawing finds the parameters; the world frees it
    model.BoundsMin = bounds.Min;
    model.BoundsMax = bounds.Max;
  }
  dvGiveBackImageTextures(&images);  // each material holds its own
  if (!ok) {
    GiveBack(&made);
    *reason = "the device cannot make its buffers";
    return nullptr;
  }
  level->SectionFirst[numSections] = numbered;
  level->NumTriangles = numbered;
  level->NumVertices = uint32_t(positions.size());
  level->NumMaterials = uint32_t(data->Materials.size());
  // The data's vertices are not needed any more: the tree's build gets their room.
  triangles = std::vector<Triangle>();
  order = std::vector<uint32_t>();
  for (dvModelMeshData& mesh : data->Meshes) mesh = dvModelMeshData();
  if (numbered > 0 &&
      !level->Tree.Build(positions.data(), uint32_t(positions.size()), treeIndices.data(), numbered)) {
    GiveBack(&made);
    *reason = "its triangle tree cannot be built";
    return nullptr;
  }
  dvCWorld* world = manager->Create(name, numSections);
  if (!world) {
    GiveBack(&made);
    *reason = "no room for the world";
    return nullptr;
  }
  for (uint32_t s = 0; s < numSections; ++s) {
    world->Sections[s].Meshes = &made.MeshArray[s];
    world->Sections[s].NumMeshes = 1;
  }
  world->OwnedBlocks[0] = made.Meshes;
  world->OwnedBlocks[1] = made.Tables;
  world->OwnedBlocks[2] = made.Nodes;
  world->Level = made.Level;
  return world;
}

}  // namespace

uint32_t dvLevelSectionSize(uint64_t numTriangles) {
  const uint64_t size = numTriangles / 64;
  return uint32_t(std::min<uint64_t>(kLevelMaxSectionTriangles, std::max<uint64_t>(kLevelMinSectionTriangles, size)));
}

// The standard containers' memory running out fails the load like any other
// reason; no exception leaves here.
dvCWorld* dvBuildLevel(IDirect3DDevice9* device, dvCWorldManager* manager, const char* name, const dvModelFile& file,
                       dvModelData* data, uint32_t* numTextures, std::string* reason) {
  *numTextures = 0;
  Made made;
  try {
    dvCWorld* world = Build(device, manager, name, file, data, &made, numTextures, reason);
    dvGiveBackImageTextures(&made.Images);
    return world;
  } catch (const std::bad_alloc&) {
    GiveBack(&made);
    *reason = "out of memory";
    return nullptr;
  }
}
