// The processor's copy of a validated glTF file for posing (dvModelPoseData):
// every node's rest transform, each drawn mesh's primitives (those the
// geometry reader draws, with the vertices it made) in their own space
// (positions, morph target offsets, the four strongest skin influences), the
// skins, and the draws in the order the model draws them. Lines and points
// keep their vertex pairs or single vertices instead of corners.
// Triangles keep glTF's corner order:
//   list  (v[3i], v[3i+1], v[3i+2])   strip  (v[i], v[i+1+i%2], v[i+2-i%2])
//   fan   (v[i+1], v[i+2], v[0])
#include <string.h>

#include <algorithm>

#include "dvGltfParts.h"

namespace dvGltf {
namespace {

// Builds the pose copy in two stages around the writing of the drawn geometry. Run first copies
// nodes and skins, then walks the drawn nodes, reading each mesh the first time a node needs it
// and recording a draw for it; once the geometry is written, TakePoseVertices moves the finished
// vertices in. Nodes, Skins and Meshes keep the file's numbering, so glTF indices carry over
// unchanged, while a mesh's Primitives follow the geometry reader's plan instead. The methods
// share Pose as output and Reason for failures, and Captured must be set before Run.
class PoseReader {
 public:
  PoseReader(const Document& document, Accessors* accessors, dvModelPoseData* pose, std::string* reason)
      : Model(document.Model), Set(accessors), Pose(pose), Reason(reason) {}

  // Borrowed, not owned: the geometry reader's plan, one entry per glTF mesh. ReadMesh follows it
  // without a null check.
  const DrawnMeshes* Captured = nullptr;

  // Expects an empty Pose, since draws, joints, weights and the vertex count are appended or added
  // to. On false the copy stays half filled, and ReadGltf throws the whole model away.
  bool Run(const std::vector<int>& parents, const std::vector<int>& drawn) {
    Pose->Nodes.resize(Model.nodes.size());
    for (size_t n = 0; n < Model.nodes.size(); ++n) ReadNode(n, parents[n]);
    Pose->Skins.resize(Model.skins.size());
    for (size_t s = 0; s < Model.skins.size(); ++s)
      if (!ReadSkin(s)) return false;
    Pose->Meshes.resize(Model.meshes.size());
    // A separate flag per mesh, because an empty Primitives list cannot tell a mesh not yet read
    // from one with nothing to draw.
    std::vector<bool> read(Model.meshes.size(), false);
    for (int node : drawn) {
      const tinygltf::Node& source = Model.nodes[size_t(node)];
      // CollectNodes lists only nodes whose mesh is 0 or above, so the cast cannot wrap.
      const size_t mesh = size_t(source.mesh);
      if (!read[mesh] && !ReadMesh(mesh)) return false;
      read[mesh] = true;
      if (Pose->Meshes[mesh].Primitives.empty()) continue;  // the model has no mesh for it either
      Pose->Draws.push_back({uint32_t(node), uint32_t(mesh), source.skin});
      // Counted per draw, not per mesh: a quad of two triangles drawn by two nodes adds 6 + 6 =
      // 12. Lines and points fill Elements and leave Corners empty, so they add nothing.
      for (const dvModelPosePrimitive& primitive : Pose->Meshes[mesh].Primitives)
        Pose->NumVertices += uint32_t(primitive.Corners.size());
    }
    return true;
  }

 private:
  const tinygltf::Model& Model;
  Accessors* Set;
  dvModelPoseData* Pose;
  std::string* Reason;

  void ReadNode(size_t n, int parent) {
    const tinygltf::Node& source = Model.nodes[n];
    dvModelPoseNode& node = Pose->Nodes[n];
    node.Parent = parent;
    node.HasMatrix = source.matrix.size() == 16;
    if (node.HasMatrix)
      for (int i = 0; i < 16; ++i) node.Matrix.m[i] = float(source.matrix[size_t(i)]);  // column-major = row vectors
    // The size test sits in the loop condition: a property the file leaves out has an empty
    // vector, the loop does not run, and the node keeps its default.
    for (size_t c = 0; c < 3 && source.translation.size() == 3; ++c) node.Translation[c] = float(source.translation[c]);
    for (size_t c = 0; c < 4 && source.rotation.size() == 4; ++c) node.Rotation[c] = float(source.rotation[c]);
    for (size_t c = 0; c < 3 && source.scale.size() == 3; ++c) node.Scale[c] = float(source.scale[c]);
    for (double weight : source.weights) node.Weights.push_back(float(weight));
  }

  bool ReadSkin(size_t s) {
    const tinygltf::Skin& source = Model.skins[s];
    dvModelPoseSkin& skin = Pose->Skins[s];
    for (int joint : source.joints) skin.Joints.push_back(uint32_t(joint));
    skin.InverseBind.resize(skin.Joints.size());
    // glTF takes a missing inverseBindMatrices as identity for each joint, so this is already the
    // final value when the skin names no accessor.
    for (dvCMatrix& m : skin.InverseBind) m.Identity();
    if (source.inverseBindMatrices < 0) return true;
    View matrices;
    if (!Set->Get(source.inverseBindMatrices, "skin " + Num(s), &matrices, Reason)) return false;
    // One matrix per joint is read without comparing the view's Count here; that rests on Validate
    // having run first.
    for (size_t j = 0; j < skin.Joints.size(); ++j) ReadFloats(matrices, j, 16, skin.InverseBind[j].m);
    return true;
  }

  // The primitives the geometry reader draws (their vertices come once it
  // has written them: TakePoseVertices).
  bool ReadMesh(size_t m) {
    const tinygltf::Mesh& source = Model.meshes[m];
    dvModelPoseMesh& mesh = Pose->Meshes[m];
    // The first primitive speaks for the mesh, as glTF wants the same number of morph targets in
    // all its primitives. The mesh must have at least one primitive.
    const size_t targets = source.primitives[0].targets.size();
    mesh.Weights.assign(targets, 0.0f);
    // Sized by targets, not by the file's weights: with three targets and the single weight 0.5
    // the result is 0.5, 0, 0, and surplus weights are dropped.
    for (size_t t = 0; t < targets && t < source.weights.size(); ++t) mesh.Weights[t] = float(source.weights[t]);
    // The plan's order is kept because TakePoseVertices pairs primitives by position in this list;
    // drawn.Index only finds the source primitive.
    for (const DrawnPrimitive& drawn : (*Captured)[m]) {
      dvModelPosePrimitive primitive;
      const std::string where = "mesh " + Num(m) + " primitive " + Num(drawn.Index);
      if (drawn.Index >= source.primitives.size() ||
          !ReadPrimitive(source.primitives[drawn.Index], drawn.Kind, where, &primitive))
        return false;
      mesh.Primitives.push_back(std::move(primitive));
    }
    return true;
  }

  bool ReadPrimitive(const tinygltf::Primitive& source, uint32_t kind, const std::string& where,
                     dvModelPosePrimitive* out) {
    const int mode = source.mode < 0 ? TINYGLTF_MODE_TRIANGLES : source.mode;
    const auto position = source.attributes.find("POSITION");
    if (position == source.attributes.end()) return Fail(Reason, where + " is drawn without positions");
    View positions;
    if (!Set->Get(position->second, where + " POSITION", &positions, Reason)) return false;
    const size_t count = positions.Count;
    out->Positions.resize(3 * count);
    // ReadFloats also converts integer and normalised components, so quantized positions end up as
    // plain floats here.
    for (size_t v = 0; v < count; ++v) ReadFloats(positions, v, 3, &out->Positions[3 * v]);
    out->Kind = kind;
    if (!ReadCorners(source, mode, kind, count, where, out)) return false;
    // Flat triangles have one drawn vertex per corner instead of one per position;
    // TakePoseVertices picks the count it expects by this flag.
    out->Flat = kind == dvDrawTriangles && source.attributes.find("NORMAL") == source.attributes.end();
    // Both arrays grow by 3 * count floats per target, so vertex v of target t starts at 3 * (t *
    // count + v): with 4 vertices, target 1, vertex 2 is at 18.
    for (const auto& target : source.targets) {
      if (!ReadOffsets(target, "POSITION", count, where, &out->Targets) ||
          !ReadOffsets(target, "NORMAL", count, where, &out->NormalTargets))
        return false;
    }
    return ReadInfluences(source, count, where, out);
  }

  // One morph target's offsets of an attribute, zeros when it has none.
  bool ReadOffsets(const std::map<std::string, int>& target, const char* attribute, size_t count,
                   const std::string& where, std::vector<float>* out) {
    // The block is added as zeros before the lookup, so a target without this attribute still
    // takes its place and later targets keep their offsets.
    const size_t at = out->size();
    out->resize(at + 3 * count, 0.0f);
    const auto offsets = target.find(attribute);
    if (offsets == target.end()) return true;
    View view;
    if (!Set->Get(offsets->second, where + " target " + attribute, &view, Reason)) return false;
    if (view.Count != count) return Fail(Reason, where + " target " + attribute + " does not match its positions");
    for (size_t v = 0; v < count; ++v) ReadFloats(view, v, 3, &(*out)[at + 3 * v]);
    return true;
  }

  bool ReadCorners(const tinygltf::Primitive& source, int mode, uint32_t kind, size_t count, const std::string& where,
                   dvModelPosePrimitive* out) {
    std::vector<uint32_t> v;
    if (source.indices >= 0) {
      View indices;
      if (!Set->Get(source.indices, where + " indices", &indices, Reason)) return false;
      v.resize(indices.Count);
      for (size_t i = 0; i < indices.Count; ++i) {
        v[i] = ReadInteger(indices, i, 0);
        // Checked here because corners and elements later index the positions directly.
        if (v[i] >= count) return Fail(Reason, where + " index " + Num(i) + " is beyond its vertices");
      }
    } else {
      v.resize(count);
      // Without indices the vertices are listed in order, so both cases share the topology code
      // below.
      for (size_t i = 0; i < count; ++i) v[i] = uint32_t(i);
    }
    // The drawn geometry's topology (dvGltfGeometry.cpp); a fan's corners
    // start at its second vertex, as glTF lists them: (v[i+1], v[i+2], v[0]).
    const size_t n = v.size(), total = ListIndexCount(mode, n);
    const auto listed = [&](size_t i) { return v[i]; };
    if (kind != dvDrawTriangles) {
      out->Elements.resize(total);
      // A line strip of 3 listed vertices gives 4 elements, 0 1 1 2; a loop of 3 gives 6, 0 1 1 2
      // 2 0, the last wrapping to the start.
      for (size_t k = 0; k < total; ++k) out->Elements[k] = v[ListedForElement(mode, k, n)];
      return true;
    }
    out->Corners.resize(total);
    for (size_t t = 0; t < total / 3; ++t) {
      uint32_t* corner = &out->Corners[3 * t];
      TriangleCorners(mode, t, listed, corner);
      // Turning (v0, v2, v3) into (v2, v3, v0) is a cyclic shift, so the triangle's winding stays
      // the same.
      if (mode == TINYGLTF_MODE_TRIANGLE_FAN) std::rotate(corner, corner + 1, corner + 3);
    }
    return true;
  }

  // Up to eight influences (JOINTS_0/1, WEIGHTS_0/1); the four largest stay,
  // scaled to sum 1, as the drawn vertices keep them.
  bool ReadInfluences(const tinygltf::Primitive& source, size_t count, const std::string& where,
                      dvModelPosePrimitive* out) {
    View joints[2], weights[2];
    int sets = 0;
    for (int s = 0; s < 2; ++s) {
      const auto j = source.attributes.find("JOINTS_" + Num(uint64_t(s)));
      const auto w = source.attributes.find("WEIGHTS_" + Num(uint64_t(s)));
      // A set counts only with both halves, and the search stops at the first gap: JOINTS_1
      // without a complete set 0 is not read.
      if (j == source.attributes.end() || w == source.attributes.end()) break;
      if (!Set->Get(j->second, where + " joints", &joints[s], Reason) ||
          !Set->Get(w->second, where + " weights", &weights[s], Reason))
        return false;
      // StrongestInfluences gets no vertex count or component count to check against, so each view
      // must be known to hold four components for each vertex.
      if (joints[s].Count != count || weights[s].Count != count || joints[s].Components != 4 ||
          weights[s].Components != 4 || !IsIntegerType(joints[s].ComponentType))
        return Fail(Reason, where + " has skin influences that do not match its positions");
      sets = s + 1;
    }
    // Joints and Weights stay empty for a primitive without skinning.
    if (sets == 0) return true;
    out->Joints.assign(4 * count, 0);
    out->Weights.assign(4 * count, 0.0f);
    for (size_t v = 0; v < count; ++v) {
      uint32_t joint[4];
      StrongestInfluences(joints, weights, sets, v, joint, &out->Weights[4 * v]);
      for (int c = 0; c < 4; ++c) {
        // The copy stores joints in 16 bits; without this test joint 65536 would wrap to 0 and the
        // vertex would follow the wrong joint.
        if (joint[c] > UINT16_MAX) return Fail(Reason, where + " names a joint beyond 65535");
        out->Joints[4 * v + size_t(c)] = uint16_t(joint[c]);
      }
    }
    return true;
  }
};

}  // namespace

// Runs between Reader::Plan and Reader::Write: parents, drawn and captured come from the plan, and
// the captured vertices are not looked at yet. parents needs an entry per node and captured one
// per mesh, as both are indexed unchecked.
bool ReadPose(const Document& document, Accessors* accessors, const std::vector<int>& parents,
              const std::vector<int>& drawn, const DrawnMeshes& captured, dvModelPoseData* pose,
              std::string* reason) {
  PoseReader reader(document, accessors, pose, reason);
  reader.Captured = &captured;
  return reader.Run(parents, drawn);
}

// Each primitive's vertices as the geometry reader made them: one per
// vertex, or per corner for flat triangles.
bool TakePoseVertices(DrawnMeshes* captured, dvModelPoseData* pose, std::string* reason) {
  // Meshes that no node draws have no primitives in the copy and pass straight through.
  for (size_t m = 0; m < pose->Meshes.size() && m < captured->size(); ++m) {
    std::vector<dvModelPosePrimitive>& primitives = pose->Meshes[m].Primitives;
    std::vector<DrawnPrimitive>& drawn = (*captured)[m];
    for (size_t p = 0; p < primitives.size() && p < drawn.size(); ++p) {
      dvModelPosePrimitive& primitive = primitives[p];
      // For a quad of 4 positions and 2 triangles this is 6 when flat and 4 otherwise. Called
      // before the geometry is written, the comparison fails, as the captured vertices are still
      // empty.
      const size_t expected = primitive.Flat ? primitive.Corners.size() : primitive.Positions.size() / 3;
      if (drawn[p].Vertices.size() != expected)
        return Fail(reason, "mesh " + Num(m) + " primitive " + Num(drawn[p].Index) + " has " +
                                Num(drawn[p].Vertices.size()) + " drawn vertices, not " + Num(expected));
      // Moved rather than copied, so captured gives its vertices up and can be taken from only
      // once.
      primitive.Vertices = std::move(drawn[p].Vertices);
    }
  }
  return true;
}

}  // namespace dvGltf
