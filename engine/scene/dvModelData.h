// A model as the file readers hand it over: CPU-side vertices in the engine's
// model vertex, indices, draw ranges, materials naming images, bones with
// their parents, and bounds. The glTF and .x readers fill it; the model
// manager turns it into device buffers and texture references (and nothing
// else holds it past a load). Free of Windows headers, so the glTF reading
// path also builds natively for fuzzing.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "dvCMatrix.h"

/// The engine's model vertex, one stream of 88 bytes; the model manager's
/// vertex declaration describes it.
struct dvCModelVertex {
  float Position[3];
  float Normal[3];
  float Tangent[3];
  float Binormal[3];
  uint32_t Colour;            ///< ARGB
  float TexCoord0[2];
  float TexCoord1[2];
  float BlendWeights[4];
  uint8_t BlendIndices[4];    ///< bone indices of the model, colour-typed in the declaration
};
static_assert(sizeof(dvCModelVertex) == 88, "the model vertex is 88 bytes");

/// Which texture slot of a material holds which image.
enum dvEMaterialSlot : uint32_t {
  dvSlotBaseColour = 0,
  dvSlotNormal = 1,
  dvSlotMetallicRoughness = 2,
  dvSlotOcclusion = 3,
  dvSlotEmissive = 4,
  dvNumModelSlots = 5,
};

/// One draw of a mesh: NumTriangles triangles from the indices at StartIndex,
/// which count from BaseVertex and reach NumVertices vertices.
struct dvCMeshRange {
  uint32_t BaseVertex;
  uint32_t NumVertices;
  uint32_t StartIndex;
  uint32_t NumTriangles;
};

/// A range as read, with the model material it is drawn with.
struct dvModelRangeData {
  dvCMeshRange Range;
  uint32_t Material;  ///< index into dvModelData::Materials
};

/// One drawn mesh: its vertices (node transforms applied), its indices (each
/// relative to its range's BaseVertex) and its ranges.
struct dvModelMeshData {
  std::vector<dvCModelVertex> Vertices;
  std::vector<uint32_t> Indices;
  std::vector<dvModelRangeData> Ranges;
};

/// A material: for each slot, an index into dvModelData::Images or -1.
struct dvModelMaterialData {
  int32_t Images[dvNumModelSlots];
};

/// An image a material uses: a file named relative to the model's folder
/// (Uri), a name the texture search directories resolve (SearchName), or
/// bytes that came inside the model file (Bytes).
struct dvModelImageData {
  std::string Uri;
  std::string SearchName;
  std::vector<uint8_t> Bytes;
};

/// A bone: its transform relative to its parent bone (or to the model when
/// it has none) and the index of that parent, or -1.
struct dvModelBoneData {
  dvCMatrix Local;
  int32_t Parent;
};

/// Everything a reader hands over. Counts are what the model draws.
struct dvModelData {
  std::vector<dvModelMeshData> Meshes;
  std::vector<dvModelMaterialData> Materials;
  std::vector<dvModelImageData> Images;
  std::vector<dvModelBoneData> Bones;
  std::vector<std::string> Warnings;  ///< things skipped, for the warning log
  float BoundsMin[3];
  float BoundsMax[3];
  uint32_t NumVertices;
  uint32_t NumTriangles;
};

/// Normals from the triangles (area-weighted; indices are triangle-list
/// triples into vertices) for a file that has none.
void dvComputeNormals(std::vector<dvCModelVertex>& vertices, const std::vector<uint32_t>& indices);

/// Tangents along increasing u of the first texture coordinates (any
/// direction perpendicular to the normal without them), and in *signs the
/// handedness (+1 or -1) the binormal needs to follow increasing v.
void dvComputeTangents(std::vector<dvCModelVertex>& vertices, const std::vector<uint32_t>& indices,
                       bool haveTexCoords, std::vector<float>* signs);

/// Binormal = normal x tangent, times each vertex's sign (1 when signs is short).
void dvComputeBinormals(std::vector<dvCModelVertex>& vertices, const std::vector<float>& signs);

/// Fills BoundsMin/BoundsMax, NumVertices and NumTriangles from the meshes.
void dvFinishModelData(dvModelData* data);
