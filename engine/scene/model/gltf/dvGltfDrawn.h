// The glTF reader's drawn geometry, shared by its two files and seen by no
// one else: dvGltfReader.cpp reads the node graph, materials, images and
// skins and runs the whole; dvGltfVertices.cpp plans, checks and writes each
// drawn node's mesh.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "dvGltfParts.h"

namespace dvGltf {

// What one model may draw at most, over all its drawn instances (the cost
// budget, stated in docs/models.md): four times the largest model the
// benchmarks load, low enough that no small file can make the loader take
// more than a few hundred megabytes (88 bytes a vertex, twice for a posed
// model; 4 bytes an index) by instancing one mesh over and over or by
// accessors without a buffer view.
const uint64_t kMaxModelVertices = 2u << 20;
const uint64_t kMaxModelIndices = 8u << 20;

// A primitive with its accessors checked, and what it adds to its mesh.
struct PrimitivePlan {
  std::string Where;  // "mesh M primitive P", for the reasons
  int Mode = TINYGLTF_MODE_TRIANGLES;
  View Positions = {}, Normals = {}, Tangents = {}, Uv0 = {}, Uv1 = {}, Colours = {}, Joints0 = {},
       Weights0 = {}, Joints1 = {}, Weights1 = {}, Indices = {};
  bool HasNormals = false, HasTangents = false, HasUv0 = false, HasUv1 = false, HasColours = false,
       HasJoints0 = false, HasWeights0 = false, HasJoints1 = false, HasWeights1 = false, Indexed = false;
  size_t Index = 0;                 // in the glTF mesh's primitives
  uint32_t Kind = dvDrawTriangles;  // what the indices list: triangles, lines or points
  bool Flat = false;      // triangles without normals: every triangle's corners are vertices of their own
  size_t Count = 0;       // vertices of the file
  size_t NumListed = 0;   // indices as listed, or Count without indices
  size_t NumIndices = 0;  // in triangle, line or point lists
  size_t NumOut = 0;      // vertices written: Count, or NumIndices when Flat
  double Reach = 0;       // the largest size of a coordinate of the positions written (CheckVertices)
  uint32_t Material = 0;
  std::vector<double> DefaultWeights;  // the node's morph weights, or else the mesh's
  // The morph targets the rest pose moves by (a weight not 0): their weights
  // and their position and normal offsets (HasMorphNormals per target).
  std::vector<float> MorphWeights;
  std::vector<View> MorphPositions, MorphNormals;
  std::vector<bool> HasMorphNormals;
};

// A drawn node's mesh, planned and checked before anything is written.
struct NodePlan {
  int Node = -1;
  std::vector<int32_t> JointBones;   // per joint of its skin: the model bone
  bool Skinned = false;              // placed by its joints' rest matrices
  std::vector<dvCMatrix> BoneRest;   // those matrices, per model bone (skinned only)
  Transform Placement;               // its node's world, or its first joint's rest matrix
  bool Captures = false;             // the first drawing of its glTF mesh: the pose copy takes its vertices
  std::vector<PrimitivePlan> Plans;  // the primitives drawn
  dvModelMeshData Mesh;              // their ranges
  uint32_t NumVertices = 0, NumIndices = 0;
};

struct Reader {
  Reader(const Document& document, Accessors* accessors, dvModelData* data, const dvModelSink* sink,
         std::string* reason)
      : Model(document.Model), Set(accessors), Data(data), Sink(sink), Reason(reason) {}
  const tinygltf::Model& Model;
  Accessors* Set;
  dvModelData* Data;
  const dvModelSink* Sink;
  std::string* Reason;
  std::vector<int> Parents;
  std::vector<int> Drawn;  // the nodes with a mesh, in drawing order
  std::vector<int> LightNodes;  // the scene's nodes with a light, in the same order
  std::vector<dvCMatrix> Worlds;
  std::vector<int32_t> MaterialOf;  // glTF material + 1 -> model material, or -1
  std::vector<int32_t> ImageOf;     // glTF image -> model image, or -1
  std::vector<int32_t> BoneOf;      // node -> model bone, or -1
  std::vector<dvCMatrix> BoneRest;  // model bone -> joint world x inverse bind matrix of the skin being drawn
  bool Skinning = false;            // the instance being written is skinned: vertices placed by BoneRest
  float RangeLow[3] = {}, RangeHigh[3] = {};  // the bounds of the range being written
  // With posing: each drawn primitive (planned) and its vertices as made
  // before placement (mesh space, written), per glTF mesh, the first time a
  // node draws it.
  DrawnMeshes* Captured = nullptr;
  DrawnPrimitive* Capturing = nullptr;  // the primitive being written, when captured
  uint64_t TotalVertices = 0, TotalIndices = 0;
  std::vector<NodePlan> Plans;  // per drawn node, in drawing order

  // Validate, then make: Plan checks everything the drawn meshes hold and
  // takes no memory for geometry; Write then takes it and writes each
  // vertex and index once, and fails only when there is no memory.
  bool Plan();
  bool Write();
  bool CheckGraph();
  bool CollectNodes(std::vector<int>* drawn);
  void ReadLights();
  bool AddMaterial(int material, uint32_t* index);
  bool AddImage(int texture, int32_t* image);
  bool AddSkin(int skin, std::vector<int32_t>* jointBones);
  bool PlanNodeMesh(int node, NodePlan* out);
  bool WriteNodeMesh(NodePlan* plan);
  bool CheckVertices(PrimitivePlan* plan, const std::vector<int32_t>* jointBones);
  bool CheckPlacement(const NodePlan& node);
  bool PlanPrimitive(const tinygltf::Primitive& primitive, PrimitivePlan* plan, bool* drawn);
  bool CheckIndices(const PrimitivePlan& plan);
  template <typename Index>
  void WriteIndices(const PrimitivePlan& plan, bool flips, Index* out);
  void ReadVertex(const PrimitivePlan& plan, size_t i, const std::vector<int32_t>* jointBones, dvCModelVertex* v);
  void Morph(const PrimitivePlan& plan, size_t i, dvCModelVertex* v) const;
  void PlaceVertex(const PrimitivePlan& plan, size_t i, const Transform& transform, dvCModelVertex* v,
                   dvCModelVertex* out);
  void WriteVertices(const PrimitivePlan& plan, const Transform& transform, const std::vector<int32_t>* jointBones,
                     dvCModelVertex* out);
};

}  // namespace dvGltf
