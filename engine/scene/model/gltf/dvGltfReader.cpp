// glTF 2.0 reader: dvReadGltf runs the reader's parts in order
// (dvGltfParts.h): the document parsed and its JSON checked, everything in
// it validated (every index, count, offset and stride checked, in 64 bits,
// against what it points into), the clips read, the default scene's drawn
// meshes planned and checked (placed positions included) and the pose copy
// read, and only then each vertex and index written once into the sink's
// memory, which fails only when there is none. Nothing is handed over from
// a file that fails.
// This list is kept equal to the glTF support table in docs/models.md.
//
// FEATURES
// - scenes and nodes (a matrix, or translation, rotation and scale): the
//   default scene's meshes (scene 0 when none is named, every root without
//   scenes), each placed by its node's world matrix;
// - triangles, strips and fans (modes 4-6), indexed or not; points, lines,
//   line loops and line strips (modes 0-3) as point and line lists;
// - POSITION, NORMAL, TANGENT, TEXCOORD_0/1, COLOR_0; without NORMAL every
//   triangle gets its flat normal (its corners vertices of their own) and
//   the file's tangents are ignored; missing tangents are computed from the
//   texture coordinates;
// - sparse accessors and accessors without a buffer view;
// - materials: base colour factor (a shader constant, linear) and texture,
//   metallic-roughness factors and texture, normal texture (scale),
//   occlusion texture (strength), emissive factor and texture, alpha modes
//   (OPAQUE, MASK at alphaCutoff, BLEND), doubleSided; the base colour
//   each texture with its own sampler (wraps and filters), its own set
//   (TEXCOORD_0 or TEXCOORD_1) and its own KHR_texture_transform;
// - skins (JOINTS_0/1, WEIGHTS_0/1, inverse bind matrices): the four
//   largest influences per vertex, joint matrix = joint world x inverse
//   bind matrix, the skinned node's own transform left out; the drawn rest
//   pose is skinned so;
// - morph targets: positions and normals, the rest pose at the default
//   weights (the node's, else the mesh's);
// - animations, each a clip block (dvGltfAnimation.cpp): translation,
//   rotation, scale and weights; STEP, LINEAR and CUBICSPLINE;
// - the processor's pose copy (dvGltfPose.cpp) for a file with skins,
//   animations or morph targets, from the same read;
// - KHR_mesh_quantization (integer and normalised attributes) and
//   KHR_texture_transform on every texture (offset, rotation, scale,
//   texCoord); KHR_lights_punctual: the lights the default scene's nodes
//   carry, each placed by its node (dvModelData::Lights; a spot's cone
//   clamped into 0..90 degrees with a warning); any of the three may be
//   required.
//
// RESTRICTIONS
// - glTF 2.x only: 1.0, another major version or a minVersion above 2.0 is
//   refused;
// - JSON nested more than 64 levels is refused before anything recurses
//   into it; extras, and the extensions the reader does not apply, are
//   taken out first (a value nested deeper there is ignored);
// - every index, count and offset is judged as the unsigned number the file
//   writes, against what it names; a scene listing a node twice, a node with
//   two parents or a loop of nodes is refused;
// - a file that requires an extension other than the three above is refused,
//   naming it; one that merely uses it loads, the extension ignored
//   (KHR_materials_*, Draco, meshopt ...); a texture naming a set beyond
//   TEXCOORD_1 reads TEXCOORD_0;
// - cameras are validated, not applied; a primitive without positions is
//   skipped with a warning; a file with nothing to draw is refused;
// - buffers and images, used or not, are named in the model's own folder
//   only (no absolute path, drive, "..", or Windows device name); an image
//   no drawn material uses is judged by its name and never read;
// - the cost budget: at most 2 Mi vertices and 8 Mi indices drawn, over
//   every drawn instance, 64 MB of sparse accessors made dense and 1024
//   clips; a vertex names at most 256 bones;
// - buffers' and images' uris decoded once as URIs are (percent-decoding,
//   a "+" stays a "+"); a data URI of any media type, base64; a buffer's data
//   may be longer than its byteLength;
// - a position that overflows once placed by its node or joints is refused,
//   before anything is made.
//
// Coordinates: glTF is right-handed with counter-clockwise front faces. The
// engine's cameras mirror clip-space X, so its world is right-handed too and
// positions are taken as they are; only the winding is turned (unless the
// node's own transform already mirrors it), since the device culls faces
// that run counter-clockwise on the screen.
#include "dvGltfReader.h"

#include <ctype.h>
#include <float.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <new>

#include "dvCQuaternion.h"
#include "dvCVector3.h"
#include "dvGltfDrawn.h"

namespace dvGltf {

// Each node has at most one parent and every node hangs from a root: a node
// named as a child twice, or a loop, is refused. World matrices follow from
// the roots down, without recursion.
bool Reader::CheckGraph() {
  const size_t count = Model.nodes.size();
  Parents.assign(count, -1);
  for (size_t n = 0; n < count; ++n) {
    for (int child : Model.nodes[n].children) {
      if (child < 0 || size_t(child) >= count)
        return Fail(Reason, "node " + Num(n) + " names child " + std::to_string(child) +
                                ", which does not exist");
      if (Parents[size_t(child)] >= 0 || size_t(child) == n)
        return Fail(Reason, "node " + std::to_string(child) + " has more than one parent");
      Parents[size_t(child)] = int(n);
    }
  }
  Worlds.assign(count, dvCMatrix());
  std::vector<bool> done(count, false);
  std::vector<int> stack;
  for (size_t n = 0; n < count; ++n)
    if (Parents[n] < 0) stack.push_back(int(n));
  while (!stack.empty()) {
    const size_t n = size_t(stack.back());
    stack.pop_back();
    dvCMatrix local;
    if (!LocalMatrix(Model.nodes[n], &local))
      return Fail(Reason, "node " + Num(n) + " has a transform that is not finite");
    if (Parents[n] >= 0)
      Worlds[n].Multiply(local, Worlds[size_t(Parents[n])]);
    else
      Worlds[n] = local;
    if (!IsFinite(Worlds[n])) return Fail(Reason, "node " + Num(n) + " has a transform that is not finite");
    done[n] = true;
    for (int child : Model.nodes[n].children) stack.push_back(child);
  }
  for (size_t n = 0; n < count; ++n)
    if (!done[n]) return Fail(Reason, "node " + Num(n) + " is part of a loop of nodes");
  return true;
}

// The nodes that carry a mesh, below the default scene's roots (scene 0 when
// none is named; every root when the file has no scene), in depth-first
// order. Each is drawn once: a root listed twice, a root with a parent and a
// child of two parents are refused before.
bool Reader::CollectNodes(std::vector<int>* drawn) {
  std::vector<int> roots;
  if (!Model.scenes.empty()) {
    int scene = Model.defaultScene;
    if (scene < 0) scene = 0;
    if (size_t(scene) >= Model.scenes.size())
      return Fail(Reason, "the default scene " + std::to_string(scene) + " does not exist");
    for (int root : Model.scenes[size_t(scene)].nodes) {
      if (root < 0 || size_t(root) >= Model.nodes.size())
        return Fail(Reason, "the scene names node " + std::to_string(root) + ", which does not exist");
      if (Parents[size_t(root)] >= 0)
        return Fail(Reason, "the scene names node " + std::to_string(root) + ", which is not a root");
      roots.push_back(root);
    }
  } else {
    for (size_t n = 0; n < Model.nodes.size(); ++n)
      if (Parents[n] < 0) roots.push_back(int(n));
  }
  std::vector<int> stack(roots.rbegin(), roots.rend());
  while (!stack.empty()) {
    const int n = stack.back();
    stack.pop_back();
    const tinygltf::Node& node = Model.nodes[size_t(n)];
    if (node.mesh >= 0) drawn->push_back(n);
    if (node.extensions.count("KHR_lights_punctual")) LightNodes.push_back(n);
    for (auto child = node.children.rbegin(); child != node.children.rend(); ++child)
      stack.push_back(*child);
  }
  return true;
}

bool Reader::AddImage(int texture, int32_t* image) {
  *image = -1;
  if (texture < 0) return true;
  if (size_t(texture) >= Model.textures.size())
    return Fail(Reason, "a material names texture " + std::to_string(texture) + ", which does not exist");
  const int source = Model.textures[size_t(texture)].source;
  if (source < 0) return true;  // an image only an extension knows
  if (size_t(source) >= Model.images.size())
    return Fail(Reason, "texture " + std::to_string(texture) + " names image " + std::to_string(source) +
                            ", which does not exist");
  if (ImageOf[size_t(source)] >= 0) {
    *image = ImageOf[size_t(source)];
    return true;
  }
  const tinygltf::Image& gltfImage = Model.images[size_t(source)];
  dvModelImageData out;
  if (gltfImage.bufferView >= 0) {
    const uint8_t* bytes = nullptr;
    size_t length = 0, stride = 0;
    if (!Set->GetBufferView(gltfImage.bufferView, "image " + std::to_string(source), &bytes, &length, &stride,
                            Reason))
      return false;
    out.Bytes.assign(bytes, bytes + length);
  } else if (!gltfImage.image.empty()) {
    out.Bytes = gltfImage.image;
  } else if (!gltfImage.uri.empty()) {
    // Judged with every image's name, before anything was read.
    if (!FileNameOfUri(gltfImage.uri, "images[" + std::to_string(source) + "]", &out.Uri, Reason)) return false;
  } else {
    return Fail(Reason, "image " + std::to_string(source) + " has no data");
  }
  if (out.Uri.empty() && out.Bytes.empty())
    return Fail(Reason, "image " + std::to_string(source) + " is empty");
  ImageOf[size_t(source)] = int32_t(Data->Images.size());
  *image = ImageOf[size_t(source)];
  Data->Images.push_back(std::move(out));
  return true;
}

// A model material per glTF material drawn (and one for primitives without).
bool Reader::AddMaterial(int material, uint32_t* index) {
  if (material < -1 || (material >= 0 && size_t(material) >= Model.materials.size()))
    return Fail(Reason, "a primitive names material " + std::to_string(material) + ", which does not exist");
  int32_t& slot = MaterialOf[size_t(material + 1)];
  if (slot >= 0) {
    *index = uint32_t(slot);
    return true;
  }
  dvModelMaterialData out;
  for (int32_t& image : out.Images) image = -1;
  if (material >= 0) {
    const tinygltf::Material& m = Model.materials[size_t(material)];
    const int textures[dvNumModelSlots] = {
        m.pbrMetallicRoughness.baseColorTexture.index, m.normalTexture.index,
        m.pbrMetallicRoughness.metallicRoughnessTexture.index, m.occlusionTexture.index,
        m.emissiveTexture.index};
    for (uint32_t s = 0; s < dvNumModelSlots; ++s)
      if (!AddImage(textures[s], &out.Images[s])) return false;
    out.Alpha = m.alphaMode == "MASK" ? dvAlphaMask : m.alphaMode == "BLEND" ? dvAlphaBlend : dvAlphaOpaque;
    out.AlphaCutoff = float(m.alphaCutoff);
    out.DoubleSided = m.doubleSided;
    auto factor = [](double value, float otherwise) { return isfinite(value) ? float(value) : otherwise; };
    for (size_t c = 0; c < 3 && c < m.emissiveFactor.size(); ++c) out.Emissive[c] = float(m.emissiveFactor[c]);
    const std::vector<double>& baseFactor = m.pbrMetallicRoughness.baseColorFactor;
    for (size_t c = 0; c < 4 && c < baseFactor.size(); ++c) out.BaseColour[c] = factor(baseFactor[c], 1);
    out.Metallic = factor(m.pbrMetallicRoughness.metallicFactor, 1);
    out.Roughness = factor(m.pbrMetallicRoughness.roughnessFactor, 1);
    out.NormalScale = factor(m.normalTexture.scale, 1);
    out.OcclusionStrength = factor(m.occlusionTexture.strength, 1);
    // Each texture reads its own set (TEXCOORD_0 or TEXCOORD_1, the
    // vertex's first and second coordinates; any other set reads the
    // first) through its own transform and sampler.
    const tinygltf::ExtensionMap* extensions[dvNumModelSlots] = {
        &m.pbrMetallicRoughness.baseColorTexture.extensions, &m.normalTexture.extensions,
        &m.pbrMetallicRoughness.metallicRoughnessTexture.extensions, &m.occlusionTexture.extensions,
        &m.emissiveTexture.extensions};
    const int sets[dvNumModelSlots] = {
        TexCoordOf(m.pbrMetallicRoughness.baseColorTexture), TexCoordOf(m.normalTexture),
        TexCoordOf(m.pbrMetallicRoughness.metallicRoughnessTexture), TexCoordOf(m.occlusionTexture),
        TexCoordOf(m.emissiveTexture)};
    for (uint32_t s = 0; s < dvNumModelSlots; ++s) {
      if (textures[s] < 0) continue;
      if (sets[s] == 1) out.SecondUv = uint8_t(out.SecondUv | 1u << s);
      dvModelMaterialData::Sampling& sampling = out.Slots[s];
      UvTransform(*extensions[s], sampling.Transform);
      const int sampler = Model.textures[size_t(textures[s])].sampler;
      if (sampler < 0) continue;
      const tinygltf::Sampler& from = Model.samplers[size_t(sampler)];
      sampling.WrapS = uint32_t(from.wrapS);
      sampling.WrapT = uint32_t(from.wrapT);
      sampling.MinFilter = from.minFilter;
      sampling.MagFilter = from.magFilter;
    }
    const dvModelMaterialData::Sampling& base = out.Slots[dvSlotBaseColour];
    out.WrapS = base.WrapS;
    out.WrapT = base.WrapT;
    out.MinFilter = base.MinFilter;
    out.MagFilter = base.MagFilter;
  }
  slot = int32_t(Data->Materials.size());
  *index = uint32_t(slot);
  Data->Materials.push_back(out);
  return true;
}

// The model bone of every joint of the skin, made on first use. A bone's
// transform is relative to its parent bone, or the joint's whole placement
// when its parent node is no bone.
bool Reader::AddSkin(int skin, std::vector<int32_t>* jointBones) {
  if (skin < 0 || size_t(skin) >= Model.skins.size())
    return Fail(Reason, "a node names skin " + std::to_string(skin) + ", which does not exist");
  const std::vector<int>& joints = Model.skins[size_t(skin)].joints;
  jointBones->clear();
  for (int joint : joints) {
    if (joint < 0 || size_t(joint) >= Model.nodes.size())
      return Fail(Reason, "skin " + std::to_string(skin) + " names joint node " + std::to_string(joint) +
                              ", which does not exist");
    if (BoneOf[size_t(joint)] < 0) {
      BoneOf[size_t(joint)] = int32_t(Data->Bones.size());
      dvModelBoneData bone;
      bone.Parent = -1;
      bone.Local = Worlds[size_t(joint)];
      Data->Bones.push_back(bone);
    }
    jointBones->push_back(BoneOf[size_t(joint)]);
  }
  // The rest pose's joint matrices; the file's inverse bind matrices were
  // checked by the validation pass (count and type).
  BoneRest.resize(Data->Bones.size());
  const int inverseBind = Model.skins[size_t(skin)].inverseBindMatrices;
  View matrices;
  if (inverseBind >= 0 && !Set->Get(inverseBind, "skin " + std::to_string(skin), &matrices, Reason)) return false;
  for (size_t j = 0; j < joints.size(); ++j) {
    dvCMatrix inverse;
    inverse.Identity();
    if (inverseBind >= 0) ReadFloats(matrices, j, 16, inverse.m);
    BoneRest[size_t((*jointBones)[j])].Multiply(inverse, Worlds[size_t(joints[j])]);
  }
  return true;
}

// Every drawn node's mesh planned and checked (its accessors, index values,
// totals, materials and images, skin and influences, positions, and
// positions once placed) before the first mesh's memory is taken.
bool Reader::Plan() {
  if (!CheckGraph()) return false;
  MaterialOf.assign(Model.materials.size() + 1, -1);
  ImageOf.assign(Model.images.size(), -1);
  BoneOf.assign(Model.nodes.size(), -1);
  if (!CollectNodes(&Drawn)) return false;
  ReadLights();
  Plans.resize(Drawn.size());
  for (size_t d = 0; d < Drawn.size(); ++d)
    if (!PlanNodeMesh(Drawn[d], &Plans[d])) return false;
  for (const NodePlan& plan : Plans)
    if (!CheckPlacement(plan)) return false;
  for (const NodePlan& plan : Plans)
    if (!plan.Plans.empty()) return true;
  return Fail(Reason, "it has nothing to draw");
}

// The planned meshes made; only memory running out fails here.
bool Reader::Write() {
  for (NodePlan& plan : Plans)
    if (!WriteNodeMesh(&plan)) return false;
  // Bones whose parent node is a bone hang from it, with their own transform.
  for (size_t n = 0; n < Model.nodes.size(); ++n) {
    const int32_t bone = BoneOf[n];
    if (bone < 0 || Parents[n] < 0 || BoneOf[size_t(Parents[n])] < 0) continue;
    dvCMatrix local;
    LocalMatrix(Model.nodes[n], &local);
    Data->Bones[size_t(bone)].Parent = BoneOf[size_t(Parents[n])];
    Data->Bones[size_t(bone)].Local = local;
  }
  dvFinishModelData(Data);
  return true;
}

// The lights the scene's nodes carry (KHR_lights_punctual, its values
// checked with the JSON): each at its node's world translation, shining
// along its node's -Z. A spot's cone is clamped into 0 <= inner <= outer <=
// 90 degrees, with a warning, as dvCLightManager::CreateSpot clamps.
void Reader::ReadLights() {
  const auto root = Model.extensions.find("KHR_lights_punctual");
  if (root == Model.extensions.end()) return;
  const tinygltf::Value& lights = root->second.Get("lights");
  const double kDegrees = 57.29577951308232;
  auto degrees = [](double value) {
    char text[32];
    snprintf(text, sizeof(text), "%g", value);
    return std::string(text);
  };
  auto number = [](const tinygltf::Value& object, const char* key, double fallback) {
    return object.Has(key) ? object.Get(key).GetNumberAsDouble() : fallback;
  };
  for (int n : LightNodes) {
    const int index = Model.nodes[size_t(n)].extensions.at("KHR_lights_punctual").Get("light").GetNumberAsInt();
    const tinygltf::Value& light = lights.Get(index);
    dvModelLightData out;
    if (light.Has("name")) out.Name = light.Get("name").Get<std::string>();
    const std::string type = light.Get("type").Get<std::string>();
    out.Type = type == "directional" ? 0u : type == "spot" ? 2u : 1u;
    if (light.Has("color"))
      for (int c = 0; c < 3; ++c) out.Colour[c] = float(light.Get("color").Get(c).GetNumberAsDouble());
    out.Intensity = float(number(light, "intensity", 1.0));
    out.Range = float(number(light, "range", 0.0));
    if (out.Type == 2) {
      const tinygltf::Value& spot = light.Get("spot");
      const double inner = number(spot, "innerConeAngle", 0.0) * kDegrees;
      const double outer = number(spot, "outerConeAngle", 0.7853981633974483) * kDegrees;
      double o = outer < 0 ? 0 : outer > 90 ? 90 : outer;
      double i = inner < 0 ? 0 : inner > o ? o : inner;
      if (o != outer || i != inner)
        Data->Warnings.push_back("light " + Num(size_t(index)) + " has a cone of " + degrees(inner) + " to " +
                                 degrees(outer) + " degrees, clamped to " + degrees(i) + " to " + degrees(o) +
                                 " (0 <= inner <= outer <= 90)");
      out.InnerCone = float(i);
      out.OuterCone = float(o);
    }
    const float* m = Worlds[size_t(n)].m;
    for (int a = 0; a < 3; ++a) out.Position[a] = m[12 + a];
    const double length = sqrt(double(m[8]) * m[8] + double(m[9]) * m[9] + double(m[10]) * m[10]);
    if (length > 0)
      for (int a = 0; a < 3; ++a) out.Direction[a] = float(-m[8 + a] / length);
    Data->Lights.push_back(out);
  }
}

}  // namespace dvGltf

using namespace dvGltf;


// Names Windows gives to devices, in any folder and with any extension:
// "NUL.bin" opens the null device, "COM1" a serial port.
static bool IsDeviceName(const std::string& part) {
  std::string base = part.substr(0, part.find('.'));
  while (!base.empty() && (base.back() == ' ' || base.back() == '.')) base.pop_back();
  for (char& c : base) c = char(toupper((unsigned char)c));
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" || base == "CONOUT$")
    return true;
  return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
         base[3] >= '0' && base[3] <= '9';
}

bool dvCleanRelativeName(const std::string& name, std::string* clean) {
  clean->clear();
  if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
  if (name.find(':') != std::string::npos || name.find('\0') != std::string::npos) return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(start, end - start);
    if (part == ".." || IsDeviceName(part)) {
      clean->clear();
      return false;
    }
    if (!part.empty() && part != ".") {
      if (!clean->empty()) *clean += '/';
      *clean += part;
    }
    start = end + 1;
  }
  return !clean->empty();
}

// What posing can move: skins, animations, morph targets.
static bool IsAnimated(const tinygltf::Model& model) {
  if (!model.skins.empty() || !model.animations.empty()) return true;
  for (const tinygltf::Mesh& mesh : model.meshes)
    for (const tinygltf::Primitive& primitive : mesh.primitives)
      if (!primitive.targets.empty()) return true;
  return false;
}

// Validate, then make: the document, everything in it, the clips, the drawn
// meshes' plans and the pose copy are all checked and read before the sink
// gives the first mesh its memory.
static bool ReadGltf(const uint8_t* bytes, size_t size, dvFetchModelFile fetch, void* context,
                     dvModelData* data, std::string* reason, const dvModelSink* sink, dvEPoseCopy poseCopy) {
  *data = dvModelData();
  reason->clear();
  Document document;
  if (!ParseDocument(bytes, size, fetch, context, &document, reason)) return false;
  const bool withPose = poseCopy == dvPoseAlways || (poseCopy == dvPoseIfAnimated && IsAnimated(document.Model));
  Accessors accessors(document);
  Reader reader(document, &accessors, data, sink, reason);
  DrawnMeshes captured;
  if (withPose) {
    captured.resize(document.Model.meshes.size());
    reader.Captured = &captured;
  }
  if (!Validate(document, &accessors, reason) || !ReadClips(document, &accessors, &data->Clips, reason) ||
      !reader.Plan() ||
      (withPose && !ReadPose(document, &accessors, reader.Parents, reader.Drawn, captured, &data->Pose, reason)) ||
      !reader.Write() || (withPose && !TakePoseVertices(&captured, &data->Pose, reason))) {
    *data = dvModelData();
    return false;
  }
  data->HasPose = withPose;
  return true;
}

// The reader keeps what it reads in standard containers: a model too large
// for the memory there is fails like any other file, and no exception
// leaves the reader.
bool dvReadGltf(const uint8_t* bytes, size_t size, dvFetchModelFile fetch, void* context,
                dvModelData* data, std::string* reason, const dvModelSink* sink, dvEPoseCopy poseCopy) {
  try {
    return ReadGltf(bytes, size, fetch, context, data, reason, sink, poseCopy);
  } catch (const std::bad_alloc&) {
    *data = dvModelData();
    *reason = "out of memory";
    return false;
  }
}
