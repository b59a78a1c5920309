// What the JSON checks cannot see, checked in one flat pass over the whole
// document before anything is made, whether or not it is drawn:
//   buffers and views  every view inside its buffer, strides glTF allows;
//   accessors          every one readable (inside its view, sparse parts valid),
//                      `normalized` only on 8- and 16-bit integers, every float
//                      finite (sparse values included);
//   meshes             modes, each attribute's type, component type and
//                      `normalized` as glTF allows for its semantic, sets
//                      numbered from 0 without gaps, indices unsigned scalars
//                      without the restart value, texture sets the materials
//                      name, morph targets whose attributes match the
//                      positions, weights per target;
//   nodes              weights per morph target; skins on skinned meshes,
//                      every joint index (whatever its weight) in the skin;
//   skins              unique joints, a float MAT4 inverse bind matrix per joint;
//   animations         every sampler's key times rising from 0 or later (used
//                      or not), outputs of the count and
//                      type their path and interpolation need, one channel per
//                      target;
//   samplers, cameras  values glTF defines; scenes list each root once.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <set>
#include <utility>

#include "dvGltfParts.h"

namespace dvGltf {
namespace {

// Clips one model may have (part of the cost budget): each becomes a named
// record of the animation manager, which finds a name among all it holds, so
// that thousands of clips would cost seconds to load; far above real assets.
const size_t kMaxModelClips = 1024;

// Takes a signed int, so that a bad value read from the file, such as a wrap mode of -5, appears
// in the message with its sign.
std::string Str(int value) { return std::to_string(value); }
// %g keeps six significant digits, so the longest float text, such as -1.17549e-38, is 12
// characters and fits the buffer with room to spare.
std::string Decimal(float value) {
  char text[32];
  snprintf(text, sizeof(text), "%g", double(value));
  return text;
}

// Runs the checks over one document and stops at the first failure, whose text is left in the
// caller's reason. It changes nothing in the model. A check returns true to let the next one run,
// so a new check belongs in the chain in Run, after those whose results it relies on.
class Checker {
 public:
  // Copies nothing: the document, the accessors and the reason string must outlive the checker,
  // and both pointers are used without a null test.
  Checker(const Document& document, Accessors* accessors, std::string* reason)
      : Model(document.Model), Set(accessors), Reason(reason) {}
  bool Run() {
    // The && chain stops at the first false, so the reason is never overwritten by a later check.
    // The order matters: Nodes and Animations take a mesh's morph target count from its first
    // primitive alone, which is right only because Meshes has already found the same count in its
    // other primitives.
    return BufferViews() && AllAccessors() && Meshes() && Nodes() && Skins() && Animations() && Samplers() &&
           Cameras() && Scenes();
  }

 private:
  const tinygltf::Model& Model;
  Accessors* Set;
  std::string* Reason;

  // The namespace must be written out, because this member hides the free function of the same
  // name. Returning its result lets a check report and leave in one statement.
  bool Fail(const std::string& text) { return dvGltf::Fail(Reason, text); }
  // Resolves an accessor index to a readable view and passes on the shared reason. The text in
  // what names the place that uses the accessor, so the same accessor can be reported differently
  // by each check that reads it.
  bool Get(int accessor, const std::string& what, View* view) { return Set->Get(accessor, what, view, Reason); }

  // Goes through the views themselves and not through the accessors, so a view that no accessor
  // uses is checked as well.
  bool BufferViews() {
    for (size_t v = 0; v < Model.bufferViews.size(); ++v) {
      const uint8_t* data = nullptr;
      size_t length = 0, stride = 0;
      // The call is made for its bounds check and for the stride; the data pointer and length it
      // gives are not needed here.
      if (!Set->GetBufferView(int(v), "buffer view " + Num(v), &data, &length, &stride, Reason)) return false;
      // A stride of 0 means none was given and the elements are tightly packed. Otherwise 12
      // passes, 10 fails as no multiple of 4, and 256 fails as above 252.
      if (stride != 0 && (stride < 4 || stride > 252 || stride % 4 != 0))
        return Fail("bufferViews[" + Num(v) + "].byteStride is " + Num(stride) +
                    ", not a multiple of 4 from 4 to 252");
    }
    return true;
  }

  bool AllAccessors() {
    for (size_t a = 0; a < Model.accessors.size(); ++a) {
      const tinygltf::Accessor& accessor = Model.accessors[a];
      const std::string name = "accessors[" + Num(a) + "]";
      View view;
      // Resolving the accessor is itself the check that it can be read, so integer accessors get
      // it too, although the loop goes on to the next one before looking at their values.
      if (!Get(int(a), "accessor " + Num(a), &view)) return false;
      if (accessor.normalized && (view.ComponentType == TINYGLTF_COMPONENT_TYPE_FLOAT ||
                                  view.ComponentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT))
        return Fail(name + " is normalized, which only 8- and 16-bit integers can be");
      // Floats, all of them: positions, normals, tangents, coordinates,
      // colours, weights, morph targets, key times and values, matrices.
      // (An accessor without a buffer view reads zeros.)
      if (view.ComponentType != TINYGLTF_COMPONENT_TYPE_FLOAT || view.Stride == 0) continue;
      // Serves the message only. More than four components means a MAT3 or MAT4, where an element
      // number alone would leave 9 or 16 values to search, so the value's number is added.
      const bool matrix = view.Components > 4;
      for (size_t e = 0; e < view.Count; ++e)
        for (int c = 0; c < view.Components; ++c) {
          const float value = ReadComponent(view, e, c);
          // isfinite is false for NaN and both infinities. The message tests isnan before the
          // sign, because NaN > 0 is false and would otherwise be called minus infinite.
          if (!isfinite(value))
            return Fail(name + " element " + Num(e) + (matrix ? " value " + Num(uint64_t(c)) : "") +
                        " is not a finite number (" + (isnan(value) ? "NaN" : value > 0 ? "infinite" : "minus infinite") +
                        ")");
        }
    }
    return true;
  }

  // An attribute's formats as glTF allows them for its semantic, with the
  // integer forms KHR_mesh_quantization adds when the file uses it.
  bool Format(const std::string& semantic, int accessor, bool target, const std::string& what) {
    // The index is used as it comes, so the caller must pass one that lies inside Model.accessors.
    const tinygltf::Accessor& a = Model.accessors[size_t(accessor)];
    const int t = a.componentType;
    const bool n = a.normalized;
    const bool quantized = std::find(Model.extensionsUsed.begin(), Model.extensionsUsed.end(),
                                     "KHR_mesh_quantization") != Model.extensionsUsed.end();
    const bool f = t == TINYGLTF_COMPONENT_TYPE_FLOAT;
    const bool b = t == TINYGLTF_COMPONENT_TYPE_BYTE, ub = t == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
    const bool sh = t == TINYGLTF_COMPONENT_TYPE_SHORT, us = t == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT;
    // Compares only the first characters, so TEXCOORD_0 and TEXCOORD_7 share one rule. A semantic
    // shorter than the prefix compares unequal and does no harm.
    const auto base = [&](const char* prefix) { return semantic.compare(0, strlen(prefix), prefix) == 0; };
    // Starts true, so an attribute of the primitive itself that no branch below names, such as
    // _TEMPERATURE, is accepted in any format. For a morph target the target branch decides such
    // names instead.
    bool ok = true;
    int type = a.type;
    if (semantic == "POSITION") {
      // A target's positions are displacements, which must be able to go negative, so the unsigned
      // forms are allowed only for the base positions. The integers may be normalized or not in
      // both cases.
      ok = type == TINYGLTF_TYPE_VEC3 && (f || (quantized && (b || ub || sh || us) && (!target || (!ub && !us))));
    } else if (semantic == "NORMAL") {
      // Base normals stored as integers must be normalized to stand for unit vectors; a target's
      // differences may be plain integers too.
      ok = type == TINYGLTF_TYPE_VEC3 && (f || (quantized && (b || sh) && (n || target)));
    } else if (semantic == "TANGENT") {
      // The base tangent has a fourth component for handedness. Morphing does not change that, so
      // a target's tangent is a VEC3.
      ok = (target ? type == TINYGLTF_TYPE_VEC3 : type == TINYGLTF_TYPE_VEC4) &&
           (f || (quantized && (b || sh) && (n || target)));
    } else if (target) {
      // An empty name is refused without a special case: index 0 of an empty string reads its
      // terminating NUL, which is not an underscore, and neither prefix matches.
      ok = semantic[0] == '_' || base("TEXCOORD_") || base("COLOR_");  // other targets: the reader ignores them
    } else if (base("TEXCOORD_")) {
      // Without the extension, integers must be unsigned and normalized, which limits them to 0 to
      // 1. The extension adds signed and unnormalized ones.
      ok = type == TINYGLTF_TYPE_VEC2 && (f || ((ub || us) && n) || (quantized && (b || ub || sh || us)));
    } else if (base("COLOR_")) {
      ok = (type == TINYGLTF_TYPE_VEC3 || type == TINYGLTF_TYPE_VEC4) && (f || ((ub || us) && n));
    } else if (base("JOINTS_")) {
      // Joint numbers are indices, so floats and normalized values are refused: normalizing would
      // turn joint 3 into a fraction.
      ok = type == TINYGLTF_TYPE_VEC4 && (ub || us) && !n;
    } else if (base("WEIGHTS_")) {
      ok = type == TINYGLTF_TYPE_VEC4 && (f || ((ub || us) && n));
    }
    // The hint about the extension is added only when the file does not declare it, as it explains
    // nothing to a file that does.
    if (!ok)
      return Fail(what + " (accessors[" + Str(accessor) + "]) has a type, component type or `normalized` that glTF does not allow for " +
                  Escaped(semantic) + (quantized ? "" : " (integer positions, normals and tangents need KHR_mesh_quantization)"));
    return true;
  }

  // TEXCOORD_n, COLOR_n, JOINTS_n and WEIGHTS_n numbered 0, 1, ... without a
  // gap; as many JOINTS_n as WEIGHTS_n.
  bool Sets(const tinygltf::Primitive& primitive, const std::string& where) {
    size_t joints = 0, weights = 0;
    for (const char* prefix : {"TEXCOORD_", "COLOR_", "JOINTS_", "WEIGHTS_"}) {
      size_t count = 0;
      for (const auto& attribute : primitive.attributes)
        if (attribute.first.compare(0, strlen(prefix), prefix) == 0) ++count;
      // Counting first makes this enough to find a gap. With TEXCOORD_0 and TEXCOORD_2 the count
      // is 2, so names 0 and 1 must exist, and 1 is missing. An odd name such as TEXCOORD_01
      // raises the count too and is found the same way.
      for (size_t k = 0; k < count; ++k)
        if (!primitive.attributes.count(prefix + Num(k)))
          return Fail(where + " has " + Num(count) + " " + prefix + "n attributes, but no " + prefix + Num(k) +
                      " (sets are numbered from 0 without gaps)");
      if (strcmp(prefix, "JOINTS_") == 0) joints = count;
      if (strcmp(prefix, "WEIGHTS_") == 0) weights = count;
    }
    // A joint index means nothing without its weight, so the sets must pair up. Both being
    // numbered from 0 without gaps, equal counts mean equal names.
    if (joints != weights)
      return Fail(where + " has " + Num(joints) + " JOINTS_n and " + Num(weights) + " WEIGHTS_n attributes");
    return true;
  }

  // Indices: unsigned scalars, not normalized, never their type's largest
  // value (the restart value glTF forbids).
  bool Indices(const tinygltf::Primitive& primitive, size_t vertices, const std::string& where) {
    // A negative index means the primitive has no index accessor and draws its vertices in order,
    // so there is nothing to check.
    if (primitive.indices < 0) return true;
    const tinygltf::Accessor& a = Model.accessors[size_t(primitive.indices)];
    const std::string what = where + ".indices (accessors[" + Str(primitive.indices) + "])";
    if (a.type != TINYGLTF_TYPE_SCALAR || !IsIntegerType(a.componentType) || a.normalized)
      return Fail(what + " are not unnormalized unsigned 8-, 16- or 32-bit scalars");
    View view;
    if (!Get(primitive.indices, what, &view)) return false;
    // The restart value depends on the stored type: 255 is forbidden in 8-bit indices but is an
    // ordinary vertex number in 16-bit ones.
    const uint32_t restart = a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE    ? 255u
                             : a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ? 65535u
                                                                                         : 4294967295u;
    if (view.Stride == 0) return true;  // zeros
    // Only the restart value is looked for here, and the vertex count just picks the wording. A
    // 16-bit index of 65535 is reported as beyond the vertices in a mesh of 100, and as the
    // restart value in one of 70000, where it would otherwise name a real vertex.
    for (size_t k = 0; k < view.Count; ++k)
      if (ReadInteger(view, k, 0) == restart)
        return Fail(where + " index " + Num(k) + " is " + Num(restart) +
                    (restart >= vertices ? ", beyond its " + Num(vertices) + " vertices"
                                         : ", the restart value glTF does not allow in " + what));
    return true;
  }

  bool TextureSets(const tinygltf::Primitive& primitive, const std::string& where) {
    // Without a material no texture is read, so no coordinate set is required.
    if (primitive.material < 0) return true;
    const tinygltf::Material& m = Model.materials[size_t(primitive.material)];
    // The five textures have different types in the library, so their index and coordinate set are
    // copied into one table that a single loop can check. A new texture slot needs its own row
    // here.
    const struct {
      const char* Name;
      int Index;
      int TexCoord;
    } textures[] = {{"baseColorTexture", m.pbrMetallicRoughness.baseColorTexture.index,
                     TexCoordOf(m.pbrMetallicRoughness.baseColorTexture)},
                    {"metallicRoughnessTexture", m.pbrMetallicRoughness.metallicRoughnessTexture.index,
                     TexCoordOf(m.pbrMetallicRoughness.metallicRoughnessTexture)},
                    {"normalTexture", m.normalTexture.index, TexCoordOf(m.normalTexture)},
                    {"occlusionTexture", m.occlusionTexture.index, TexCoordOf(m.occlusionTexture)},
                    {"emissiveTexture", m.emissiveTexture.index, TexCoordOf(m.emissiveTexture)}};
    // A slot with a negative index has no texture and asks for nothing. A normal texture that uses
    // set 1 needs TEXCOORD_1, even if TEXCOORD_0 is there.
    for (const auto& t : textures) {
      if (t.Index < 0) continue;
      if (primitive.attributes.count("TEXCOORD_" + Str(t.TexCoord)) == 0)
        return Fail(where + " has no TEXCOORD_" + Str(t.TexCoord) + ", which material " + Str(primitive.material) +
                    " " + t.Name + " is read with");
    }
    return true;
  }

  // The positions argument is the base primitive's vertex count, or 0 when it has no POSITION;
  // then a target attribute with any elements fails the count test.
  bool MorphTargets(const tinygltf::Primitive& primitive, size_t positions, const std::string& where) {
    for (size_t t = 0; t < primitive.targets.size(); ++t)
      for (const auto& attribute : primitive.targets[t]) {
        const std::string what = where + " target " + Num(t) + " " + Escaped(attribute.first);
        const bool known = attribute.first == "POSITION" || attribute.first == "NORMAL" || attribute.first == "TANGENT";
        View view;
        if (!Get(attribute.second, what, &view)) return false;
        if (!Format(attribute.first, attribute.second, true, what)) return false;
        if (known && view.Components != 3) return Fail(what + " is not a three-component vector");
        // Targets are added vertex by vertex, so a different count would leave vertices without a
        // displacement or displacements without a vertex.
        if (view.Count != positions)
          return Fail(what + " holds " + Num(view.Count) + " elements for " + Num(positions) + " positions");
      }
    return true;
  }

  bool Meshes() {
    for (size_t m = 0; m < Model.meshes.size(); ++m) {
      const tinygltf::Mesh& mesh = Model.meshes[m];
      const std::string name = "mesh " + Num(m);
      if (mesh.primitives.empty()) return Fail(name + " has no primitives");
      // Reading primitive 0 relies on the test for an empty mesh just above. Its count becomes the
      // measure for the other primitives, since one list of weights drives the whole mesh.
      const size_t targets = mesh.primitives[0].targets.size();
      for (size_t p = 0; p < mesh.primitives.size(); ++p) {
        const tinygltf::Primitive& primitive = mesh.primitives[p];
        const std::string where = name + " primitive " + Num(p);
        if (primitive.mode > TINYGLTF_MODE_TRIANGLE_FAN) return Fail(where + " mode " + Str(primitive.mode) + " is not a glTF mode");
        if (primitive.targets.size() != targets)
          return Fail(where + " has " + Num(primitive.targets.size()) + " morph targets, and primitive 0 " + Num(targets));
        const auto position = primitive.attributes.find("POSITION");
        // Zeroed so that Count is 0 when there is no POSITION and Get is not called.
        View positions = {};
        if (position != primitive.attributes.end() && !Get(position->second, where + " POSITION", &positions))
          return false;
        // Done before the skip below, so that morph targets and texture sets are checked even in a
        // primitive that will not be drawn.
        if (!MorphTargets(primitive, positions.Count, where) || !TextureSets(primitive, where)) return false;
        // A primitive without positions is skipped (with a warning), not read.
        if (position == primitive.attributes.end()) continue;
        for (const auto& attribute : primitive.attributes)
          if (!Format(attribute.first, attribute.second, false, where + " " + Escaped(attribute.first))) return false;
        if (!Sets(primitive, where) || !Indices(primitive, positions.Count, where)) return false;
      }
      // Weights may be left out, but once given there must be one for each target: two weights for
      // three targets fail.
      if (!mesh.weights.empty() && mesh.weights.size() != targets)
        return Fail(name + " has " + Num(mesh.weights.size()) + " weights for " + Num(targets) + " morph targets");
    }
    return true;
  }

  // Gives 0 for no mesh (a negative index) or a mesh without primitives. Otherwise primitive 0
  // speaks for the whole mesh, which holds once Meshes has passed.
  size_t TargetsOf(int mesh) const {
    return mesh < 0 || Model.meshes[size_t(mesh)].primitives.empty()
               ? 0
               : Model.meshes[size_t(mesh)].primitives[0].targets.size();
  }

  bool Nodes() {
    for (size_t n = 0; n < Model.nodes.size(); ++n) {
      const tinygltf::Node& node = Model.nodes[n];
      const std::string name = "node " + Num(n);
      // For a node without a mesh TargetsOf gives 0, so weights on such a node fail here as well.
      if (!node.weights.empty() && node.weights.size() != TargetsOf(node.mesh))
        return Fail(name + " has " + Num(node.weights.size()) + " weights for " + Num(TargetsOf(node.mesh)) +
                    " morph targets");
      if (node.skin < 0) continue;
      if (node.mesh < 0) return Fail(name + " has a skin and no mesh");
      const size_t joints = Model.skins[size_t(node.skin)].joints.size();
      // Checked for each node and not once per mesh, because nodes may pair one mesh with skins of
      // different sizes: joint index 20 fits a skin of 30 joints but not one of 16.
      for (size_t p = 0; p < Model.meshes[size_t(node.mesh)].primitives.size(); ++p) {
        const tinygltf::Primitive& primitive = Model.meshes[size_t(node.mesh)].primitives[p];
        if (!primitive.attributes.count("JOINTS_0") || !primitive.attributes.count("WEIGHTS_0"))
          return Fail(name + " has skin " + Str(node.skin) + ", but mesh " + Str(node.mesh) +
                      " has no JOINTS_0 and WEIGHTS_0");
        // Every joint index names a joint of the skin, whatever its weight.
        for (const auto& attribute : primitive.attributes) {
          if (attribute.first.compare(0, 7, "JOINTS_") != 0) continue;
          View view;
          const std::string what = "meshes[" + Str(node.mesh) + "].primitives[" + Num(p) + "] " + Escaped(attribute.first);
          if (!Get(attribute.second, what, &view)) return false;
          // Zero names the first joint, which exists in any skin that has joints; Skins refuses
          // those that have none.
          if (view.Stride == 0) continue;  // zeros
          for (size_t e = 0; e < view.Count; ++e)
            for (int c = 0; c < view.Components; ++c)
              if (ReadInteger(view, e, c) >= joints)
                return Fail(what + " element " + Num(e) + " names joint " + Num(ReadInteger(view, e, c)) +
                            " of a skin with " + Num(joints) + " (skin " + Str(node.skin) + " of " + name +
                            "), whatever its weight");
        }
      }
    }
    return true;
  }

  bool Skins() {
    for (size_t s = 0; s < Model.skins.size(); ++s) {
      const tinygltf::Skin& skin = Model.skins[s];
      const std::string name = "skin " + Num(s);
      if (skin.joints.empty()) return Fail(name + " has no joints");
      // insert reports false in second when the node is already in the set, which finds a repeat
      // without a separate search.
      std::set<int> seen;
      for (int joint : skin.joints)
        if (!seen.insert(joint).second) return Fail(name + " lists joint node " + Str(joint) + " twice");
      // Leaving the matrices out is allowed: glTF then takes each one to be the identity.
      if (skin.inverseBindMatrices < 0) continue;
      View matrices;
      if (!Get(skin.inverseBindMatrices, name + " inverseBindMatrices", &matrices)) return false;
      if (matrices.Components != 16 || matrices.ComponentType != TINYGLTF_COMPONENT_TYPE_FLOAT)
        return Fail(name + " inverse bind matrices are not float MAT4");
      // Surplus matrices are accepted, too few are not. The loop below still reads the surplus, so
      // a bad value past the last joint fails too.
      if (matrices.Count < skin.joints.size())
        return Fail(name + " has " + Num(matrices.Count) + " inverse bind matrices for " +
                    Num(skin.joints.size()) + " joints");
      for (size_t i = 0; i < matrices.Count; ++i)
        for (int c = 0; c < 16; ++c)
          if (!isfinite(ReadComponent(matrices, i, c)))
            return Fail(name + " inverse bind matrix " + Num(i) + " is not finite");
    }
    return true;
  }

  // Key times: float scalars, finite, each above the one before.
  bool KeyTimes(int accessor, const std::string& what, size_t* count) {
    // The caller's count is written only on success, after the whole list has passed.
    View input;
    if (!Get(accessor, what + " input", &input)) return false;
    if (input.Components != 1 || input.ComponentType != TINYGLTF_COMPONENT_TYPE_FLOAT)
      return Fail(what + " input is not float scalars");
    float previous = 0;
    for (size_t k = 0; k < input.Count; ++k) {
      const float time = ReadComponent(input, k, 0);
      const std::string key = what + " key time " + Num(k);
      // NaN must be tested first, as isfinite is false for it too and would have it reported as
      // infinite.
      if (isnan(time)) return Fail(key + " is NaN");
      if (!isfinite(time)) return Fail(key + " is infinite");
      if (time < 0) return Fail(key + " is negative (" + Decimal(time) + ")");
      // Equal times fail as well: 0, 0.5, 0.5 stops at key 2. Two keys at one time would leave an
      // interval of zero length to interpolate over. The first key has nothing before it and is
      // not compared.
      if (k > 0 && !(time > previous))
        return Fail(key + " is not above the one before (" + Decimal(time) + " after " + Decimal(previous) + ")");
      previous = time;
    }
    *count = input.Count;
    return true;
  }

  // The output a channel's path needs: its components and the component
  // types glTF allows (float, or normalised integers for rotations and
  // weights), and how many values each key holds.
  bool Output(const tinygltf::AnimationChannel& channel, const tinygltf::AnimationSampler& sampler,
              size_t keys, const std::string& what) {
    const std::string& path = channel.target_path;
    // These defaults fit translation and scale, which need float VEC3 values, one for each key;
    // the branches below change them for the other two paths.
    int components = 3;
    size_t perKey = 1;
    bool integers = false;
    if (path == "rotation") {
      components = 4;
      integers = true;
    } else if (path == "weights") {
      components = 1;
      integers = true;
      // One key holds a weight for each morph target, stored as separate scalars. The node index
      // is used directly, so the caller must have skipped channels without a target node.
      perKey = TargetsOf(Model.nodes[size_t(channel.target_node)].mesh);
      if (perKey == 0) return Fail(what + " animates the weights of node " + Str(channel.target_node) +
                                   ", which has no morph targets");
    } else if (path != "translation" && path != "scale") {
      return Fail(what + " target path \"" + Escaped(path) + "\" is not a glTF path");
    }
    View output;
    if (!Get(sampler.output, what + " output", &output)) return false;
    // An integer output counts only if it is normalized and of 8 or 16 bits; plain integers are
    // refused even for rotations and weights.
    const bool normalisedInteger = output.Normalized && output.ComponentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT &&
                                   output.ComponentType != TINYGLTF_COMPONENT_TYPE_FLOAT;
    if (output.Components != components ||
        !(output.ComponentType == TINYGLTF_COMPONENT_TYPE_FLOAT || (integers && normalisedInteger)))
      return Fail(what + " output is not of the type a " + path + " needs");
    const bool cubic = sampler.interpolation == "CUBICSPLINE";
    // A cubic spline stores an in-tangent, a value and an out-tangent for each key. Five keys on a
    // mesh with two targets need 5 * 2 * 3 = 30 scalars, and 10 with the other interpolations. The
    // count must match exactly, and the product is formed in 64 bits.
    const uint64_t expected = uint64_t(keys) * perKey * (cubic ? 3 : 1);
    if (output.Count != expected)
      return Fail(what + " output holds " + Num(output.Count) + " values where " + Num(expected) + " are needed");
    for (size_t i = 0; i < output.Count; ++i)
      for (int c = 0; c < components; ++c)
        if (!isfinite(ReadComponent(output, i, c))) return Fail(what + " output " + Num(i) + " is not finite");
    return true;
  }

  bool Animations() {
    // Tested before any clip is looked at: 1024 clips pass and 1025 fail at once.
    if (Model.animations.size() > kMaxModelClips)
      return Fail("it has " + Num(Model.animations.size()) + " animations, beyond the limit of " +
                  Num(kMaxModelClips) + " clips a model may have");
    for (size_t a = 0; a < Model.animations.size(); ++a) {
      const tinygltf::Animation& animation = Model.animations[a];
      const std::string name = "animation " + Num(a);
      // A clip may be left without channels: the library drops a channel
      // with no target node (one an extension would animate); it moves nothing.
      for (size_t s = 0; s < animation.samplers.size(); ++s) {
        // The names are compared exactly, so "linear" in small letters is refused.
        const std::string& interpolation = animation.samplers[s].interpolation;
        if (interpolation != "LINEAR" && interpolation != "STEP" && interpolation != "CUBICSPLINE")
          return Fail(name + " sampler " + Num(s) + " interpolation \"" + Escaped(interpolation) + "\" is not a glTF one");
        size_t keys = 0;  // every sampler's key times, used or not
        if (!KeyTimes(animation.samplers[s].input, "animations[" + Num(a) + "].samplers[" + Num(s) + "]", &keys))
          return false;
      }
      // The key is the node and the path together: one clip may move a node's translation and its
      // rotation, but two channels on the same rotation would compete for it.
      std::set<std::pair<int, std::string>> targets;
      for (size_t c = 0; c < animation.channels.size(); ++c) {
        const tinygltf::AnimationChannel& channel = animation.channels[c];
        const std::string what = name + " channel " + Num(c);
        if (channel.target_node < 0) continue;  // an extension's target: nothing this reader moves
        if (!targets.insert({channel.target_node, channel.target_path}).second)
          return Fail(what + " animates what an earlier channel does");
        const tinygltf::AnimationSampler& sampler = animation.samplers[size_t(channel.sampler)];
        size_t keys = 0;
        // These times already passed in the sampler loop; they are read again for the key count,
        // which Output needs to work out how many values to expect.
        if (!KeyTimes(sampler.input, what, &keys)) return false;
        // A spline runs between two keys, so a single key gives it no segment.
        if (sampler.interpolation == "CUBICSPLINE" && keys < 2)
          return Fail(what + " is a cubic spline of fewer than two keys");
        if (!Output(channel, sampler, keys, what)) return false;
      }
    }
    return true;
  }

  bool Samplers() {
    for (size_t s = 0; s < Model.samplers.size(); ++s) {
      const tinygltf::Sampler& sampler = Model.samplers[s];
      const std::string name = "samplers[" + Num(s) + "]";
      // A filter of -1 means the file gives none. Mipmap filters are missing from this test
      // because they apply only when a texture is made smaller.
      const bool magOk = sampler.magFilter == -1 || sampler.magFilter == TINYGLTF_TEXTURE_FILTER_NEAREST ||
                         sampler.magFilter == TINYGLTF_TEXTURE_FILTER_LINEAR;
      // The allowed values form two separate runs, 9728 to 9729 and 9984 to 9987, so one range
      // test would let the numbers between them through.
      const bool minOk = sampler.minFilter == -1 ||
                         (sampler.minFilter >= TINYGLTF_TEXTURE_FILTER_NEAREST &&
                          sampler.minFilter <= TINYGLTF_TEXTURE_FILTER_LINEAR) ||
                         (sampler.minFilter >= TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_NEAREST &&
                          sampler.minFilter <= TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR);
      if (!magOk) return Fail(name + ".magFilter " + Str(sampler.magFilter) + " is not a glTF filter");
      if (!minOk) return Fail(name + ".minFilter " + Str(sampler.minFilter) + " is not a glTF filter");
      for (int wrap : {sampler.wrapS, sampler.wrapT})
        if (wrap != TINYGLTF_TEXTURE_WRAP_REPEAT && wrap != TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE &&
            wrap != TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT)
          return Fail(name + " wrap " + Str(wrap) + " is not a glTF wrap mode");
    }
    return true;
  }

  bool Cameras() {
    for (size_t c = 0; c < Model.cameras.size(); ++c) {
      const tinygltf::Camera& camera = Model.cameras[c];
      const std::string name = "camera " + Num(c);
      if (camera.type == "perspective") {
        const tinygltf::PerspectiveCamera& p = camera.perspective;
        // The comparisons are written negated so that NaN, for which each of them is false, fails.
        // A zfar or aspectRatio of 0 means not given: znear 0.1 with zfar 0 passes as an infinite
        // projection, but zfar 0.05 fails.
        if (!(p.yfov > 0) || !(p.znear > 0) || !(p.aspectRatio >= 0) || !(p.zfar == 0 || p.zfar > p.znear) ||
            !isfinite(p.yfov) || !isfinite(p.znear) || !isfinite(p.zfar) || !isfinite(p.aspectRatio))
          return Fail(name + " has a perspective glTF does not allow");
      } else if (camera.type == "orthographic") {
        const tinygltf::OrthographicCamera& o = camera.orthographic;
        // A magnification of 0 would leave nothing to divide by. znear needs no isfinite of its
        // own, since it must lie below a zfar that is finite.
        if (o.xmag == 0 || o.ymag == 0 || !(o.znear >= 0) || !(o.zfar > o.znear) || !isfinite(o.xmag) ||
            !isfinite(o.ymag) || !isfinite(o.zfar))
          return Fail(name + " has an orthographic projection glTF does not allow");
      } else {
        return Fail(name + " type \"" + Escaped(camera.type) + "\" is neither perspective nor orthographic");
      }
    }
    return true;
  }

  bool Scenes() {
    for (size_t s = 0; s < Model.scenes.size(); ++s) {
      // A new set for each scene, so that two scenes may share a root node while one scene may not
      // list it twice.
      std::set<int> seen;
      for (int root : Model.scenes[s].nodes)
        if (!seen.insert(root).second) return Fail("scene " + Num(s) + " lists node " + Str(root) + " twice");
    }
    return true;
  }
};

}  // namespace

// The checker lives only for this call and keeps nothing afterwards. On false, the reason holds
// the first failure found in the order Run gives.
bool Validate(const Document& document, Accessors* accessors, std::string* reason) {
  return Checker(document, accessors, reason).Run();
}

}  // namespace dvGltf
