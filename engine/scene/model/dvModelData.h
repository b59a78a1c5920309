// A model as the file readers hand it over: vertices in the engine's model
// vertex, indices, draw ranges, materials naming images, bones with their
// parents, and bounds. The glTF and .x readers fill it; the model manager
// turns it into device buffers and texture references (and nothing else
// holds it past a load). The geometry goes where a sink says: the model
// manager's sink hands out locked device buffers, so a large model is written
// once rather than built in memory and copied; without a sink it stays in the
// mesh's vectors. Free of Windows headers, so the glTF reading path also
// builds natively for fuzzing.
#pragma once

#include <float.h>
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
/// relative to its range's BaseVertex) and its ranges. The vectors stay
/// empty when the geometry went to a sink.
struct dvModelMeshData {
  std::vector<dvCModelVertex> Vertices;  ///< every range's vertices, one range after the other
  std::vector<uint32_t> Indices;         ///< triangle lists, each index relative to its range's BaseVertex
  std::vector<dvModelRangeData> Ranges;  ///< the draws, in order
  uint32_t NumVertices = 0;              ///< vertices written, wherever they went
  uint32_t NumIndices = 0;               ///< indices written, wherever they went
};

/// Where the readers write each mesh's geometry once they know its size.
/// Take is called once per mesh, in the order of dvModelData::Meshes, and
/// returns memory for numVertices vertices and numIndices indices, 16-bit
/// ones when it sets *narrow (which it may only do when narrowAllowed: every
/// range reaches at most 65536 vertices), or false when it has none. The
/// memory is only written, never read back, and must stay valid until the
/// reader returns.
struct dvModelSink {
  bool (*Take)(void* context, uint32_t numVertices, uint32_t numIndices, bool narrowAllowed,
               dvCModelVertex** vertices, void** indices, bool* narrow);  ///< the memory of the next mesh
  void* Context;                                                          ///< handed to Take
};

/// A material: for each slot, an index into dvModelData::Images or -1, and
/// how it is drawn.
struct dvModelMaterialData {
  int32_t Images[dvNumModelSlots];  ///< per dvEMaterialSlot: an index into dvModelData::Images, or -1
  uint8_t Alpha = dvAlphaOpaque;    ///< dvEMaterialAlpha
  bool DoubleSided = false;         ///< both faces drawn
  float AlphaCutoff = 0.5f;         ///< for dvAlphaMask
  float BaseColour[4] = {1, 1, 1, 1};  ///< the base colour factor, linear red, green, blue, alpha (times texture and vertex colour)
  float Emissive[3] = {0, 0, 0};    ///< light it gives, linear red, green, blue
  uint32_t WrapS = 10497, WrapT = 10497;  ///< the base colour texture's wraps, as glTF writes them (10497 repeat)
  int32_t MinFilter = -1, MagFilter = -1;  ///< its filters as glTF writes them, -1 when the file leaves them open
  float Metallic = 1, Roughness = 1;       ///< glTF's factors (a .x material: 0 and 1, a plain diffuse surface)
  float NormalScale = 1;                   ///< the normal texture's scale
  float OcclusionStrength = 1;             ///< the occlusion texture's strength
  uint8_t SecondUv = 0;  ///< bit 1 << slot: that slot's texture is read with the vertex's second coordinates
  /// Each slot's texture as its own sampler and transform say (the base
  /// colour's too, which WrapS to MagFilter repeat): wraps and filters as
  /// glTF writes them (-1 filters left open), and u' = m[0] u + m[1] v +
  /// m[2], v' = m[3] u + m[4] v + m[5] (the identity without a transform).
  struct Sampling {
    uint32_t WrapS = 10497, WrapT = 10497;
    int32_t MinFilter = -1, MagFilter = -1;
    float Transform[6] = {1, 0, 0, 0, 1, 0};
  };
  Sampling Slots[dvNumModelSlots];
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

/// A node of the file as the processor poses it: its parent and rest transform.
struct dvModelPoseNode {
  int32_t Parent = -1;            ///< index of the parent node, or -1
  bool HasMatrix = false;         ///< the rest transform is Matrix, else Translation, Rotation, Scale
  dvCMatrix Matrix;               ///< rest transform when HasMatrix (row vectors, as the engine's)
  float Translation[3] = {0, 0, 0};
  float Rotation[4] = {0, 0, 0, 1};  ///< x, y, z, w
  float Scale[3] = {1, 1, 1};
  std::vector<float> Weights;     ///< the node's own morph weights, or empty for its mesh's
};

/// One drawn primitive in its mesh's own space.
struct dvModelPosePrimitive {
  std::vector<float> Positions;   ///< three per vertex
  std::vector<float> Targets;     ///< per morph target, three position offsets per vertex
  std::vector<float> NormalTargets;  ///< per morph target, three normal offsets per vertex (zeros without them)
  /// The vertices as drawn at rest before placement (normals, texture
  /// coordinates and colour made as the drawn model's): one per vertex, or
  /// with Flat one per corner (each triangle's own normal).
  std::vector<dvCModelVertex> Vertices;
  bool Flat = false;              ///< triangles without normals in the file: Vertices are per corner
  uint32_t Kind = dvDrawTriangles;  ///< dvEMeshDraw; lines and points have no Corners
  std::vector<uint32_t> Elements;   ///< lines or points: two or one vertex index each, in the file's order
  std::vector<uint16_t> Joints;   ///< four skin joint slots per vertex, or empty when not skinned
  std::vector<float> Weights;     ///< four weights per vertex (the four largest, scaled to sum 1)
  std::vector<uint32_t> Corners;  ///< three vertex indices per triangle, in glTF's corner order (triangles only)
};

/// A mesh of the file: its drawn primitives and default morph weights.
struct dvModelPoseMesh {
  std::vector<dvModelPosePrimitive> Primitives;  ///< those drawn, in order
  std::vector<float> Weights;                    ///< the mesh's morph weights (zeros when the file has none)
};

/// A skin: its joints (node indices) and their inverse bind matrices.
struct dvModelPoseSkin {
  std::vector<uint32_t> Joints;       ///< node per joint slot
  std::vector<dvCMatrix> InverseBind; ///< per joint slot (row vectors)
};

/// A mesh drawn by a node, in the order the model draws: the n-th draw is
/// the model's n-th mesh, its primitives the mesh's ranges.
struct dvModelPoseDraw {
  uint32_t Node;  ///< the drawing node
  uint32_t Mesh;  ///< index into dvModelPoseData::Meshes
  int32_t Skin;   ///< index into dvModelPoseData::Skins, or -1
};

/// What the processor needs to pose a glTF model as glTF defines it, kept
/// apart from the drawn geometry (dvModelPose.h).
struct dvModelPoseData {
  std::vector<dvModelPoseNode> Nodes;  ///< every node of the file
  std::vector<dvModelPoseMesh> Meshes; ///< per mesh of the file (empty when not drawn)
  std::vector<dvModelPoseSkin> Skins;  ///< per skin of the file
  std::vector<dvModelPoseDraw> Draws;  ///< in drawing order
  uint32_t NumVertices = 0;            ///< triangle corners over all draws: the vertices a pose writes
};

/// A light of the file (glTF's KHR_lights_punctual) placed by its node:
/// what dvCLightManager makes of it (dvCLightManager.h says the units).
struct dvModelLightData {
  std::string Name;                  ///< the light's name in the file, or empty
  uint32_t Type = 1;                 ///< a dvLight value: 0 directional, 1 point, 2 spot
  float Colour[3] = {1, 1, 1};       ///< linear red, green, blue
  float Intensity = 1;               ///< candela (point, spot) or lux (directional)
  float Range = 0;                   ///< units; 0 = unlimited
  float InnerCone = 0;               ///< degrees, 0 <= inner <= outer
  float OuterCone = 45;              ///< degrees, at most 90
  float Position[3] = {0, 0, 0};     ///< its node's world translation, the file's coordinates
  float Direction[3] = {0, 0, -1};   ///< unit: its node's -Z in the file's coordinates
};

/// Everything a reader hands over. Counts are what the model draws.
struct dvModelData {
  std::vector<dvModelMeshData> Meshes;         ///< each drawn mesh (a mesh two nodes draw is here twice)
  std::vector<dvModelMaterialData> Materials;  ///< the materials the ranges use
  std::vector<dvModelImageData> Images;        ///< the images the materials use
  std::vector<dvModelBoneData> Bones;          ///< the joints of the skins drawn
  std::vector<std::vector<uint8_t>> Clips;     ///< each animation of the file as a checked clip block (dvAnimationClip.h)
  dvModelPoseData Pose;                        ///< for posing on the processor (glTF only), when HasPose
  bool HasPose = false;                        ///< the reader made Pose
  std::vector<dvModelLightData> Lights;        ///< the lights the default scene's nodes carry, in node order
  std::vector<std::string> Warnings;           ///< things skipped, for the warning log
  float BoundsMin[3] = {FLT_MAX, FLT_MAX, FLT_MAX};     ///< over every drawn vertex (dvGrowBounds)
  float BoundsMax[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};  ///< over every drawn vertex (dvGrowBounds)
  uint32_t NumVertices = 0;                             ///< over every drawn mesh
  uint32_t NumTriangles = 0;                            ///< over every drawn range
};

/// Widens the model's bounds to hold a drawn vertex's position.
inline void dvGrowBounds(dvModelData* data, const float* position) {
  for (int axis = 0; axis < 3; ++axis) {
    if (position[axis] < data->BoundsMin[axis]) data->BoundsMin[axis] = position[axis];
    if (position[axis] > data->BoundsMax[axis]) data->BoundsMax[axis] = position[axis];
  }
}

/// The memory of a mesh of the given size, its ranges already set: from the
/// sink (16-bit indices allowed when every range reaches at most 65536
/// vertices), or, without one, the mesh's own vectors (32-bit indices).
/// False when the sink has none.
bool dvTakeMeshMemory(const dvModelSink* sink, dvModelMeshData* mesh, uint32_t numVertices,
                      uint32_t numIndices, dvCModelVertex** vertices, void** indices, bool* narrow);

/// Hands a mesh built in its vectors to the sink: copied into the sink's
/// memory, and the vectors let go of. Nothing to do without a sink.
bool dvHandOverMesh(const dvModelSink* sink, dvModelMeshData* mesh);

/// Normals from the triangles (area-weighted; indices are triangle-list
/// triples into vertices) for a file that has none.
void dvComputeNormals(std::vector<dvCModelVertex>& vertices, const std::vector<uint32_t>& indices);

/// Tangents along increasing u of the first texture coordinates (any
/// direction perpendicular to the normal without them), and in *signs the
/// handedness (+1 or -1) the binormal needs to follow increasing v.
void dvComputeTangents(std::vector<dvCModelVertex>& vertices, const std::vector<uint32_t>& indices,
                       bool haveTexCoords, std::vector<float>* signs);

/// Binormal = normal x tangent, times sign (+1 or -1); the normal is made unit length first.
void dvMakeBinormal(dvCModelVertex* vertex, float sign);

/// Binormal = normal x tangent, times each vertex's sign (1 when signs is short).
void dvComputeBinormals(std::vector<dvCModelVertex>& vertices, const std::vector<float>& signs);

/// Fills NumVertices and NumTriangles from the meshes, and gives the bounds
/// of a model without vertices as zero.
void dvFinishModelData(dvModelData* data);
