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
#include "dvCModelVertex.h"

/// A range as read, with the model material it is drawn with.
struct dvModelRangeData {
  dvCMeshRange Range;  ///< what is drawn
  uint32_t Material;   ///< index into dvModelData::Materials
};

/// One drawn mesh: its vertices (node transforms applied), its indices (each
/// relative to its range's BaseVertex) and its ranges.
struct dvModelMeshData {
  std::vector<dvCModelVertex> Vertices;  ///< every range's vertices, one range after the other
  std::vector<uint32_t> Indices;         ///< triangle lists, each index relative to its range's BaseVertex
  std::vector<dvModelRangeData> Ranges;  ///< the draws, in order
};

/// A material: for each slot, an index into dvModelData::Images or -1.
struct dvModelMaterialData {
  int32_t Images[dvNumModelSlots];  ///< per dvEMaterialSlot: an index into dvModelData::Images, or -1
};

/// An image a material uses: a file named relative to the model's folder
/// (Uri), a name the texture search directories resolve (SearchName), or
/// bytes that came inside the model file (Bytes).
struct dvModelImageData {
  std::string Uri;             ///< relative to the model's folder, clean (no "..", no drive); or empty
  std::string SearchName;      ///< a name for the texture search folders when Uri is not beside the model
  std::vector<uint8_t> Bytes;  ///< the image file's bytes when it came inside the model
};

/// A bone: its transform relative to its parent bone (or to the model when
/// it has none) and the index of that parent, or -1.
struct dvModelBoneData {
  dvCMatrix Local;  ///< relative to the parent bone, or to the model
  int32_t Parent;   ///< index of the parent bone, or -1
};

/// Everything a reader hands over. Counts are what the model draws.
struct dvModelData {
  std::vector<dvModelMeshData> Meshes;         ///< each drawn mesh (a mesh two nodes draw is here twice)
  std::vector<dvModelMaterialData> Materials;  ///< the materials the ranges use
  std::vector<dvModelImageData> Images;        ///< the images the materials use
  std::vector<dvModelBoneData> Bones;          ///< the joints of the skins drawn
  std::vector<std::string> Warnings;           ///< things skipped, for the warning log
  float BoundsMin[3];                          ///< over every drawn vertex
  float BoundsMax[3];                          ///< over every drawn vertex
  uint32_t NumVertices;                        ///< over every drawn mesh
  uint32_t NumTriangles;                       ///< over every drawn range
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
