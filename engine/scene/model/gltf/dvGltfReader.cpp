// glTF 2.0 reader: the drawn geometry, and dvReadGltf, which runs the
// reader's parts in order (dvGltfParts.h): the document is parsed and its
// JSON checked, everything in it validated, and only then the default
// scene's meshes gathered, each vertex and index written once, with every
// index, count, offset and stride checked (in 64 bits) against what it
// points into. Nothing is handed over from a file that fails.
//
// The drawn geometry is the rest pose: a mesh placed by its node's world
// matrix, a skinned one by its joints (joint world x inverse bind matrix,
// blended by the vertex's weights; the skinned node's own transform is not
// used, as glTF says), morphed by the default weights (the node's, else the
// mesh's: positions and normals); cameras are validated only; points and
// lines (modes 0-3) become point and line lists; primitives without
// positions are skipped with a warning; extensions other
// than KHR_mesh_quantization and KHR_texture_transform (on the base colour)
// change nothing, and a file that requires one is refused. Triangles
// without normals get flat ones.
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
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dvCQuaternion.h"
#include "dvCVector3.h"
#include "dvGltfParts.h"

namespace {

using namespace dvGltf;

// What one model may draw at most: far above any real asset, low enough that
// a small file cannot make the loader allocate gigabytes by instancing one
// mesh over and over.
const uint64_t kMaxModelVertices = 16u << 20;
const uint64_t kMaxModelIndices = 64u << 20;

// ---- attributes ----------------------------------------------------------------

// An attribute of the primitive, or false in *present when it has none.
bool GetAttribute(Accessors* accessors, const std::map<std::string, int>& attributes, const std::string& semantic,
                  size_t vertexCount, int minComponents, int maxComponents, bool integer, const std::string& where,
                  View* view, bool* present, std::string* reason) {
  const auto found = attributes.find(semantic);
  *present = found != attributes.end();
  if (!*present) return true;
  const std::string what = where + " " + semantic;
  if (!accessors->Get(found->second, what, view, reason)) return false;
  if (view->Components < minComponents || view->Components > maxComponents)
    return Fail(reason, what + " has the wrong number of components");
  if (integer && !IsIntegerType(view->ComponentType))
    return Fail(reason, what + " is not of an unsigned integer type");
  if (view->Count != vertexCount)
    return Fail(reason, what + " holds " + Num(view->Count) + " elements for " + Num(vertexCount) +
                            " positions");
  return true;
}

bool GetAttribute(Accessors* accessors, const tinygltf::Primitive& primitive, const std::string& semantic,
                  size_t vertexCount, int minComponents, int maxComponents, bool integer, const std::string& where,
                  View* view, bool* present, std::string* reason) {
  return GetAttribute(accessors, primitive.attributes, semantic, vertexCount, minComponents, maxComponents, integer,
                      where, view, present, reason);
}

// A morph target's offsets of one attribute: three numbers per vertex.
bool GetTargetAttribute(Accessors* accessors, const std::map<std::string, int>& target, const std::string& semantic,
                        size_t vertexCount, const std::string& where, View* view, bool* present,
                        std::string* reason) {
  return GetAttribute(accessors, target, semantic, vertexCount, 3, 3, false, where, view, present, reason);
}

// A texture transform as u' = m[0] u + m[1] v + m[2], v' = m[3] u + m[4] v +
// m[5]: offset, then rotation, then scale, as the extension composes them.
bool UvTransform(const tinygltf::ExtensionMap& extensions, float* m) {
  const auto found = extensions.find("KHR_texture_transform");
  if (found == extensions.end()) return false;
  const tinygltf::Value& t = found->second;
  auto number = [&](const char* name, int i, double otherwise) {
    if (!t.Has(name)) return otherwise;
    const tinygltf::Value& v = t.Get(name);
    const tinygltf::Value& item = i < 0 ? v : v.Get(i);
    const double value = item.IsNumber() || item.IsInt() ? item.GetNumberAsDouble() : otherwise;
    return isfinite(value) ? value : otherwise;
  };
  const double rotation = number("rotation", -1, 0);
  const double sx = number("scale", 0, 1), sy = number("scale", 1, 1);
  const double c = cos(rotation), s = sin(rotation);
  m[0] = float(c * sx), m[1] = float(s * sy), m[2] = float(number("offset", 0, 0));
  m[3] = float(-s * sx), m[4] = float(c * sy), m[5] = float(number("offset", 1, 0));
  return true;
}

// ---- transforms --------------------------------------------------------------------

// A node's local transform in the engine's row-vector layout: glTF stores
// column vectors column by column, which is exactly that layout.
bool LocalMatrix(const tinygltf::Node& node, dvCMatrix* local) {
  local->Identity();
  for (double value : node.matrix) if (!isfinite(value)) return false;
  for (double value : node.rotation) if (!isfinite(value)) return false;
  for (double value : node.scale) if (!isfinite(value)) return false;
  for (double value : node.translation) if (!isfinite(value)) return false;
  if (node.matrix.size() == 16) {
    for (int i = 0; i < 16; ++i) local->m[i] = float(node.matrix[size_t(i)]);
    return true;
  }
  dvCVector3 translation, scale;
  dvCQuaternion rotation;
  translation.Set(0, 0, 0);
  scale.Set(1, 1, 1);
  rotation.Identity();
  if (node.translation.size() == 3)
    translation.Set(float(node.translation[0]), float(node.translation[1]), float(node.translation[2]));
  if (node.rotation.size() == 4)
    rotation.Set(float(node.rotation[0]), float(node.rotation[1]), float(node.rotation[2]), float(node.rotation[3]));
  if (node.scale.size() == 3) scale.Set(float(node.scale[0]), float(node.scale[1]), float(node.scale[2]));
  dvComposeMatrix(translation, rotation, scale, local);
  return true;
}

bool IsFinite(const dvCMatrix& m) {
  for (float value : m.m) if (!isfinite(value)) return false;
  return true;
}

// Indices in a list per draw: three for a triangle, two for a line, one for a point.
uint32_t IndicesPer(uint32_t kind) { return kind == dvDrawTriangles ? 3 : kind == dvDrawLines ? 2 : 1; }

struct Transform {
  dvCMatrix M;
  double Cofactors[3][3];  // for normals: the inverse transpose up to scale
  bool Flips;              // negative determinant
};

Transform MakeTransform(const dvCMatrix& m) {
  Transform t;
  t.M = m;
  auto a = [&](int r, int c) { return double(m.At(r, c)); };
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
      t.Cofactors[r][c] = a(r1, c1) * a(r2, c2) - a(r1, c2) * a(r2, c1);
    }
  const double determinant =
      a(0, 0) * t.Cofactors[0][0] + a(0, 1) * t.Cofactors[0][1] + a(0, 2) * t.Cofactors[0][2];
  t.Flips = determinant < 0;
  if (t.Flips)
    for (auto& row : t.Cofactors)
      for (double& value : row) value = -value;
  return t;
}

void Normalise(float* v) {
  const double length = sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
  if (length > 0 && isfinite(length))
    for (int i = 0; i < 3; ++i) v[i] = float(v[i] / length);
}

// Normalise on each of three vectors, two of them at a time where the
// processor has SSE2: the same correctly rounded sums, square roots and
// divisions in double, so the same bits, in about half the time (a large
// model spends much of its loading here).
void NormaliseThree(float* a, float* b, float* c) {
#if defined(__SSE2__)
  const __m128d x = _mm_set_pd(b[0], a[0]), y = _mm_set_pd(b[1], a[1]), z = _mm_set_pd(b[2], a[2]);
  const __m128d length = _mm_sqrt_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(x, x), _mm_mul_pd(y, y)), _mm_mul_pd(z, z)));
  double lengths[2];
  _mm_storeu_pd(lengths, length);
  double xs[2], ys[2], zs[2];
  _mm_storeu_pd(xs, _mm_div_pd(x, length));
  _mm_storeu_pd(ys, _mm_div_pd(y, length));
  _mm_storeu_pd(zs, _mm_div_pd(z, length));
  float* const vectors[2] = {a, b};
  for (int k = 0; k < 2; ++k) {
    if (!(lengths[k] > 0 && isfinite(lengths[k]))) continue;
    vectors[k][0] = float(xs[k]);
    vectors[k][1] = float(ys[k]);
    vectors[k][2] = float(zs[k]);
  }
#else
  Normalise(a);
  Normalise(b);
#endif
  Normalise(c);
}

void TransformVertex(const Transform& t, dvCModelVertex* v) {
  const dvCMatrix& m = t.M;
  float p[3], n[3], tangent[3], binormal[3];
  for (int c = 0; c < 3; ++c) {
    p[c] = float(double(v->Position[0]) * m.At(0, c) + double(v->Position[1]) * m.At(1, c) +
                 double(v->Position[2]) * m.At(2, c) + m.At(3, c));
    n[c] = float(v->Normal[0] * t.Cofactors[0][c] + v->Normal[1] * t.Cofactors[1][c] +
                 v->Normal[2] * t.Cofactors[2][c]);
    tangent[c] = float(double(v->Tangent[0]) * m.At(0, c) + double(v->Tangent[1]) * m.At(1, c) +
                       double(v->Tangent[2]) * m.At(2, c));
    binormal[c] = float(double(v->Binormal[0]) * m.At(0, c) + double(v->Binormal[1]) * m.At(1, c) +
                        double(v->Binormal[2]) * m.At(2, c));
  }
  NormaliseThree(n, tangent, binormal);
  memcpy(v->Position, p, sizeof(p));
  memcpy(v->Normal, n, sizeof(n));
  memcpy(v->Tangent, tangent, sizeof(tangent));
  memcpy(v->Binormal, binormal, sizeof(binormal));
}

// ---- the model ----------------------------------------------------------------------

uint8_t ToByte(float value) {
  if (!(value > 0)) return 0;
  if (value >= 1) return 255;
  return uint8_t(value * 255.0f + 0.5f);
}

// A primitive with its accessors checked, and what it adds to its mesh.
struct PrimitivePlan {
  std::string Where;  // "mesh M primitive P", for the reasons
  int Mode = TINYGLTF_MODE_TRIANGLES;
  View Positions = {}, Normals = {}, Tangents = {}, Uv0 = {}, Uv1 = {}, Colours = {}, Joints0 = {},
       Weights0 = {}, Joints1 = {}, Weights1 = {}, Indices = {};
  bool HasNormals = false, HasTangents = false, HasUv0 = false, HasUv1 = false, HasColours = false,
       HasJoints0 = false, HasWeights0 = false, HasJoints1 = false, HasWeights1 = false, Indexed = false;
  View BaseUv = {};       // the set the base colour texture is read with
  bool HasBaseUv = false, HasUvTransform = false;
  float UvMatrix[6] = {};  // the base colour's texture transform (UvTransform)
  size_t Index = 0;                 // in the glTF mesh's primitives
  uint32_t Kind = dvDrawTriangles;  // what the indices list: triangles, lines or points
  bool Flat = false;      // triangles without normals: every triangle's corners are vertices of their own
  size_t Count = 0;       // vertices of the file
  size_t NumListed = 0;   // indices as listed, or Count without indices
  size_t NumIndices = 0;  // in triangle, line or point lists
  size_t NumOut = 0;      // vertices written: Count, or NumIndices when Flat
  uint32_t Material = 0;
  float Factor[4] = {1, 1, 1, 1};  // the material's base colour
  std::vector<double> DefaultWeights;  // the node's morph weights, or else the mesh's
  // The morph targets the rest pose moves by (a weight not 0): their weights
  // and their position and normal offsets (HasMorphNormals per target).
  std::vector<float> MorphWeights;
  std::vector<View> MorphPositions, MorphNormals;
  std::vector<bool> HasMorphNormals;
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
  std::vector<dvCMatrix> Worlds;
  std::vector<int32_t> MaterialOf;  // glTF material + 1 -> model material, or -1
  std::vector<int32_t> ImageOf;     // glTF image -> model image, or -1
  std::vector<int32_t> BoneOf;      // node -> model bone, or -1
  std::vector<dvCMatrix> BoneRest;  // model bone -> joint world x inverse bind matrix of the skin being drawn
  bool Skinning = false;            // the instance being written is skinned: vertices placed by BoneRest
  float RangeLow[3] = {}, RangeHigh[3] = {};  // the bounds of the range being written
  // With posing: each drawn primitive and its vertices as made before
  // placement (mesh space), per glTF mesh, the first time a node draws it.
  DrawnMeshes* Captured = nullptr;
  std::vector<DrawnPrimitive>* Capturing = nullptr;
  uint64_t TotalVertices = 0, TotalIndices = 0;

  bool Run();
  bool CheckGraph();
  bool CollectNodes(std::vector<int>* drawn);
  bool AddMaterial(int material, uint32_t* index);
  bool AddImage(int texture, int32_t* image);
  bool AddSkin(int skin, std::vector<int32_t>* jointBones);
  bool AddInstance(int node);
  bool PlanPrimitive(const tinygltf::Primitive& primitive, PrimitivePlan* plan, bool* drawn);
  bool CheckIndices(const PrimitivePlan& plan);
  template <typename Index>
  void WriteIndices(const PrimitivePlan& plan, bool flips, Index* out);
  bool ReadVertex(const PrimitivePlan& plan, size_t i, const std::vector<int32_t>* jointBones, dvCModelVertex* v);
  void Morph(const PrimitivePlan& plan, size_t i, dvCModelVertex* v) const;
  bool PlaceVertex(const PrimitivePlan& plan, size_t i, const Transform& transform, dvCModelVertex* v,
                   dvCModelVertex* out);
  bool WriteVertices(const PrimitivePlan& plan, const Transform& transform, const std::vector<int32_t>* jointBones,
                     dvCModelVertex* out);
};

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
    for (auto child = node.children.rbegin(); child != node.children.rend(); ++child)
      stack.push_back(*child);
  }
  return true;
}

std::string DecodePercent(const std::string& uri) {
  std::string out;
  for (size_t i = 0; i < uri.size(); ++i) {
    if (uri[i] == '%' && i + 2 < uri.size() && isxdigit((unsigned char)uri[i + 1]) &&
        isxdigit((unsigned char)uri[i + 2])) {
      out += char(strtol(uri.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += uri[i];
    }
  }
  return out;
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
    if (!dvCleanRelativeName(DecodePercent(gltfImage.uri), &out.Uri))
      return Fail(Reason, "it names the image \"" + gltfImage.uri + "\" outside its folder");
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
    for (size_t c = 0; c < 3 && c < m.emissiveFactor.size(); ++c) out.Emissive[c] = float(m.emissiveFactor[c]);
    auto factor = [](double value, float otherwise) { return isfinite(value) ? float(value) : otherwise; };
    out.Metallic = factor(m.pbrMetallicRoughness.metallicFactor, 1);
    out.Roughness = factor(m.pbrMetallicRoughness.roughnessFactor, 1);
    out.NormalScale = factor(m.normalTexture.scale, 1);
    out.OcclusionStrength = factor(m.occlusionTexture.strength, 1);
    // The first coordinates hold the base colour's set (through its
    // transform), the second TEXCOORD_1: a texture reads the second when it
    // names set 1 and the base colour does not.
    const int sets[dvNumModelSlots] = {
        TexCoordOf(m.pbrMetallicRoughness.baseColorTexture), TexCoordOf(m.normalTexture),
        TexCoordOf(m.pbrMetallicRoughness.metallicRoughnessTexture), TexCoordOf(m.occlusionTexture),
        TexCoordOf(m.emissiveTexture)};
    const bool baseIsSecond = textures[dvSlotBaseColour] >= 0 && sets[dvSlotBaseColour] == 1;
    for (uint32_t s = 1; s < dvNumModelSlots; ++s)
      if (textures[s] >= 0 && sets[s] == 1 && !baseIsSecond) out.SecondUv = uint8_t(out.SecondUv | 1u << s);
    const int texture = textures[dvSlotBaseColour];
    if (texture >= 0 && Model.textures[size_t(texture)].sampler >= 0) {
      const tinygltf::Sampler& sampler = Model.samplers[size_t(Model.textures[size_t(texture)].sampler)];
      out.WrapS = uint32_t(sampler.wrapS);
      out.WrapT = uint32_t(sampler.wrapT);
      out.MinFilter = sampler.minFilter;
      out.MagFilter = sampler.magFilter;
    }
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

bool Reader::Run() {
  if (!CheckGraph()) return false;
  MaterialOf.assign(Model.materials.size() + 1, -1);
  ImageOf.assign(Model.images.size(), -1);
  BoneOf.assign(Model.nodes.size(), -1);
  if (!CollectNodes(&Drawn)) return false;
  for (int node : Drawn)
    if (!AddInstance(node)) return false;
  if (Data->Meshes.empty()) return Fail(Reason, "it has nothing to draw");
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

bool Reader::AddInstance(int nodeIndex) {
  const tinygltf::Node& node = Model.nodes[size_t(nodeIndex)];
  if (size_t(node.mesh) >= Model.meshes.size())
    return Fail(Reason, "node " + std::to_string(nodeIndex) + " names mesh " + std::to_string(node.mesh) +
                            ", which does not exist");
  std::vector<int32_t> jointBones;
  if (node.skin >= 0 && !AddSkin(node.skin, &jointBones)) return false;
  // A skinned mesh's winding follows its first joint's rest matrix.
  Skinning = node.skin >= 0 && !jointBones.empty();
  const Transform transform = MakeTransform(Skinning ? BoneRest[size_t(jointBones[0])] : Worlds[size_t(nodeIndex)]);
  const tinygltf::Mesh& gltfMesh = Model.meshes[size_t(node.mesh)];
  Capturing = nullptr;
  if (Captured && (*Captured)[size_t(node.mesh)].empty()) Capturing = &(*Captured)[size_t(node.mesh)];

  // Every primitive is checked and sized first, so that the mesh's memory is
  // taken once and each vertex and index written straight into it.
  std::vector<PrimitivePlan> plans;
  dvModelMeshData mesh;
  uint32_t numVertices = 0, numIndices = 0;
  for (size_t p = 0; p < gltfMesh.primitives.size(); ++p) {
    PrimitivePlan plan;
    plan.Index = p;
    plan.DefaultWeights = node.weights.empty() ? gltfMesh.weights : node.weights;
    plan.Where = "mesh " + std::to_string(node.mesh) + " primitive " + Num(p);
    bool drawn = false;
    if (!PlanPrimitive(gltfMesh.primitives[p], &plan, &drawn)) return false;
    if (!drawn) continue;
    dvModelRangeData range;
    range.Range.BaseVertex = numVertices;
    range.Range.NumVertices = uint32_t(plan.NumOut);
    range.Range.StartIndex = numIndices;
    range.Range.NumTriangles = uint32_t(plan.NumIndices / IndicesPer(plan.Kind));
    range.Range.Kind = plan.Kind;
    range.Material = plan.Material;
    numVertices += uint32_t(plan.NumOut);
    numIndices += uint32_t(plan.NumIndices);
    mesh.Ranges.push_back(range);
    plans.push_back(std::move(plan));
  }
  if (plans.empty()) return true;

  dvCModelVertex* vertices = nullptr;
  void* indices = nullptr;
  bool narrow = false;
  if (!dvTakeMeshMemory(Sink, &mesh, numVertices, numIndices, &vertices, &indices, &narrow))
    return Fail(Reason, "there is no memory for its " + Num(numVertices) + " vertices");
  const std::vector<int32_t>* bones = node.skin >= 0 ? &jointBones : nullptr;
  for (size_t p = 0; p < plans.size(); ++p) {
    const dvCMeshRange& range = mesh.Ranges[p].Range;
    if (narrow)
      WriteIndices(plans[p], transform.Flips, static_cast<uint16_t*>(indices) + range.StartIndex);
    else
      WriteIndices(plans[p], transform.Flips, static_cast<uint32_t*>(indices) + range.StartIndex);
    if (Capturing) Capturing->push_back({plans[p].Index, plans[p].Kind, {}});
    for (int c = 0; c < 3; ++c) {
      RangeLow[c] = FLT_MAX;
      RangeHigh[c] = -FLT_MAX;
    }
    if (!WriteVertices(plans[p], transform, bones, vertices + range.BaseVertex)) return false;
    for (int c = 0; c < 3; ++c) mesh.Ranges[p].Range.Centre[c] = (RangeLow[c] + RangeHigh[c]) / 2;
  }
  Data->Meshes.push_back(std::move(mesh));
  return true;
}

// The indices of the list a primitive of `listed` indices draws: three per
// triangle, two per line, one per point.
size_t ListIndexCount(int mode, size_t listed) {
  switch (mode) {
    case TINYGLTF_MODE_POINTS: return listed;
    case TINYGLTF_MODE_LINE: return (listed / 2) * 2;
    case TINYGLTF_MODE_LINE_LOOP: return listed >= 2 ? 2 * listed : 0;
    case TINYGLTF_MODE_LINE_STRIP: return listed >= 2 ? 2 * (listed - 1) : 0;
    case TINYGLTF_MODE_TRIANGLES: return (listed / 3) * 3;
    default: return listed >= 3 ? (listed - 2) * 3 : 0;  // strips and fans
  }
}


// The i-th index as the primitive lists it (its own vertex order without indices).
uint32_t Listed(const PrimitivePlan& plan, size_t i) {
  return plan.Indexed ? ReadInteger(plan.Indices, i, 0) : uint32_t(i);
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

// The k-th triangle of a list, strip or fan, in glTF's winding.
void TriangleAt(const PrimitivePlan& plan, size_t k, uint32_t* corner) {
  if (plan.Mode == TINYGLTF_MODE_TRIANGLES) {
    for (int c = 0; c < 3; ++c) corner[c] = Listed(plan, 3 * k + size_t(c));
  } else if (plan.Mode == TINYGLTF_MODE_TRIANGLE_STRIP) {
    const bool odd = k % 2 != 0;
    corner[0] = Listed(plan, k);
    corner[1] = Listed(plan, k + (odd ? 2 : 1));
    corner[2] = Listed(plan, k + (odd ? 1 : 2));
  } else {  // fan
    corner[0] = Listed(plan, 0);
    corner[1] = Listed(plan, k + 1);
    corner[2] = Listed(plan, k + 2);
  }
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
  if (!CheckIndices(p)) return false;
  p.NumIndices = ListIndexCount(p.Mode, p.NumListed);
  if (p.NumIndices == 0) return true;
  p.Flat = p.Kind == dvDrawTriangles && !p.HasNormals;
  p.NumOut = p.Flat ? p.NumIndices : count;
  TotalVertices += p.NumOut;
  TotalIndices += p.NumIndices;
  if (TotalVertices > kMaxModelVertices || TotalIndices > kMaxModelIndices)
    return Fail(Reason, "it draws more than " + Num(kMaxModelVertices) + " vertices or " +
                            Num(kMaxModelIndices) + " indices");

  if (!AddMaterial(primitive.material, &p.Material)) return false;
  for (float& factor : p.Factor) factor = 1;
  p.BaseUv = p.Uv0;
  p.HasBaseUv = p.HasUv0;
  if (primitive.material >= 0) {
    const tinygltf::PbrMetallicRoughness& pbr = Model.materials[size_t(primitive.material)].pbrMetallicRoughness;
    const std::vector<double>& f = pbr.baseColorFactor;
    for (size_t c = 0; c < 4 && c < f.size(); ++c) p.Factor[c] = isfinite(f[c]) ? float(f[c]) : 1.0f;
    // The first texture coordinates carry the set the base colour is read
    // with, through its transform: that is the texture the device draws.
    if (pbr.baseColorTexture.index >= 0) {
      const std::string set = "TEXCOORD_" + std::to_string(TexCoordOf(pbr.baseColorTexture));
      if (!GetAttribute(Set, primitive, set, count, 2, 2, false, where, &p.BaseUv, &p.HasBaseUv, Reason))
        return false;
      p.HasUvTransform = UvTransform(pbr.baseColorTexture.extensions, p.UvMatrix);
    }
  }
  *drawn = true;
  return true;
}

// Triangle lists in the engine's winding: mirroring into the engine's space
// turns every triangle over, unless the node's transform mirrors it back.
template <typename Index>
void Reader::WriteIndices(const PrimitivePlan& plan, bool flips, Index* out) {
  if (plan.Kind != dvDrawTriangles) {  // lines and points have no winding
    const size_t n = plan.NumListed;
    for (size_t k = 0; k < plan.NumIndices; ++k) {
      size_t i = k;  // points and line lists: as listed
      if (plan.Mode == TINYGLTF_MODE_LINE_STRIP) i = k / 2 + k % 2;
      if (plan.Mode == TINYGLTF_MODE_LINE_LOOP) i = (k / 2 + k % 2) % n;
      out[k] = Index(Listed(plan, i));
    }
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

// Reads a vertex's own attributes (no normals or tangents computed yet).
bool Reader::ReadVertex(const PrimitivePlan& p, size_t i, const std::vector<int32_t>* jointBones,
                        dvCModelVertex* v) {
  ReadFloats(p.Positions, i, 3, v->Position);
  for (int c = 0; c < 3; ++c)
    if (!isfinite(v->Position[c]))
      return Fail(Reason, p.Where + " position " + Num(i) + " is not a finite number");
  if (p.HasNormals) ReadFloats(p.Normals, i, 3, v->Normal);
  if (p.HasBaseUv) {
    float uv[2];
    ReadFloats(p.BaseUv, i, 2, uv);
    if (p.HasUvTransform) {
      const float* m = p.UvMatrix;
      v->TexCoord0[0] = m[0] * uv[0] + m[1] * uv[1] + m[2];
      v->TexCoord0[1] = m[3] * uv[0] + m[4] * uv[1] + m[5];
    } else {
      memcpy(v->TexCoord0, uv, sizeof(uv));
    }
  }
  if (p.HasUv1) ReadFloats(p.Uv1, i, 2, v->TexCoord1);
  float rgba[4] = {1, 1, 1, 1};
  if (p.HasColours) ReadFloats(p.Colours, i, p.Colours.Components, rgba);
  v->Colour = uint32_t(ToByte(rgba[3] * p.Factor[3])) << 24 | uint32_t(ToByte(rgba[0] * p.Factor[0])) << 16 |
              uint32_t(ToByte(rgba[1] * p.Factor[1])) << 8 | uint32_t(ToByte(rgba[2] * p.Factor[2]));
  if (!jointBones || !p.HasJoints0 || !p.HasWeights0) return true;
  // Up to eight influences; the four largest stay, renormalised.
  const View joints[2] = {p.Joints0, p.Joints1}, weights[2] = {p.Weights0, p.Weights1};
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
                              ", beyond the 256 a vertex can name");
    v->BlendIndices[c] = uint8_t(bone);
    v->BlendWeights[c] = weight[c];
  }
  return true;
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
// its joints' rest matrices blended by its weights, and writes it out.
bool Reader::PlaceVertex(const PrimitivePlan& p, size_t i, const Transform& transform, dvCModelVertex* v,
                         dvCModelVertex* out) {
  if (Capturing) Capturing->back().Vertices.push_back(*v);  // at rest before morphing: the pose morphs it
  if (!p.Flat) Morph(p, i, v);
  const float weightSum = v->BlendWeights[0] + v->BlendWeights[1] + v->BlendWeights[2] + v->BlendWeights[3];
  if (Skinning && weightSum > 0) {
    dvCMatrix blended;
    memset(blended.m, 0, sizeof(blended.m));
    for (int c = 0; c < 4; ++c) {
      const float weight = v->BlendWeights[c];
      if (weight == 0) continue;
      const dvCMatrix& joint = BoneRest[v->BlendIndices[c]];
      for (int e = 0; e < 16; ++e) blended.m[e] += weight * joint.m[e];
    }
    TransformVertex(MakeTransform(blended), v);
  } else {
    TransformVertex(transform, v);
  }
  for (float value : v->Position)
    if (!isfinite(value)) return Fail(Reason, p.Where + " position " + Num(i) + " is not finite once placed");
  dvGrowBounds(Data, v->Position);
  for (int c = 0; c < 3; ++c) {
    RangeLow[c] = std::min(RangeLow[c], v->Position[c]);
    RangeHigh[c] = std::max(RangeHigh[c], v->Position[c]);
  }
  memcpy(out, v, sizeof(*v));
  return true;
}

bool Reader::WriteVertices(const PrimitivePlan& p, const Transform& transform,
                           const std::vector<int32_t>* jointBones, dvCModelVertex* out) {
  if (p.Kind != dvDrawTriangles) {
    // Lines and points keep the file's normals, if any, and make none.
    for (size_t i = 0; i < p.Count; ++i) {
      dvCModelVertex v = {};
      if (!ReadVertex(p, i, jointBones, &v) || !PlaceVertex(p, i, transform, &v, out + i)) return false;
    }
    return true;
  }
  if (p.HasNormals && p.HasTangents) {
    // Everything is in the file: each vertex is made whole and written once.
    for (size_t i = 0; i < p.Count; ++i) {
      dvCModelVertex v = {};
      if (!ReadVertex(p, i, jointBones, &v)) return false;
      float tangent[4];
      ReadFloats(p.Tangents, i, 4, tangent);
      memcpy(v.Tangent, tangent, sizeof(v.Tangent));
      dvMakeBinormal(&v, tangent[3] < 0 ? -1.0f : 1.0f);
      if (!PlaceVertex(p, i, transform, &v, out + i)) return false;
    }
    return true;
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
      if (!ReadVertex(p, triangles[i], jointBones, &vertices[i])) return false;
      Morph(p, triangles[i], &vertices[i]);
      triangles[i] = uint32_t(i);
    }
    dvComputeNormals(vertices, triangles);
  } else {
    for (size_t i = 0; i < p.Count; ++i)
      if (!ReadVertex(p, i, jointBones, &vertices[i])) return false;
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
    dvComputeTangents(vertices, triangles, p.HasBaseUv, &signs);
  }
  dvComputeBinormals(vertices, signs);
  for (size_t i = 0; i < p.NumOut; ++i)
    if (!PlaceVertex(p, i, transform, &vertices[i], out + i)) return false;
  return true;
}

}  // namespace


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
  if (!Validate(document, &accessors, reason) || !reader.Run() ||
      !ReadClips(document, &accessors, &data->Clips, reason) ||
      (withPose && !ReadPose(document, &accessors, reader.Parents, reader.Drawn, &captured, &data->Pose, reason))) {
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
