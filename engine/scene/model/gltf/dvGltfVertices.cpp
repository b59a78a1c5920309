// The glTF reader's drawn meshes (dvGltfDrawn.h): each drawn node's mesh
// planned and checked (attributes, index values, totals, materials, skin
// influences, positions, and positions once placed) before anything is
// written, then its indices in the engine's winding and its vertices,
// placed, written once into the sink's memory.
#include <float.h>
#include <math.h>
#include <string.h>

#include <algorithm>

#include "dvGltfDrawn.h"

namespace dvGltf {

// A drawn node's mesh, planned: its placement, its skin's bones and their
// rest matrices, and every primitive checked and sized, so that the mesh's
// memory is taken once and each vertex and index written straight into it.
bool Reader::PlanNodeMesh(int nodeIndex, NodePlan* out) {
  const tinygltf::Node& node = Model.nodes[size_t(nodeIndex)];
  if (size_t(node.mesh) >= Model.meshes.size())
    return Fail(Reason, "node " + std::to_string(nodeIndex) + " names mesh " + std::to_string(node.mesh) +
                            ", which does not exist");
  out->Node = nodeIndex;
  if (node.skin >= 0 && !AddSkin(node.skin, &out->JointBones)) return false;
  // A skinned mesh's winding follows its first joint's rest matrix.
  out->Skinned = node.skin >= 0 && !out->JointBones.empty();
  if (out->Skinned) out->BoneRest = BoneRest;  // this skin's rest matrices, kept past the next skin's
  out->Placement = MakeTransform(out->Skinned ? BoneRest[size_t(out->JointBones[0])] : Worlds[size_t(nodeIndex)]);
  const tinygltf::Mesh& gltfMesh = Model.meshes[size_t(node.mesh)];
  const std::vector<int32_t>* bones = node.skin >= 0 ? &out->JointBones : nullptr;
  for (size_t p = 0; p < gltfMesh.primitives.size(); ++p) {
    PrimitivePlan plan;
    plan.Index = p;
    plan.DefaultWeights = node.weights.empty() ? gltfMesh.weights : node.weights;
    plan.Where = "mesh " + std::to_string(node.mesh) + " primitive " + Num(p);
    bool drawn = false;
    if (!PlanPrimitive(gltfMesh.primitives[p], &plan, &drawn)) return false;
    if (!drawn) continue;
    if (!CheckVertices(&plan, bones)) return false;
    dvModelRangeData range;
    range.Range.BaseVertex = out->NumVertices;
    range.Range.NumVertices = uint32_t(plan.NumOut);
    range.Range.StartIndex = out->NumIndices;
    range.Range.NumPrimitives = uint32_t(plan.NumIndices / IndicesPer(plan.Kind));
    range.Range.Kind = plan.Kind;
    range.Material = plan.Material;
    out->NumVertices += uint32_t(plan.NumOut);
    out->NumIndices += uint32_t(plan.NumIndices);
    out->Mesh.Ranges.push_back(range);
    out->Plans.push_back(std::move(plan));
  }
  // The first node that draws a glTF mesh gives the pose copy its vertices.
  if (Captured && (*Captured)[size_t(node.mesh)].empty() && !out->Plans.empty()) {
    out->Captures = true;
    for (const PrimitivePlan& plan : out->Plans) (*Captured)[size_t(node.mesh)].push_back({plan.Index, plan.Kind, {}});
  }
  return true;
}

// A planned mesh made: its memory taken (from the sink), its indices and
// vertices written once.
bool Reader::WriteNodeMesh(NodePlan* plan) {
  if (plan->Plans.empty()) return true;
  const tinygltf::Node& node = Model.nodes[size_t(plan->Node)];
  Skinning = plan->Skinned;
  if (Skinning) BoneRest.swap(plan->BoneRest);
  std::vector<DrawnPrimitive>* captured = plan->Captures ? &(*Captured)[size_t(node.mesh)] : nullptr;
  dvModelMeshData& mesh = plan->Mesh;
  dvCModelVertex* vertices = nullptr;
  void* indices = nullptr;
  bool narrow = false;
  if (!dvTakeMeshMemory(Sink, &mesh, plan->NumVertices, plan->NumIndices, &vertices, &indices, &narrow))
    return Fail(Reason, "there is no memory for its " + Num(plan->NumVertices) + " vertices");
  const std::vector<int32_t>* bones = node.skin >= 0 ? &plan->JointBones : nullptr;
  const Transform& transform = plan->Placement;
  for (size_t p = 0; p < plan->Plans.size(); ++p) {
    const PrimitivePlan& primitive = plan->Plans[p];
    const dvCMeshRange& range = mesh.Ranges[p].Range;
    if (narrow)
      WriteIndices(primitive, transform.Flips, static_cast<uint16_t*>(indices) + range.StartIndex);
    else
      WriteIndices(primitive, transform.Flips, static_cast<uint32_t*>(indices) + range.StartIndex);
    Capturing = captured ? &(*captured)[p] : nullptr;
    for (int c = 0; c < 3; ++c) {
      RangeLow[c] = FLT_MAX;
      RangeHigh[c] = -FLT_MAX;
    }
    WriteVertices(primitive, transform, bones, vertices + range.BaseVertex);
    for (int c = 0; c < 3; ++c) mesh.Ranges[p].Range.Centre[c] = (RangeLow[c] + RangeHigh[c]) / 2;
  }
  Capturing = nullptr;
  Data->Meshes.push_back(std::move(mesh));
  return true;
}

// The i-th index as the primitive lists it (its own vertex order without indices).
static uint32_t Listed(const PrimitivePlan& plan, size_t i) {
  return plan.Indexed ? ReadInteger(plan.Indices, i, 0) : uint32_t(i);
}

// The k-th triangle of the primitive (TriangleCorners).
static void TriangleAt(const PrimitivePlan& plan, size_t k, uint32_t* corner) {
  TriangleCorners(plan.Mode, k, [&](size_t i) { return Listed(plan, i); }, corner);
}

// The file's vertex that written vertex k is made of: itself, or for flat
// triangles (every corner a vertex of its own) the corner's.
static size_t FileVertex(const PrimitivePlan& plan, size_t k) {
  if (!plan.Flat) return k;
  uint32_t corner[3];
  TriangleAt(plan, k / 3, corner);
  return corner[k % 3];
}

// Every listed index lies among the primitive's vertices.
bool Reader::CheckIndices(const PrimitivePlan& plan) {
  if (!plan.Indexed) return true;
  for (size_t i = 0; i < plan.NumListed; ++i) {
    const uint32_t index = Listed(plan, i);
    if (index >= plan.Count)
      return Fail(Reason, plan.Where + " index " + Num(i) + " is " + Num(index) + ", beyond its " +
                              Num(plan.Count) + " vertices");
  }
  return true;
}

bool Reader::PlanPrimitive(const tinygltf::Primitive& primitive, PrimitivePlan* plan, bool* drawn) {
  const std::string& where = plan->Where;
  *drawn = false;
  plan->Mode = primitive.mode < 0 ? TINYGLTF_MODE_TRIANGLES : primitive.mode;
  plan->Kind = plan->Mode == TINYGLTF_MODE_POINTS                                ? dvDrawPoints
               : plan->Mode >= TINYGLTF_MODE_LINE && plan->Mode <= TINYGLTF_MODE_LINE_STRIP ? dvDrawLines
                                                                                 : dvDrawTriangles;
  const auto position = primitive.attributes.find("POSITION");
  if (position == primitive.attributes.end()) {  // glTF: such a primitive is not drawn
    Data->Warnings.push_back(where + " has no positions, skipped");
    return true;
  }
  if (!Set->Get(position->second, where + " POSITION", &plan->Positions, Reason)) return false;
  if (plan->Positions.Components != 3)
    return Fail(Reason, where + " POSITION is not a three-component vector");
  const size_t count = plan->Count = plan->Positions.Count;
  PrimitivePlan& p = *plan;
  if (!GetAttribute(Set, primitive, "NORMAL", count, 3, 3, false, where, &p.Normals, &p.HasNormals, Reason) ||
      !GetAttribute(Set, primitive, "TANGENT", count, 4, 4, false, where, &p.Tangents, &p.HasTangents, Reason) ||
      !GetAttribute(Set, primitive, "TEXCOORD_0", count, 2, 2, false, where, &p.Uv0, &p.HasUv0, Reason) ||
      !GetAttribute(Set, primitive, "TEXCOORD_1", count, 2, 2, false, where, &p.Uv1, &p.HasUv1, Reason) ||
      !GetAttribute(Set, primitive, "COLOR_0", count, 3, 4, false, where, &p.Colours, &p.HasColours, Reason) ||
      !GetAttribute(Set, primitive, "JOINTS_0", count, 4, 4, true, where, &p.Joints0, &p.HasJoints0, Reason) ||
      !GetAttribute(Set, primitive, "WEIGHTS_0", count, 4, 4, false, where, &p.Weights0, &p.HasWeights0, Reason) ||
      !GetAttribute(Set, primitive, "JOINTS_1", count, 4, 4, true, where, &p.Joints1, &p.HasJoints1, Reason) ||
      !GetAttribute(Set, primitive, "WEIGHTS_1", count, 4, 4, false, where, &p.Weights1, &p.HasWeights1, Reason))
    return false;
  // The rest pose is the default morph weights' (the node's, else the mesh's).
  for (size_t t = 0; t < primitive.targets.size() && t < p.DefaultWeights.size(); ++t) {
    const double weight = p.DefaultWeights[t];
    if (weight == 0 || !isfinite(weight)) continue;
    const std::string target = where + " target " + Num(t);
    View positions = {}, normals = {};
    bool hasPositions = false, hasNormals = false;
    if (!GetTargetAttribute(Set, primitive.targets[t], "POSITION", count, target, &positions, &hasPositions, Reason) ||
        !GetTargetAttribute(Set, primitive.targets[t], "NORMAL", count, target, &normals, &hasNormals, Reason))
      return false;
    if (!hasPositions && !hasNormals) continue;
    p.MorphWeights.push_back(float(weight));
    p.MorphPositions.push_back(positions);  // Count 0 where the target moves no position
    p.MorphNormals.push_back(normals);
    p.HasMorphNormals.push_back(hasNormals);
  }

  // Indices: checked against the vertices before anything else is read.
  p.Indexed = primitive.indices >= 0;
  if (p.Indexed) {
    if (!Set->Get(primitive.indices, where + " indices", &p.Indices, Reason)) return false;
    if (p.Indices.Components != 1 || !IsIntegerType(p.Indices.ComponentType))
      return Fail(Reason, where + " has indices that are not unsigned integers");
  }
  p.NumListed = p.Indexed ? p.Indices.Count : count;
  // The cost budget first, before any index is read: every drawn instance
  // of a mesh is made on its own, so a small file could ask for more than
  // its size says (an accessor without a buffer view of any count, one mesh
  // drawn by many nodes).
  p.NumIndices = ListIndexCount(p.Mode, p.NumListed);
  if (p.NumIndices == 0) return CheckIndices(p);
  p.Flat = p.Kind == dvDrawTriangles && !p.HasNormals;
  p.NumOut = p.Flat ? p.NumIndices : count;
  TotalVertices += p.NumOut;
  TotalIndices += p.NumIndices;
  if (TotalVertices > kMaxModelVertices)
    return Fail(Reason, where + " takes the vertices drawn to " + Num(TotalVertices) + ", beyond the limit of " +
                            Num(kMaxModelVertices) + " a model may draw");
  if (TotalIndices > kMaxModelIndices)
    return Fail(Reason, where + " takes the indices drawn to " + Num(TotalIndices) + ", beyond the limit of " +
                            Num(kMaxModelIndices) + " a model may draw");
  if (!CheckIndices(p)) return false;

  if (!AddMaterial(primitive.material, &p.Material)) return false;
  *drawn = true;
  return true;
}

// Triangle lists in the engine's winding: mirroring into the engine's space
// turns every triangle over, unless the node's transform mirrors it back.
template <typename Index>
void Reader::WriteIndices(const PrimitivePlan& plan, bool flips, Index* out) {
  if (plan.Kind != dvDrawTriangles) {  // lines and points have no winding
    const size_t n = plan.NumListed;
    for (size_t k = 0; k < plan.NumIndices; ++k) out[k] = Index(Listed(plan, ListedForElement(plan.Mode, k, n)));
    return;
  }
  uint32_t corner[3];
  for (size_t k = 0; k < plan.NumIndices / 3; ++k, out += 3) {
    if (plan.Flat) {
      for (int c = 0; c < 3; ++c) corner[c] = uint32_t(3 * k + size_t(c));
    } else {
      TriangleAt(plan, k, corner);
    }
    out[0] = Index(corner[0]);
    out[1] = Index(corner[flips ? 1 : 2]);
    out[2] = Index(corner[flips ? 2 : 1]);
  }
}

// What the vertices hold, before anything is written: finite positions (and
// how large they are, for CheckPlacement), and for a skinned mesh every
// influence naming a joint of its skin whose bone a vertex can name (at most
// 256). The same checks as reading a vertex, so a file fails here with the
// reason it would fail with there.
bool Reader::CheckVertices(PrimitivePlan* plan, const std::vector<int32_t>* jointBones) {
  PrimitivePlan& p = *plan;
  float reach = 0;
  const bool skinned = jointBones && p.HasJoints0 && p.HasWeights0;
  const View joints[2] = {p.Joints0, p.Joints1}, weights[2] = {p.Weights0, p.Weights1};
  for (size_t k = 0; k < p.NumOut; ++k) {
    const size_t i = FileVertex(p, k);
    float position[3];
    ReadFloats(p.Positions, i, 3, position);
    for (int c = 0; c < 3; ++c) {
      if (!isfinite(position[c]))
        return Fail(Reason, p.Where + " position " + Num(i) + " is not a finite number");
      reach = std::max(reach, fabsf(position[c]));
    }
    if (!skinned) continue;
    uint32_t joint[4];
    float weight[4];
    StrongestInfluences(joints, weights, p.HasJoints1 && p.HasWeights1 ? 2 : 1, i, joint, weight);
    for (int c = 0; c < 4; ++c) {
      if (weight[c] == 0) continue;
      if (joint[c] >= jointBones->size())
        return Fail(Reason, p.Where + " vertex " + Num(i) + " names joint " + Num(joint[c]) + " of a skin with " +
                                Num(jointBones->size()));
      const int32_t bone = (*jointBones)[joint[c]];
      if (bone > 255)
        return Fail(Reason, p.Where + " vertex " + Num(i) + " uses bone " + std::to_string(bone) +
                                ", beyond the 256 a vertex can name (the limit of bones in one model's skins)");
    }
  }
  p.Reach = reach;
  return true;
}

// The largest size of the entries that place a position (rows 0-2 of the
// first three columns, and the translation), or infinity.
static double PlacingReach(const dvCMatrix& m) {
  double largest = 0;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) {
      const double value = fabs(double(m.At(r, c)));
      if (!(value <= DBL_MAX)) return HUGE_VAL;
      largest = std::max(largest, value);
    }
  return largest;
}

// Blends a vertex's joints' rest matrices by its weights (boneRest, when
// skinned and weighted), or takes the node's placement, and places it.
static void Place(const Transform& transform, const std::vector<dvCMatrix>* boneRest, dvCModelVertex* v) {
  const float weightSum = v->BlendWeights[0] + v->BlendWeights[1] + v->BlendWeights[2] + v->BlendWeights[3];
  if (!boneRest || !(weightSum > 0)) {
    TransformVertex(transform, v);
    return;
  }
  dvCMatrix blended;
  memset(blended.m, 0, sizeof(blended.m));
  for (int c = 0; c < 4; ++c) {
    const float weight = v->BlendWeights[c];
    if (weight == 0) continue;
    const dvCMatrix& joint = (*boneRest)[v->BlendIndices[c]];
    for (int e = 0; e < 16; ++e) blended.m[e] += weight * joint.m[e];
  }
  TransformVertex(MakeTransform(blended), v);
}

// Every position a node's mesh writes stays finite once morphed and placed,
// checked before any memory is taken. Finite positions, offsets and
// matrices overflow only when they are huge: a bound over the primitive
// (its positions' and offsets' largest coordinates, the placing matrices'
// largest entries; blended weights sum to 1) settles almost every file at
// once, and only a primitive the bound cannot clear has each vertex placed
// as it will be written.
bool Reader::CheckPlacement(const NodePlan& node) {
  double largest = PlacingReach(node.Placement.M);
  if (node.Skinned)
    for (int32_t bone : node.JointBones) largest = std::max(largest, PlacingReach(node.BoneRest[size_t(bone)]));
  const tinygltf::Node& gltfNode = Model.nodes[size_t(node.Node)];
  const std::vector<int32_t>* bones = gltfNode.skin >= 0 ? &node.JointBones : nullptr;
  const std::vector<dvCMatrix>* boneRest = node.Skinned ? &node.BoneRest : nullptr;
  for (const PrimitivePlan& p : node.Plans) {
    double reach = p.Reach;
    for (size_t t = 0; t < p.MorphWeights.size(); ++t) {
      double offsets = 0;
      for (size_t i = 0; i < p.MorphPositions[t].Count; ++i) {
        float offset[3];
        ReadFloats(p.MorphPositions[t], i, 3, offset);
        for (float value : offset) offsets = std::max(offsets, fabs(double(value)));
      }
      reach += fabs(double(p.MorphWeights[t])) * offsets;
    }
    // |placed| <= 3 reach largest + largest, with room for the rounding of floats.
    const double bound = (3 * reach + 1) * largest * 1.01;
    if (bound < FLT_MAX && reach * 1.01 < FLT_MAX) continue;
    for (size_t k = 0; k < p.NumOut; ++k) {
      const size_t i = FileVertex(p, k);
      dvCModelVertex v = {};
      ReadVertex(p, i, bones, &v);
      Morph(p, i, &v);
      Place(node.Placement, boneRest, &v);
      for (float value : v.Position)
        if (!isfinite(value)) return Fail(Reason, p.Where + " position " + Num(k) + " is not finite once placed");
    }
  }
  return true;
}

// Reads a vertex's own attributes (no normals or tangents computed yet),
// which CheckVertices has checked.
void Reader::ReadVertex(const PrimitivePlan& p, size_t i, const std::vector<int32_t>* jointBones,
                        dvCModelVertex* v) {
  ReadFloats(p.Positions, i, 3, v->Position);
  if (p.HasNormals) ReadFloats(p.Normals, i, 3, v->Normal);
  // The file's two sets as they are: each texture picks its set and applies
  // its own transform as it is drawn.
  if (p.HasUv0) ReadFloats(p.Uv0, i, 2, v->TexCoord0);
  if (p.HasUv1) ReadFloats(p.Uv1, i, 2, v->TexCoord1);
  float rgba[4] = {1, 1, 1, 1};
  if (p.HasColours) ReadFloats(p.Colours, i, p.Colours.Components, rgba);
  // COLOR_0 alone, linear as glTF gives it; the material's factor is a
  // shader constant of its own.
  v->Colour = uint32_t(ToByte(rgba[3])) << 24 | uint32_t(ToByte(rgba[0])) << 16 | uint32_t(ToByte(rgba[1])) << 8 |
              uint32_t(ToByte(rgba[2]));
  if (!jointBones || !p.HasJoints0 || !p.HasWeights0) return;
  // Up to eight influences; the four largest stay, renormalised.
  const View joints[2] = {p.Joints0, p.Joints1}, weights[2] = {p.Weights0, p.Weights1};
  uint32_t joint[4];
  float weight[4];
  StrongestInfluences(joints, weights, p.HasJoints1 && p.HasWeights1 ? 2 : 1, i, joint, weight);
  for (int c = 0; c < 4; ++c) {
    if (weight[c] == 0 || joint[c] >= jointBones->size()) continue;  // the second never passes CheckVertices
    v->BlendIndices[c] = uint8_t((*jointBones)[joint[c]]);
    v->BlendWeights[c] = weight[c];
  }
}

// Moves vertex i of the file by the rest pose's morph targets: positions,
// and normals (made unit again) where the targets have them.
void Reader::Morph(const PrimitivePlan& p, size_t i, dvCModelVertex* v) const {
  bool normalMoved = false;
  for (size_t t = 0; t < p.MorphWeights.size(); ++t) {
    float offset[3];
    if (p.MorphPositions[t].Count) {
      ReadFloats(p.MorphPositions[t], i, 3, offset);
      for (int c = 0; c < 3; ++c) v->Position[c] += p.MorphWeights[t] * offset[c];
    }
    if (p.HasMorphNormals[t]) {
      ReadFloats(p.MorphNormals[t], i, 3, offset);
      for (int c = 0; c < 3; ++c) v->Normal[c] += p.MorphWeights[t] * offset[c];
      normalMoved = true;
    }
  }
  if (normalMoved) Normalise(v->Normal);
}

// Places a finished vertex with the node's transform, or a skinned one with
// its joints' rest matrices blended by its weights (Place), and writes it
// out; CheckPlacement made sure it stays finite.
void Reader::PlaceVertex(const PrimitivePlan& p, size_t i, const Transform& transform, dvCModelVertex* v,
                         dvCModelVertex* out) {
  if (Capturing) Capturing->Vertices.push_back(*v);  // at rest before morphing: the pose morphs it
  if (!p.Flat) Morph(p, i, v);
  Place(transform, Skinning ? &BoneRest : nullptr, v);
  dvGrowBounds(Data, v->Position);
  for (int c = 0; c < 3; ++c) {
    RangeLow[c] = std::min(RangeLow[c], v->Position[c]);
    RangeHigh[c] = std::max(RangeHigh[c], v->Position[c]);
  }
  memcpy(out, v, sizeof(*v));
}

void Reader::WriteVertices(const PrimitivePlan& p, const Transform& transform,
                           const std::vector<int32_t>* jointBones, dvCModelVertex* out) {
  if (p.Kind != dvDrawTriangles) {
    // Lines and points keep the file's normals, if any, and make none.
    for (size_t i = 0; i < p.Count; ++i) {
      dvCModelVertex v = {};
      ReadVertex(p, i, jointBones, &v);
      PlaceVertex(p, i, transform, &v, out + i);
    }
    return;
  }
  if (p.HasNormals && p.HasTangents) {
    // Everything is in the file: each vertex is made whole and written once.
    for (size_t i = 0; i < p.Count; ++i) {
      dvCModelVertex v = {};
      ReadVertex(p, i, jointBones, &v);
      float tangent[4];
      ReadFloats(p.Tangents, i, 4, tangent);
      memcpy(v.Tangent, tangent, sizeof(v.Tangent));
      dvMakeBinormal(&v, tangent[3] < 0 ? -1.0f : 1.0f);
      PlaceVertex(p, i, transform, &v, out + i);
    }
    return;
  }
  // Normals or tangents come from the triangles, so the vertices are made
  // here first. Without normals every triangle's corners are vertices of
  // their own with the triangle's normal (flat, as glTF says), and the file's
  // tangents, if any, are ignored.
  std::vector<uint32_t> triangles(p.NumIndices);
  for (size_t k = 0; k < p.NumIndices / 3; ++k) TriangleAt(p, k, &triangles[3 * k]);
  std::vector<dvCModelVertex> vertices(p.NumOut);  // zeroed
  if (p.Flat) {
    // Morphed before the flat normals are made; the pose makes them anew
    // from its own positions.
    for (size_t i = 0; i < p.NumOut; ++i) {
      ReadVertex(p, triangles[i], jointBones, &vertices[i]);
      Morph(p, triangles[i], &vertices[i]);
      triangles[i] = uint32_t(i);
    }
    dvComputeNormals(vertices, triangles);
  } else {
    for (size_t i = 0; i < p.Count; ++i)
      ReadVertex(p, i, jointBones, &vertices[i]);
  }
  std::vector<float> signs;
  if (p.HasTangents && !p.Flat) {
    signs.resize(p.Count);
    for (size_t i = 0; i < p.Count; ++i) {
      float tangent[4];
      ReadFloats(p.Tangents, i, 4, tangent);
      memcpy(vertices[i].Tangent, tangent, sizeof(vertices[i].Tangent));
      signs[i] = tangent[3] < 0 ? -1.0f : 1.0f;
    }
  } else {
    dvComputeTangents(vertices, triangles, p.HasUv0, &signs);
  }
  dvComputeBinormals(vertices, signs);
  for (size_t i = 0; i < p.NumOut; ++i) PlaceVertex(p, i, transform, &vertices[i], out + i);
}

}  // namespace dvGltf
