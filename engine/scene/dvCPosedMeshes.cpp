// Posed meshes: the corner buffer of a glTF model and its palette pieces.
#include "dvCPosedMeshes.h"

#include <string.h>

#include "dvLog.h"
#include "dvModelData.h"

// Flattens each primitive of the pose data into unindexed triangles and, for skinned ones, splits
// them into runs that each fit one joint palette. Init works in two passes over the same meshes in
// the same order: the first sizes the buffer and fills Primitives and MeshFirst, the second writes
// the vertices and cuts Pieces. Clear only forgets the buffer pointer without releasing it, so a
// filled object has to go through Shutdown before Init is called again.
void dvCPosedMeshes::Clear() {
  Buffer = nullptr;
  Primitives.clear();
  MeshFirst.clear();
  Pieces.clear();
  MaxVertices = 0;
}

namespace {

// The piece a triangle goes into: the current one when its joints fit in the
// palette with the piece's, else a new one. Joints with no weight are not needed.
bool FitsPiece(const dvCPosedMeshes::Piece& piece, const dvModelPosePrimitive& primitive, const uint32_t* corners) {
  // Joints this triangle would add, each counted once. Three corners with four influences give at
  // most 12, which is the size of seen, and also means an empty piece can take any triangle.
  uint32_t added = 0;
  uint16_t seen[12];
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 4; ++i) {
      const size_t at = 4 * size_t(corners[c]) + size_t(i);
      if (primitive.Weights[at] == 0) continue;
      const uint16_t joint = primitive.Joints[at];
      bool found = false;
      for (uint32_t e = 0; e < piece.NumJoints && !found; ++e) found = piece.Joints[e] == joint;
      for (uint32_t e = 0; e < added && !found; ++e) found = seen[e] == joint;
      if (!found) seen[added++] = joint;
    }
  return piece.NumJoints + added <= dvCPosedMeshes::kPaletteJoints;
}

// Returns the joint's entry in the piece's palette, appending it when it is new. There is no
// bounds check: the caller must have had FitsPiece accept the triangle, or have just started an
// empty piece. Entries stay below kPaletteJoints, so they fit in a byte.
uint8_t PaletteEntry(dvCPosedMeshes::Piece* piece, uint16_t joint) {
  for (uint32_t e = 0; e < piece->NumJoints; ++e)
    if (piece->Joints[e] == joint) return uint8_t(e);
  piece->Joints[piece->NumJoints] = joint;
  return uint8_t(piece->NumJoints++);
}

}  // namespace

bool dvCPosedMeshes::Init(IDirect3DDevice9* device, const dvModelPoseData& data, const char* modelName) {
  Clear();
  uint32_t total = 0;
  MeshFirst.assign(data.Meshes.size(), 0);
  for (size_t m = 0; m < data.Meshes.size(); ++m) {
    // Recorded before the mesh's primitives are pushed, so a mesh without primitives gets the same
    // index as the mesh after it.
    MeshFirst[m] = uint32_t(Primitives.size());
    for (const dvModelPosePrimitive& primitive : data.Meshes[m].Primitives) {
      Primitive out;
      memset(&out, 0, sizeof(out));
      out.FirstVertex = total;
      // Whole triangles only: 11 corners make 3 triangles and the last two corners are ignored.
      out.NumTriangles = uint32_t(primitive.Corners.size() / 3);
      out.Morphed = !primitive.Targets.empty();
      total += 3 * out.NumTriangles;
      if (3 * out.NumTriangles > MaxVertices) MaxVertices = 3 * out.NumTriangles;
      Primitives.push_back(out);
    }
  }
  // Nothing to draw counts as success: the tables stay filled and Buffer stays null, so users of
  // the tables must expect a null buffer.
  if (total == 0) return true;
  IDirect3DVertexBuffer9* buffer = nullptr;
  void* memory = nullptr;
  if (FAILED(device->CreateVertexBuffer(UINT(total * sizeof(dvCModelVertex)), D3DUSAGE_WRITEONLY, 0,
                                        D3DPOOL_MANAGED, &buffer, nullptr)) ||
      FAILED(buffer->Lock(0, 0, &memory, 0))) {
    // The buffer exists here when creation worked and only the lock failed.
    if (buffer) buffer->Release();
    DV_ERROR("dvCPosedMeshes::Init", "Failed to make the posed meshes of model: %s: the device cannot make a buffer of %u vertices\n",
             modelName, total);
    Clear();
    return false;
  }
  dvCModelVertex* out = static_cast<dvCModelVertex*>(memory);
  size_t at = 0;
  for (size_t m = 0; m < data.Meshes.size(); ++m) {
    const std::vector<dvModelPosePrimitive>& primitives = data.Meshes[m].Primitives;
    for (size_t p = 0; p < primitives.size(); ++p) {
      const dvModelPosePrimitive& primitive = primitives[p];
      // Walks Primitives in the order the first pass pushed them; both loops must keep visiting
      // meshes and primitives alike.
      Primitive& record = Primitives[at++];
      const bool skinned = !primitive.Joints.empty();
      Piece* piece = nullptr;
      for (uint32_t t = 0; t < record.NumTriangles; ++t) {
        const uint32_t* corners = &primitive.Corners[3 * size_t(t)];
        if (skinned && (!piece || !FitsPiece(*piece, primitive, corners))) {
          // Closes the old piece at triangle t. This has to come before emplace_back, which may
          // move the vector's storage and leave piece dangling. Example: with the primitive at
          // vertex 300 and the piece at 330, a cut at t = 25 gives 25 - 30 / 3 = 15 triangles.
          if (piece) piece->NumTriangles = t - (piece->FirstVertex - record.FirstVertex) / 3;
          Pieces.emplace_back();
          piece = &Pieces.back();
          memset(piece, 0, sizeof(*piece));
          piece->FirstVertex = record.FirstVertex + 3 * t;
          if (record.NumPieces == 0) record.FirstPiece = uint32_t(Pieces.size() - 1);
          record.NumPieces++;
        }
        for (int c = 0; c < 3; ++c) {
          // Corners are written in the order 0, 2, 1, which reverses the triangle's facing.
          const int corner = c == 0 ? 0 : 3 - c;  // the engine's winding
          const size_t k = 3 * size_t(t) + size_t(corner);
          const uint32_t v = corners[corner];
          dvCModelVertex& o = *out++;
          // Flat primitives hold one vertex per corner, the others one per indexed vertex. Joints
          // and weights go by the indexed vertex in both cases.
          o = primitive.Vertices[primitive.Flat ? k : v];
          memset(o.BlendWeights, 0, sizeof(o.BlendWeights));
          memset(o.BlendIndices, 0, sizeof(o.BlendIndices));
          if (!skinned) {
            // Full weight on entry 0, so a primitive without a skin follows a single matrix.
            o.BlendWeights[0] = 1;
            continue;
          }
          for (int i = 0; i < 4; ++i) {
            const float weight = primitive.Weights[4 * size_t(v) + size_t(i)];
            // Skipped influences keep weight 0 and index 0. Their joints were not counted by
            // FitsPiece either, so adding them here could overrun the palette.
            if (weight == 0) continue;
            o.BlendWeights[i] = weight;
            o.BlendIndices[i] = PaletteEntry(piece, primitive.Joints[4 * size_t(v) + size_t(i)]);
          }
        }
      }
      // The last piece is closed by the end of the primitive, since no later cut does it.
      if (piece) piece->NumTriangles = record.NumTriangles - (piece->FirstVertex - record.FirstVertex) / 3;
    }
  }
  buffer->Unlock();
  Buffer = buffer;
  return true;
}

void dvCPosedMeshes::Shutdown() {
  if (Buffer) Buffer->Release();
  Clear();
}
