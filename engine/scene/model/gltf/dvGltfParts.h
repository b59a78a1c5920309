// The glTF reader's insides, shared by its files and seen by no one else:
//   dvGltfDocument.cpp  the container and the parsing library;
//   dvGltfJsonChecks.cpp the JSON checks (nesting, types, every index
//                       against what it names, version, required
//                       extensions), before the library sees the document;
//   dvGltfGeometry.cpp  attributes, node transforms, placing vertices and
//                       the primitive modes' topology, for both readers;
//   dvGltfAccessors.cpp accessors as views of their bytes, sparse ones and
//                       those without a buffer view made dense;
//   dvGltfValidate.cpp  what the JSON checks cannot see: animations, skins,
//                       morph targets, samplers, cameras, texture sets;
//   dvGltfAnimation.cpp animations as clip blocks (dvAnimationClip.h);
//   dvGltfPose.cpp      the processor's copy for posing (dvModelPoseData);
//   dvGltfReader.cpp    the drawn geometry, and dvReadGltf, which runs them
//                       (validate, then make).
// Everything here works on a document the JSON checks have passed, so every
// index the library hands over is known to lie in its array.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "dvCMatrix.h"
#include "dvGltfReader.h"

#define TINYGLTF_NOEXCEPTION
#define JSON_NOEXCEPTION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#define TINYGLTF_NO_FS
#include <tiny_gltf.h>

namespace dvGltf {

/// JSON values nested deeper than this are refused before anything recurses
/// into them (the parsing library converts values recursively).
const int kMaxJsonDepth = 64;

/// A buffer's bytes: the library's copy, or, for the buffer a binary file
/// carries, its chunk where it lies.
struct BufferSpan {
  const uint8_t* Data;
  size_t Size;
};

/// A parsed document whose indices were all checked, with its buffers.
struct Document {
  tinygltf::Model Model;
  std::vector<BufferSpan> Buffers;
  std::vector<std::vector<uint8_t>> Owned;  // per buffer: the bytes read for it (none for the BIN chunk)
};

/// A name from the file as a message or a record shows it (dvEscapedName).
inline std::string Escaped(const std::string& name, size_t limit = SIZE_MAX) { return dvEscapedName(name, limit); }
/// A name from the file, quoted for a reason: Escaped, a long one cut.
std::string Quoted(const std::string& name);
/// A URI reference's path decoded once, as URIs are: %XX its byte, "+" a
/// plus; false for a "%" without two hexadecimal digits. The same for
/// buffers and images.
bool DecodeUriPath(const std::string& uri, std::string* out);
/// The file a buffer's or image's uri (not a data: URI) names: decoded once
/// (DecodeUriPath) and made a clean name in the model's folder
/// (dvCleanRelativeName); false with a reason naming `what` ("buffers[2]",
/// "images[0]") when the uri is empty, has a broken escape, holds a NUL or
/// names a file outside the folder. The same rules for buffers and images,
/// used or not.
bool FileNameOfUri(const std::string& uri, const std::string& what, std::string* clean, std::string* reason);

/// Reads the bytes of a .gltf or .glb into *document; false with *reason.
bool ParseDocument(const uint8_t* bytes, size_t size, dvFetchModelFile fetch, void* context,
                   Document* document, std::string* reason);

/// An accessor's elements: Count elements of Components components each,
/// Stride bytes apart from Data.
struct View {
  const uint8_t* Data;
  size_t Stride;
  size_t Count;
  int Components;
  int ComponentType;
  bool Normalized;
};

/// Every accessor of a document as a checked view. Sparse accessors, and
/// accessors without a buffer view (all zeros), are made dense on first use
/// and kept until the set goes.
class Accessors {
 public:
  explicit Accessors(const Document& document) : Doc(document), Dense(document.Model.accessors.size()) {}
  /// Accessor `index` as a view; false with *reason (naming `what`) when it
  /// reaches outside its buffer view, has a type the reader cannot read, or
  /// is a sparse accessor whose indices or values are not valid.
  bool Get(int index, const std::string& what, View* out, std::string* reason);
  /// A buffer view's bytes, checked to lie inside their buffer.
  bool GetBufferView(int index, const std::string& what, const uint8_t** data, size_t* length,
                     size_t* stride, std::string* reason) const;

 private:
  bool MakeDense(int index, const std::string& name, std::string* reason);
  const Document& Doc;
  std::vector<std::vector<uint8_t>> Dense;  // per accessor: its dense bytes, when made
  uint64_t DenseBytes = 0;
};

bool IsIntegerType(int componentType);
// The readers call these once per vertex and index: defined here, so that
// they compile into the loops that call them.
/// Component c of element e as a float (normalised where the accessor says).
inline float ReadComponent(const View& view, size_t element, int component) {
  const uint8_t* p = view.Data + element * view.Stride;
  switch (view.ComponentType) {
    case TINYGLTF_COMPONENT_TYPE_FLOAT: {
      float value;
      memcpy(&value, p + 4 * component, 4);
      return value;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: {
      const float value = p[component];
      return view.Normalized ? value / 255.0f : value;
    }
    case TINYGLTF_COMPONENT_TYPE_BYTE: {
      const float value = float(int8_t(p[component]));
      return view.Normalized ? std::max(value / 127.0f, -1.0f) : value;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
      uint16_t raw;
      memcpy(&raw, p + 2 * component, 2);
      return view.Normalized ? raw / 65535.0f : float(raw);
    }
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
      int16_t raw;
      memcpy(&raw, p + 2 * component, 2);
      return view.Normalized ? std::max(raw / 32767.0f, -1.0f) : float(raw);
    }
    default: {
      uint32_t raw;
      memcpy(&raw, p + 4 * component, 4);
      return view.Normalized ? float(raw / 4294967295.0) : float(raw);
    }
  }
}

inline uint32_t ReadInteger(const View& view, size_t element, int component) {
  const uint8_t* p = view.Data + element * view.Stride;
  switch (view.ComponentType) {
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return p[component];
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
      uint16_t raw;
      memcpy(&raw, p + 2 * component, 2);
      return raw;
    }
    default: {
      uint32_t raw;
      memcpy(&raw, p + 4 * component, 4);
      return raw;
    }
  }
}

/// Components 0..n-1 of an element as floats.
inline void ReadFloats(const View& view, size_t element, int n, float* out) {
  if (view.ComponentType == TINYGLTF_COMPONENT_TYPE_FLOAT) {
    memcpy(out, view.Data + element * view.Stride, sizeof(float) * size_t(n));
    return;
  }
  for (int c = 0; c < n; ++c) out[c] = ReadComponent(view, element, c);
}

/// The four strongest of a vertex's skin influences over sets (1 or 2) pairs
/// of JOINTS_n and WEIGHTS_n views, strongest first (equal weights in slot
/// order), scaled to sum 1 (all 0 when they sum to 0); weights that are not
/// finite or are negative count as 0.
void StrongestInfluences(const View* joints, const View* weights, int sets, size_t vertex, uint32_t* joint,
                         float* weight);

// ---- geometry (dvGltfGeometry.cpp), for the drawn geometry and the pose -----

/// An attribute of the primitive, or false in *present when it has none;
/// false with *reason when its accessor is not valid or does not match
/// (components within minComponents..maxComponents, an unsigned integer
/// type where integer, vertexCount elements).
bool GetAttribute(Accessors* accessors, const std::map<std::string, int>& attributes, const std::string& semantic,
                  size_t vertexCount, int minComponents, int maxComponents, bool integer, const std::string& where,
                  View* view, bool* present, std::string* reason);
/// The same for a primitive's own attributes.
bool GetAttribute(Accessors* accessors, const tinygltf::Primitive& primitive, const std::string& semantic,
                  size_t vertexCount, int minComponents, int maxComponents, bool integer, const std::string& where,
                  View* view, bool* present, std::string* reason);
/// A morph target's offsets of one attribute: three numbers per vertex.
bool GetTargetAttribute(Accessors* accessors, const std::map<std::string, int>& target, const std::string& semantic,
                        size_t vertexCount, const std::string& where, View* view, bool* present,
                        std::string* reason);
/// A KHR_texture_transform as u' = m[0] u + m[1] v + m[2], v' = m[3] u + m[4] v + m[5]; false without one.
bool UvTransform(const tinygltf::ExtensionMap& extensions, float* m);
/// A node's local transform in the engine's row-vector layout; false when it is not finite.
bool LocalMatrix(const tinygltf::Node& node, dvCMatrix* local);
/// Every element finite.
bool IsFinite(const dvCMatrix& m);
/// Indices per element of a dvEMeshDraw: three, two or one.
uint32_t IndicesPer(uint32_t kind);

/// A placement of vertices: the matrix, the cofactors that turn normals, and
/// whether it mirrors.
struct Transform {
  dvCMatrix M;
  double Cofactors[3][3];  // for normals: the inverse transpose up to scale
  bool Flips;              // negative determinant
};

/// The placement of m.
Transform MakeTransform(const dvCMatrix& m);
/// Makes v unit length (in double), when it has a finite length above 0.
void Normalise(float* v);
/// Normalise on each of three vectors (the same bits, faster).
void NormaliseThree(float* a, float* b, float* c);
/// Places a vertex: position, normal, tangent and binormal (the three made unit).
void TransformVertex(const Transform& t, dvCModelVertex* v);
/// A colour channel in 0..1 as a byte.
uint8_t ToByte(float value);

// ---- topology: glTF's seven primitive modes as lists ---------------------

/// The indices of the list a primitive of `listed` indices draws: three per
/// triangle, two per line, one per point.
size_t ListIndexCount(int mode, size_t listed);

/// The k-th triangle of a list, strip or fan, in glTF's winding, each corner
/// the listed index listed(i) gives: a list (3k, 3k+1, 3k+2), a strip (k,
/// k+1+k%2, k+2-k%2), a fan (0, k+1, k+2).
template <typename Listed>
void TriangleCorners(int mode, size_t k, Listed listed, uint32_t* corner) {
  if (mode == TINYGLTF_MODE_TRIANGLES) {
    for (int c = 0; c < 3; ++c) corner[c] = listed(3 * k + size_t(c));
  } else if (mode == TINYGLTF_MODE_TRIANGLE_STRIP) {
    const bool odd = k % 2 != 0;
    corner[0] = listed(k);
    corner[1] = listed(k + (odd ? 2 : 1));
    corner[2] = listed(k + (odd ? 1 : 2));
  } else {  // fan
    corner[0] = listed(0);
    corner[1] = listed(k + 1);
    corner[2] = listed(k + 2);
  }
}

/// The listed position of element k of the point or line list a primitive
/// of n listed indices draws: as listed for points and lines, each pair of
/// neighbours for a strip, and back to the first for a loop.
inline size_t ListedForElement(int mode, size_t k, size_t n) {
  if (mode == TINYGLTF_MODE_LINE_STRIP) return k / 2 + k % 2;
  if (mode == TINYGLTF_MODE_LINE_LOOP) return (k / 2 + k % 2) % n;
  return k;
}

/// Everything the drawn geometry does not check itself: animations, skins,
/// morph targets, samplers, cameras, and the texture sets materials name.
bool Validate(const Document& document, Accessors* accessors, std::string* reason);

/// Every animation of a validated document as a clip block, in file order.
bool ReadClips(const Document& document, Accessors* accessors, std::vector<std::vector<uint8_t>>* clips,
               std::string* reason);

/// The processor's copy of a validated document for posing, read before
/// the drawn geometry is written: parents per node (-1 for roots) and the
/// nodes drawn, in drawing order, as the geometry reader planned them;
/// captured holds, per glTF mesh, the primitives the geometry reader draws
/// (its plan), and once it has written them their vertices as it made them,
/// which TakePoseVertices moves into the copy.
struct DrawnPrimitive {
  size_t Index;                          // in the glTF mesh's primitives
  uint32_t Kind;                         // dvEMeshDraw: triangles, lines or points
  std::vector<dvCModelVertex> Vertices;  // mesh space, before placement (once written)
};
using DrawnMeshes = std::vector<std::vector<DrawnPrimitive>>;
bool ReadPose(const Document& document, Accessors* accessors, const std::vector<int>& parents,
              const std::vector<int>& drawn, const DrawnMeshes& captured, dvModelPoseData* pose,
              std::string* reason);
/// Moves the vertices the geometry reader wrote into the pose copy's primitives.
bool TakePoseVertices(DrawnMeshes* captured, dvModelPoseData* pose, std::string* reason);

/// The TEXCOORD_n set a texture is read with: its own texCoord, or the one
/// its texture transform names instead.
template <typename Info>
int TexCoordOf(const Info& info) {
  const auto transform = info.extensions.find("KHR_texture_transform");
  if (transform != info.extensions.end() && transform->second.Has("texCoord"))
    return transform->second.Get("texCoord").GetNumberAsInt();
  return info.texCoord;
}

/// The number as text, for reasons.
inline std::string Num(uint64_t value) { return std::to_string(value); }
inline bool Fail(std::string* reason, const std::string& text) {
  *reason = text;
  return false;
}

}  // namespace dvGltf
