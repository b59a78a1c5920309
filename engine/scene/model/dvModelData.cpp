// What every reader shares: normals and tangents where a file has none,
// bounds and counts over what is drawn.
#include "dvModelData.h"

#include <float.h>
#include <math.h>
#include <string.h>

namespace {

// Squares are summed in double, so large float components do not overflow: (3, 0, 4) has length 5
// and becomes (0.6, 0, 0.8). A zero or non-finite vector is left as it came.
void Normalise(float* v) {
  const double length = sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
  if (length > 0 && isfinite(length))
    for (int i = 0; i < 3; ++i) v[i] = float(v[i] / length);
}

void Cross(const float* a, const float* b, float* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

}  // namespace

// Indices are used as they stand, with no BaseVertex added, so each must be below vertices.size().
// A vertex no triangle uses ends with a zero normal.
void dvComputeNormals(std::vector<dvCModelVertex>& vertices, const std::vector<uint32_t>& indices) {
  for (dvCModelVertex& v : vertices) v.Normal[0] = v.Normal[1] = v.Normal[2] = 0;
  // An incomplete last triple is ignored: 7 indices give two triangles.
  for (size_t i = 0; i + 2 < indices.size(); i += 3) {
    dvCModelVertex* tri[3] = {&vertices[indices[i]], &vertices[indices[i + 1]], &vertices[indices[i + 2]]};
    float e1[3], e2[3], n[3];
    for (int c = 0; c < 3; ++c) {
      e1[c] = tri[1]->Position[c] - tri[0]->Position[c];
      e2[c] = tri[2]->Position[c] - tri[0]->Position[c];
    }
    Cross(e1, e2, n);  // area-weighted
    for (dvCModelVertex* v : tri)
      for (int c = 0; c < 3; ++c) v->Normal[c] += n[c];
  }
  for (dvCModelVertex& v : vertices) Normalise(v.Normal);
}

// Normals must be set before this runs: both the projection and the fallback direction are built
// from them.
void dvComputeTangents(std::vector<dvCModelVertex>& vertices, const std::vector<uint32_t>& indices,
                     bool haveTexCoords, std::vector<float>* signs) {
  std::vector<float> bitangents(vertices.size() * 3, 0.0f);
  for (dvCModelVertex& v : vertices) v.Tangent[0] = v.Tangent[1] = v.Tangent[2] = 0;
  if (haveTexCoords) {
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
      const uint32_t k[3] = {indices[i], indices[i + 1], indices[i + 2]};
      const dvCModelVertex &a = vertices[k[0]], &b = vertices[k[1]], &c = vertices[k[2]];
      float e1[3], e2[3];
      for (int j = 0; j < 3; ++j) {
        e1[j] = b.Position[j] - a.Position[j];
        e2[j] = c.Position[j] - a.Position[j];
      }
      const float du1 = b.TexCoord0[0] - a.TexCoord0[0], dv1 = b.TexCoord0[1] - a.TexCoord0[1];
      const float du2 = c.TexCoord0[0] - a.TexCoord0[0], dv2 = c.TexCoord0[1] - a.TexCoord0[1];
      // Twice the triangle's signed area in texture space. It is zero when the three coordinates
      // lie on one line; no direction of u follows from that, so the triangle adds nothing.
      const float det = du1 * dv2 - du2 * dv1;
      if (det == 0 || !isfinite(det)) continue;
      const float r = 1.0f / det;
      for (uint32_t index : k)
        for (int j = 0; j < 3; ++j) {
          // Solves e1 = du1 T + dv1 B and e2 = du2 T + dv2 B for T and B. With (du1, dv1) = (1, 0)
          // and (du2, dv2) = (0, 1), det is 1, T is e1 and B is e2.
          vertices[index].Tangent[j] += (e1[j] * dv2 - e2[j] * dv1) * r;
          bitangents[index * 3 + j] += (e2[j] * du1 - e1[j] * du2) * r;
        }
    }
  }
  signs->assign(vertices.size(), 1.0f);
  for (size_t i = 0; i < vertices.size(); ++i) {
    dvCModelVertex& v = vertices[i];
    // Gram-Schmidt against the normal.
    const float d = v.Tangent[0] * v.Normal[0] + v.Tangent[1] * v.Normal[1] + v.Tangent[2] * v.Normal[2];
    for (int j = 0; j < 3; ++j) v.Tangent[j] -= v.Normal[j] * d;
    const float length2 = v.Tangent[0] * v.Tangent[0] + v.Tangent[1] * v.Tangent[1] + v.Tangent[2] * v.Tangent[2];
    // Written as a negated comparison so that NaN also takes the fallback, as do vertices that
    // gathered no tangent.
    if (!(length2 > 1e-20f) || !isfinite(length2)) {
      // Picks an axis well away from the normal, so the cross product cannot vanish. Normal (0, 0,
      // 1) takes x, giving b = (0, 1, 0) and tangent (1, 0, 0).
      const float axis[3] = {fabsf(v.Normal[0]) < 0.9f ? 1.0f : 0.0f, fabsf(v.Normal[0]) < 0.9f ? 0.0f : 1.0f, 0};
      float b[3];
      Cross(v.Normal, axis, b);
      Cross(b, v.Normal, v.Tangent);
    }
    Normalise(v.Tangent);
    float cross[3];
    Cross(v.Normal, v.Tangent, cross);
    const float* bt = &bitangents[i * 3];
    // Mirrored texture coordinates turn the gathered bitangent against normal x tangent. A zero
    // bitangent keeps +1.
    if (cross[0] * bt[0] + cross[1] * bt[1] + cross[2] * bt[2] < 0) (*signs)[i] = -1.0f;
  }
}


// The tangent is used as it is, so the binormal is unit length only if the tangent is unit and
// perpendicular to the normal.
void dvMakeBinormal(dvCModelVertex* v, float sign) {
  Normalise(v->Normal);
  Cross(v->Normal, v->Tangent, v->Binormal);
  for (float& value : v->Binormal) value *= sign;
}

void dvComputeBinormals(std::vector<dvCModelVertex>& vertices, const std::vector<float>& signs) {
  for (size_t i = 0; i < vertices.size(); ++i) dvMakeBinormal(&vertices[i], i < signs.size() ? signs[i] : 1.0f);
}

bool dvTakeMeshMemory(const dvModelSink* sink, dvModelMeshData* mesh, uint32_t numVertices,
                      uint32_t numIndices, dvCModelVertex** vertices, void** indices, bool* narrow) {
  *vertices = nullptr;
  *indices = nullptr;
  *narrow = false;
  // Recorded on the mesh because its vectors may stay empty with a sink; dvFinishModelData sums
  // these counts.
  mesh->NumVertices = numVertices;
  mesh->NumIndices = numIndices;
  if (!sink) {
    mesh->Vertices.resize(numVertices);
    mesh->Indices.resize(numIndices);
    *vertices = mesh->Vertices.data();
    *indices = mesh->Indices.data();
    return true;
  }
  // The limit holds per range, not per mesh, because indices are relative to BaseVertex: two
  // ranges of 40000 vertices still fit 16 bits.
  bool narrowAllowed = true;
  for (const dvModelRangeData& range : mesh->Ranges)
    if (range.Range.NumVertices > 65536) narrowAllowed = false;
  if (!sink->Take(sink->Context, numVertices, numIndices, narrowAllowed, vertices, indices, narrow) ||
      !*vertices || !*indices)
    return false;
  if (!narrowAllowed) *narrow = false;
  return true;
}

bool dvHandOverMesh(const dvModelSink* sink, dvModelMeshData* mesh) {
  if (!sink) {
    mesh->NumVertices = uint32_t(mesh->Vertices.size());
    mesh->NumIndices = uint32_t(mesh->Indices.size());
    return true;
  }
  dvCModelVertex* vertices = nullptr;
  void* indices = nullptr;
  bool narrow = false;
  if (!dvTakeMeshMemory(sink, mesh, uint32_t(mesh->Vertices.size()), uint32_t(mesh->Indices.size()),
                        &vertices, &indices, &narrow))
    return false;
  memcpy(vertices, mesh->Vertices.data(), mesh->Vertices.size() * sizeof(dvCModelVertex));
  // The cast loses nothing: narrow implies ranges of at most 65536 vertices, so the highest
  // relative index is 65535.
  if (narrow) {
    uint16_t* out = static_cast<uint16_t*>(indices);
    for (size_t i = 0; i < mesh->Indices.size(); ++i) out[i] = uint16_t(mesh->Indices[i]);
  } else {
    memcpy(indices, mesh->Indices.data(), mesh->Indices.size() * sizeof(uint32_t));
  }
  // Swapping with an empty temporary frees the storage, which clear() would keep.
  std::vector<dvCModelVertex>().swap(mesh->Vertices);
  std::vector<uint32_t>().swap(mesh->Indices);
  return true;
}

// Run this once every mesh has its counts. Ranges of other kinds add vertices but no triangles.
void dvFinishModelData(dvModelData* data) {
  data->NumVertices = 0;
  data->NumTriangles = 0;
  for (const dvModelMeshData& mesh : data->Meshes) {
    data->NumVertices += mesh.NumVertices;
    for (const dvModelRangeData& range : mesh.Ranges)
      if (range.Range.Kind == dvDrawTriangles) data->NumTriangles += range.Range.NumTriangles;
  }
  // Bounds nothing has widened are still inverted, FLT_MAX to -FLT_MAX.
  if (data->NumVertices == 0) {
    for (int axis = 0; axis < 3; ++axis) data->BoundsMin[axis] = data->BoundsMax[axis] = 0;
  }
}
