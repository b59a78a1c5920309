// Shapes made in code (dvModelShapes.h).
#include "dvModelShapes.h"

#include <math.h>
#include <string.h>

#include "dvCModelManager.h"

namespace {

const double kPi = 3.14159265358979323846;

bool Positive(float v) { return v > 0.0f && v <= 1.0e18f; }

uint8_t Byte(float value) { return uint8_t(value > 0 ? value < 1 ? value * 255.0f + 0.5f : 255.0f : 0.0f); }

bool Fail(std::string* reason, const std::string& text) {
  *reason = text;
  return false;
}

// The material checked and set as the model's one material.
bool SetMaterial(const dvCShapeMaterial& from, dvModelData* data, std::string* reason) {
  for (float v : {from.BaseColour[0], from.BaseColour[1], from.BaseColour[2], from.BaseColour[3], from.Metallic,
                  from.Roughness})
    if (!(v >= 0.0f && v <= 1.0f))
      return Fail(reason, "its material's base colour, metallic and roughness must lie from 0 to 1");
  for (float v : from.Emissive)
    if (!(v >= 0.0f && v <= 1.0f)) return Fail(reason, "its material's emitted light must lie from 0 to 1");
  dvModelMaterialData material;
  for (int32_t& image : material.Images) image = -1;
  material.Alpha = from.BaseColour[3] < 1.0f ? dvAlphaBlend : dvAlphaOpaque;
  material.DoubleSided = from.DoubleSided;
  memcpy(material.Emissive, from.Emissive, sizeof(material.Emissive));
  material.Metallic = from.Metallic;
  material.Roughness = from.Roughness;
  data->Materials.push_back(material);
  return true;
}

uint32_t Colour(const dvCShapeMaterial& m) {
  return uint32_t(Byte(m.BaseColour[3])) << 24 | uint32_t(Byte(m.BaseColour[0])) << 16 |
         uint32_t(Byte(m.BaseColour[1])) << 8 | Byte(m.BaseColour[2]);
}

dvCModelVertex Vertex(const float p[3], const float n[3], const float t[3], float u, float v, uint32_t colour) {
  dvCModelVertex out;
  memset(&out, 0, sizeof(out));
  memcpy(out.Position, p, sizeof(out.Position));
  memcpy(out.Normal, n, sizeof(out.Normal));
  memcpy(out.Tangent, t, sizeof(out.Tangent));
  // Tangent x normal: along increasing v on every face made here.
  out.Binormal[0] = t[1] * n[2] - t[2] * n[1];
  out.Binormal[1] = t[2] * n[0] - t[0] * n[2];
  out.Binormal[2] = t[0] * n[1] - t[1] * n[0];
  out.Colour = colour;
  out.TexCoord0[0] = out.TexCoord1[0] = u;
  out.TexCoord0[1] = out.TexCoord1[1] = v;
  return out;
}

// A triangle given counter-clockwise seen from its front, as glTF gives
// them, stored turned, as the reader stores them.
void Triangle(std::vector<uint32_t>* indices, uint32_t a, uint32_t b, uint32_t c) {
  indices->push_back(a);
  indices->push_back(c);
  indices->push_back(b);
}

// A quad of corners a, b, c, d counter-clockwise seen from its front.
void Quad(std::vector<uint32_t>* indices, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  Triangle(indices, a, b, c);
  Triangle(indices, a, c, d);
}

// The one mesh and range from the vertices and indices, with the bounds.
void Finish(dvModelMeshData* mesh, dvModelData* data) {
  dvModelRangeData range;
  memset(&range, 0, sizeof(range));
  range.Range.NumVertices = uint32_t(mesh->Vertices.size());
  range.Range.NumPrimitives = uint32_t(mesh->Indices.size() / 3);
  range.Range.Kind = dvDrawTriangles;
  range.Material = 0;
  for (const dvCModelVertex& v : mesh->Vertices) dvGrowBounds(data, v.Position);
  for (int a = 0; a < 3; ++a) range.Range.Centre[a] = 0.5f * (data->BoundsMin[a] + data->BoundsMax[a]);
  mesh->Ranges.push_back(range);
  mesh->NumVertices = uint32_t(mesh->Vertices.size());
  mesh->NumIndices = uint32_t(mesh->Indices.size());
  dvFinishModelData(data);
}

bool Start(const dvCShapeMaterial& material, dvModelData* data, std::string* reason) {
  *data = dvModelData();
  if (!SetMaterial(material, data, reason)) return false;
  data->Meshes.resize(1);
  return true;
}

}  // namespace

bool dvMakePlaneData(float width, float depth, uint32_t columns, uint32_t rows, const dvCShapeMaterial& material,
                     dvModelData* data, std::string* reason) {
  if (!Positive(width) || !Positive(depth)) return Fail(reason, "its width and depth must be finite and above 0");
  if (columns < 1 || rows < 1 || columns > kMaxShapeSegments || rows > kMaxShapeSegments)
    return Fail(reason, "its columns and rows must be from 1 to " + std::to_string(kMaxShapeSegments));
  if (!Start(material, data, reason)) return false;
  dvModelMeshData& mesh = data->Meshes[0];
  const uint32_t colour = Colour(material);
  const float up[3] = {0, 1, 0}, along[3] = {1, 0, 0};
  for (uint32_t j = 0; j <= rows; ++j)
    for (uint32_t i = 0; i <= columns; ++i) {
      const float u = float(i) / float(columns), v = float(j) / float(rows);
      const float p[3] = {(u - 0.5f) * width, 0.0f, (v - 0.5f) * depth};
      mesh.Vertices.push_back(Vertex(p, up, along, u, v, colour));
    }
  for (uint32_t j = 0; j < rows; ++j)
    for (uint32_t i = 0; i < columns; ++i) {
      const uint32_t a = j * (columns + 1) + i;
      // a, the next row's corner below it (+Z), its neighbour and a's:
      // counter-clockwise about +Y.
      Quad(&mesh.Indices, a, a + columns + 1, a + columns + 2, a + 1);
    }
  Finish(&mesh, data);
  return true;
}

bool dvMakeBoxData(float width, float height, float depth, const dvCShapeMaterial& material, dvModelData* data,
                   std::string* reason) {
  if (!Positive(width) || !Positive(height) || !Positive(depth))
    return Fail(reason, "its width, height and depth must be finite and above 0");
  if (!Start(material, data, reason)) return false;
  dvModelMeshData& mesh = data->Meshes[0];
  const uint32_t colour = Colour(material);
  const float h[3] = {0.5f * width, 0.5f * height, 0.5f * depth};
  // Per face: its normal, the way u runs and the way v runs (down the face
  // seen from outside), each a signed axis.
  struct Face {
    int Normal[3], U[3], V[3];
  };
  static const Face kFaces[6] = {
      {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}},  {{-1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
      {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},    {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
      {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},   {{0, 0, -1}, {-1, 0, 0}, {0, -1, 0}},
  };
  for (const Face& face : kFaces) {
    const uint32_t first = uint32_t(mesh.Vertices.size());
    const float n[3] = {float(face.Normal[0]), float(face.Normal[1]), float(face.Normal[2])};
    const float t[3] = {float(face.U[0]), float(face.U[1]), float(face.U[2])};
    static const float kCorners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& c : kCorners) {
      float p[3];
      for (int a = 0; a < 3; ++a)
        p[a] = h[a] * (float(face.Normal[a]) + (2 * c[0] - 1) * float(face.U[a]) + (2 * c[1] - 1) * float(face.V[a]));
      mesh.Vertices.push_back(Vertex(p, n, t, c[0], c[1], colour));
    }
    // u right and v down seen from outside: corners 0, 3, 2, 1 run
    // counter-clockwise.
    Quad(&mesh.Indices, first, first + 3, first + 2, first + 1);
  }
  Finish(&mesh, data);
  return true;
}

bool dvMakeSphereData(float radius, uint32_t slices, uint32_t stacks, const dvCShapeMaterial& material,
                      dvModelData* data, std::string* reason) {
  if (!Positive(radius)) return Fail(reason, "its radius must be finite and above 0");
  if (slices < 3 || stacks < 2 || slices > kMaxShapeSegments || stacks > kMaxShapeSegments)
    return Fail(reason, "its slices must be from 3 and its stacks from 2 to " + std::to_string(kMaxShapeSegments));
  if (!Start(material, data, reason)) return false;
  dvModelMeshData& mesh = data->Meshes[0];
  const uint32_t colour = Colour(material);
  // A ring of slices + 1 vertices per stack line (the seam twice, with u 0
  // and 1), pole rings included, so every vertex has its own coordinates.
  for (uint32_t j = 0; j <= stacks; ++j) {
    const double polar = kPi * double(j) / double(stacks);  // from +Y
    for (uint32_t i = 0; i <= slices; ++i) {
      const double around = 2.0 * kPi * double(i) / double(slices);
      const float n[3] = {float(sin(polar) * cos(around)), float(cos(polar)), float(-sin(polar) * sin(around))};
      const float t[3] = {float(-sin(around)), 0.0f, float(-cos(around))};  // along increasing u
      const float p[3] = {radius * n[0], radius * n[1], radius * n[2]};
      mesh.Vertices.push_back(Vertex(p, n, t, float(i) / float(slices), float(j) / float(stacks), colour));
    }
  }
  for (uint32_t j = 0; j < stacks; ++j)
    for (uint32_t i = 0; i < slices; ++i) {
      const uint32_t a = j * (slices + 1) + i, below = a + slices + 1;
      // Seen from outside, u runs right and v down: a, below, below + 1, a + 1
      // run counter-clockwise. The pole rows' squares have a corner twice:
      // only their one real triangle is kept.
      if (j != 0) Triangle(&mesh.Indices, a, below, a + 1);
      if (j + 1 != stacks) Triangle(&mesh.Indices, a + 1, below, below + 1);
    }
  Finish(&mesh, data);
  return true;
}
