// Posed meshes: the vertex and index buffers of a glTF model as its
// instances draw it, and the palette pieces of its skins.
#include "dvInstanceGeometry.h"

#include <float.h>
#include <string.h>

#include <new>

#include "dvLog.h"
#include "dvModelData.h"
#include "dvModelPose.h"

void dvInstanceGeometry::Clear() {
  Buffer = nullptr;
  Indices = nullptr;
  Primitives.clear();
  MeshFirst.clear();
  Pieces.clear();
  MaxVertices = 0;
}

namespace {

// The primitive's vertex at corner c of triangle t (flat primitives have
// one vertex per corner).
uint32_t CornerVertex(const dvModelPosePrimitive& primitive, uint32_t t, int c) {
  const size_t k = 3 * size_t(t) + size_t(c);
  return primitive.Flat ? uint32_t(k) : primitive.Corners[k];
}

// The file's vertex whose skin influences a drawn vertex has.
uint32_t SourceVertex(const dvModelPosePrimitive& primitive, uint32_t vertex) {
  return primitive.Flat ? primitive.Corners[vertex] : vertex;
}

// Whether a triangle's joints fit in the piece's palette with those it holds.
// Joints with no weight are not needed.
bool FitsPiece(const dvInstanceGeometry::Piece& piece, const dvModelPosePrimitive& primitive, uint32_t t) {
  uint32_t added = 0;
  uint16_t seen[12];
  for (int c = 0; c < 3; ++c) {
    const uint32_t v = SourceVertex(primitive, CornerVertex(primitive, t, c));
    for (int i = 0; i < 4; ++i) {
      const size_t at = 4 * size_t(v) + size_t(i);
      if (primitive.Weights[at] == 0) continue;
      const uint16_t joint = primitive.Joints[at];
      bool found = false;
      for (uint32_t e = 0; e < piece.NumJoints && !found; ++e) found = piece.Joints[e] == joint;
      for (uint32_t e = 0; e < added && !found; ++e) found = seen[e] == joint;
      if (!found) seen[added++] = joint;
    }
  }
  return piece.NumJoints + added <= dvInstanceGeometry::kPaletteJoints;
}

// The palette entry of a joint, added when new; -1 when the palette is full
// (only for vertices no triangle of the piece uses).
int PaletteEntry(dvInstanceGeometry::Piece* piece, uint16_t joint) {
  for (uint32_t e = 0; e < piece->NumJoints; ++e)
    if (piece->Joints[e] == joint) return int(e);
  if (piece->NumJoints == dvInstanceGeometry::kPaletteJoints) return -1;
  piece->Joints[piece->NumJoints] = joint;
  return int(piece->NumJoints++);
}

// The drawn vertex as kept in mesh space, blend indices naming palette entries of piece.
void MakeVertex(const dvModelPosePrimitive& primitive, uint32_t vertex, dvInstanceGeometry::Piece* piece,
                dvCModelVertex* out) {
  *out = primitive.Vertices[vertex];
  memset(out->BlendWeights, 0, sizeof(out->BlendWeights));
  memset(out->BlendIndices, 0, sizeof(out->BlendIndices));
  if (!piece) {
    out->BlendWeights[0] = 1;
    return;
  }
  const uint32_t v = SourceVertex(primitive, vertex);
  for (int i = 0; i < 4; ++i) {
    const float weight = primitive.Weights[4 * size_t(v) + size_t(i)];
    if (weight == 0) continue;
    const int entry = PaletteEntry(piece, primitive.Joints[4 * size_t(v) + size_t(i)]);
    if (entry < 0) continue;
    out->BlendWeights[i] = weight;
    out->BlendIndices[i] = uint8_t(entry);
  }
}

// Where the writing goes: vertices and indices, 16 or 32 bits wide.
struct Writer {
  dvCModelVertex* Vertices;
  void* Indices;
  bool Wide;
  uint32_t NextVertex, NextIndex;
  void Index(uint32_t value) {
    if (Wide)
      static_cast<uint32_t*>(Indices)[NextIndex++] = value;
    else
      static_cast<uint16_t*>(Indices)[NextIndex++] = uint16_t(value);
  }
};

}  // namespace

// The tables are standard containers: memory running out for them is a
// failure like the device's, not an exception that leaves here.
bool dvInstanceGeometry::Init(IDirect3DDevice9* device, const dvModelPoseData& data, const char* modelName) {
  try {
    return Build(device, data, modelName);
  } catch (const std::bad_alloc&) {
    Shutdown();
    DV_ERROR("dvCModelManager::ReadyPosed", "Failed to ready model: %s: out of memory\n", modelName);
    return false;
  }
}

namespace {

// What Build plans before it takes the buffers.
struct Plan {
  const dvModelPosePrimitive* Source;
  std::vector<uint32_t> PieceStarts;  // first triangle of each piece
};
struct BuildPlan {
  std::vector<Plan> Plans;  // per primitive, in Primitives' order
  uint32_t Vertices = 0, Indices = 0;
  bool Wide = false;  // 32-bit indices
};

// Every primitive's record, its counts and ranges (each range's indices
// count from its first vertex), and where a skinned one's pieces start.
void PlanPrimitives(dvInstanceGeometry* g, const dvModelPoseData& data, BuildPlan* b) {
  g->MeshFirst.assign(data.Meshes.size(), 0);
  for (size_t m = 0; m < data.Meshes.size(); ++m) {
    g->MeshFirst[m] = uint32_t(g->Primitives.size());
    for (const dvModelPosePrimitive& primitive : data.Meshes[m].Primitives) {
      dvInstanceGeometry::Primitive out;
      memset(&out, 0, sizeof(out));
      out.Draw.FirstVertex = b->Vertices;
      out.Draw.NumVertices = uint32_t(dvPosedVertexCount(primitive));
      out.Draw.FirstIndex = b->Indices;
      out.Kind = primitive.Kind;
      out.Draw.NumPrimitives = out.Kind == dvDrawTriangles ? uint32_t(primitive.Corners.size() / 3)
                               : out.Kind == dvDrawLines   ? uint32_t(primitive.Elements.size() / 2)
                                                           : uint32_t(primitive.Elements.size());
      out.Morphed = !primitive.Targets.empty();
      float low[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, high[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
      for (const dvCModelVertex& v : primitive.Vertices)
        for (int c = 0; c < 3; ++c) {
          low[c] = v.Position[c] < low[c] ? v.Position[c] : low[c];
          high[c] = v.Position[c] > high[c] ? v.Position[c] : high[c];
        }
      for (int c = 0; c < 3; ++c) out.Centre[c] = primitive.Vertices.empty() ? 0 : (low[c] + high[c]) / 2;
      b->Vertices += out.Draw.NumVertices;
      b->Indices += out.Kind == dvDrawTriangles ? 3 * out.Draw.NumPrimitives : uint32_t(primitive.Elements.size());
      b->Wide = b->Wide || out.Draw.NumVertices > 65536;
      if (out.Draw.NumVertices > g->MaxVertices) g->MaxVertices = out.Draw.NumVertices;
      Plan plan;
      plan.Source = &primitive;
      if (!primitive.Joints.empty() && out.Kind == dvDrawTriangles) {
        dvInstanceGeometry::Piece piece;
        memset(&piece, 0, sizeof(piece));
        for (uint32_t t = 0; t < out.Draw.NumPrimitives; ++t) {
          if (t == 0 || !FitsPiece(piece, primitive, t)) {
            plan.PieceStarts.push_back(t);
            piece.NumJoints = 0;
          }
          for (int c = 0; c < 3; ++c) {
            const uint32_t v = SourceVertex(primitive, CornerVertex(primitive, t, c));
            for (int i = 0; i < 4; ++i)
              if (primitive.Weights[4 * size_t(v) + size_t(i)] != 0)
                PaletteEntry(&piece, primitive.Joints[4 * size_t(v) + size_t(i)]);
          }
        }
      }
      g->Primitives.push_back(out);
      b->Plans.push_back(std::move(plan));
    }
  }
}

// Pieces of a primitive cut in several have their own vertices: those their
// triangles use, each once.
void PlanPieces(dvInstanceGeometry* g, BuildPlan* b) {
  // g->Pieces of a primitive cut in several have their own b->Vertices: those their
  // triangles use, each once.
  std::vector<int32_t> local;
  for (size_t p = 0; p < b->Plans.size(); ++p) {
    const dvModelPosePrimitive& primitive = *b->Plans[p].Source;
    dvInstanceGeometry::Primitive& record = g->Primitives[p];
    const std::vector<uint32_t>& starts = b->Plans[p].PieceStarts;
    record.FirstPiece = uint32_t(g->Pieces.size());
    record.NumPieces = uint32_t(starts.size());
    for (size_t k = 0; k < starts.size(); ++k) {
      const uint32_t first = starts[k], end = k + 1 < starts.size() ? starts[k + 1] : record.Draw.NumPrimitives;
      dvInstanceGeometry::Piece piece;
      memset(&piece, 0, sizeof(piece));
      if (starts.size() == 1) {
        piece.Draw = record.Draw;
      } else {
        local.assign(record.Draw.NumVertices, -1);
        uint32_t used = 0;
        for (uint32_t t = first; t < end; ++t)
          for (int c = 0; c < 3; ++c) {
            const uint32_t v = CornerVertex(primitive, t, c);
            if (local[v] < 0) local[v] = int32_t(used++);
          }
        piece.Draw.FirstVertex = b->Vertices;
        piece.Draw.NumVertices = used;
        piece.Draw.FirstIndex = b->Indices;
        b->Vertices += used;
        b->Indices += 3 * (end - first);
        b->Wide = b->Wide || used > 65536;
      }
      piece.Draw.NumPrimitives = end - first;
      g->Pieces.push_back(piece);
    }
  }
}

// Every primitive's and piece's vertices and indices, into the locked buffers.
void WriteGeometry(dvInstanceGeometry* g, const BuildPlan* b, Writer* w) {
  std::vector<int32_t> local;
  for (size_t p = 0; p < b->Plans.size(); ++p) {
    const dvModelPosePrimitive& primitive = *b->Plans[p].Source;
    const dvInstanceGeometry::Primitive& record = g->Primitives[p];
    const uint32_t numPieces = record.NumPieces;
    // A primitive of one piece is its piece: its b->Vertices carry the palette entries.
    dvInstanceGeometry::Piece* own = numPieces == 1 ? &g->Pieces[record.FirstPiece] : nullptr;
    dvInstanceGeometry::Piece scratch;
    memset(&scratch, 0, sizeof(scratch));
    for (uint32_t v = 0; v < record.Draw.NumVertices; ++v)
      MakeVertex(primitive, v, own ? own : numPieces ? &scratch : nullptr, &w->Vertices[record.Draw.FirstVertex + v]);
    w->NextIndex = record.Draw.FirstIndex;
    if (record.Kind != dvDrawTriangles) {  // lines and points: as the file lists them
      for (uint32_t v : primitive.Elements) w->Index(v);
      continue;
    }
    for (uint32_t t = 0; t < record.Draw.NumPrimitives; ++t) {
      w->Index(CornerVertex(primitive, t, 0));  // the engine's winding: glTF's corners 0, 2, 1
      w->Index(CornerVertex(primitive, t, 2));
      w->Index(CornerVertex(primitive, t, 1));
    }
    if (numPieces < 2) continue;
    uint32_t first = 0;
    for (uint32_t k = 0; k < numPieces; ++k) {
      dvInstanceGeometry::Piece& piece = g->Pieces[record.FirstPiece + k];
      local.assign(record.Draw.NumVertices, -1);
      uint32_t used = 0;
      w->NextIndex = piece.Draw.FirstIndex;
      for (uint32_t t = first; t < first + piece.Draw.NumPrimitives; ++t) {
        const int order[3] = {0, 2, 1};
        for (int c : order) {
          const uint32_t v = CornerVertex(primitive, t, c);
          if (local[v] < 0) {
            local[v] = int32_t(used);
            MakeVertex(primitive, v, &piece, &w->Vertices[piece.Draw.FirstVertex + used]);
            used++;
          }
          w->Index(uint32_t(local[v]));
        }
      }
      first += piece.Draw.NumPrimitives;
    }
  }
}

}  // namespace

bool dvInstanceGeometry::Build(IDirect3DDevice9* device, const dvModelPoseData& data, const char* modelName) {
  Clear();
  // First the pieces, the counts and the ranges; then the buffers, written once.
  BuildPlan plan;
  BuildPlan* b = &plan;
  PlanPrimitives(this, data, b);
  PlanPieces(this, b);
  if (b->Vertices == 0 || b->Indices == 0) return true;

  IDirect3DVertexBuffer9* buffer = nullptr;
  IDirect3DIndexBuffer9* indexBuffer = nullptr;
  Writer w;
  memset(&w, 0, sizeof(w));
  w.Wide = b->Wide;
  void* memory = nullptr;
  if (FAILED(device->CreateVertexBuffer(UINT(b->Vertices * sizeof(dvCModelVertex)), D3DUSAGE_WRITEONLY, 0,
                                        D3DPOOL_MANAGED, &buffer, nullptr)) ||
      FAILED(device->CreateIndexBuffer(UINT(b->Indices * (b->Wide ? 4 : 2)), D3DUSAGE_WRITEONLY,
                                       b->Wide ? D3DFMT_INDEX32 : D3DFMT_INDEX16, D3DPOOL_MANAGED, &indexBuffer,
                                       nullptr)) ||
      FAILED(buffer->Lock(0, 0, &memory, 0)) || FAILED(indexBuffer->Lock(0, 0, &w.Indices, 0))) {
    if (memory) buffer->Unlock();
    if (indexBuffer) indexBuffer->Release();
    if (buffer) buffer->Release();
    DV_ERROR("dvCPosedMeshes::Init",
             "Failed to make the posed meshes of model: %s: the device cannot make buffers of %u vertices and %u indices\n",
             modelName, b->Vertices, b->Indices);
    Clear();
    return false;
  }
  w.Vertices = static_cast<dvCModelVertex*>(memory);
  WriteGeometry(this, b, &w);
  indexBuffer->Unlock();
  buffer->Unlock();
  Buffer = buffer;
  Indices = indexBuffer;
  return true;
}

void dvInstanceGeometry::Shutdown() {
  if (Indices) Indices->Release();
  if (Buffer) Buffer->Release();
  Clear();
}
