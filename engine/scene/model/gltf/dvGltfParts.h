// The glTF reader's insides, shared by its files and seen by no one else:
//   dvGltfDocument.cpp  the container, the JSON checks (nesting, types, every
//                       index against what it names, version, required
//                       extensions) and the parsing library;
//   dvGltfAccessors.cpp accessors as views of their bytes, sparse ones and
//                       those without a buffer view made dense;
//   dvGltfValidate.cpp  what the JSON checks cannot see: animations, skins,
//                       morph targets, samplers, cameras, texture sets;
//   dvGltfAnimation.cpp animations as clip blocks (dvAnimationClip.h);
//   dvGltfPose.cpp      the processor's copy for posing (dvModelPoseData);
//   dvGltfReader.cpp    the drawn geometry, and dvReadGltf, which runs them.
// Everything here works on a document the JSON checks have passed, so every
// index the library hands over is known to lie in its array.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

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
};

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

/// Everything the drawn geometry does not check itself: animations, skins,
/// morph targets, samplers, cameras, and the texture sets materials name.
bool Validate(const Document& document, Accessors* accessors, std::string* reason);

/// Every animation of a validated document as a clip block, in file order.
bool ReadClips(const Document& document, Accessors* accessors, std::vector<std::vector<uint8_t>>* clips,
               std::string* reason);

/// The processor's copy of a validated document for posing: parents per
/// node (-1 for roots) and the nodes drawn, in drawing order, as the
/// geometry reader found them; captured holds, per glTF mesh, the
/// primitives the geometry reader draws and their vertices as it made them
/// (taken from it).
struct DrawnPrimitive {
  size_t Index;                          // in the glTF mesh's primitives
  uint32_t Kind;                         // dvEMeshDraw: triangles, lines or points
  std::vector<dvCModelVertex> Vertices;  // mesh space, before placement
};
using DrawnMeshes = std::vector<std::vector<DrawnPrimitive>>;
bool ReadPose(const Document& document, Accessors* accessors, const std::vector<int>& parents,
              const std::vector<int>& drawn, DrawnMeshes* captured, dvModelPoseData* pose, std::string* reason);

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
