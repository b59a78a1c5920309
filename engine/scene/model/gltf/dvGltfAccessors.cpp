// Accessors as views of their bytes. A plain accessor is a view into its
// buffer view, checked to lie inside it. Two kinds are made dense first, in
// memory the accessor set keeps: an accessor without a buffer view (all
// zeros, as glTF defines it) and a sparse accessor (its base values, or
// zeros, with the listed elements replaced), whose indices must rise and lie
// below its count, and whose index and value views must hold them.
#include <math.h>
#include <string.h>

#include <algorithm>

#include "dvGltfParts.h"

namespace dvGltf {

namespace {

// Dense copies one model may make, over all its accessors: far above real
// assets, low enough that a small file cannot ask for gigabytes.
const uint64_t kMaxDenseBytes = 256u << 20;

bool IsSparseIndexType(int type) {
  return type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE || type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ||
         type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
}

}  // namespace

bool IsIntegerType(int type) { return IsSparseIndexType(type); }

bool Accessors::GetBufferView(int index, const std::string& what, const uint8_t** data, size_t* length,
                              size_t* stride, std::string* reason) const {
  const tinygltf::Model& model = Doc.Model;
  if (index < 0 || size_t(index) >= model.bufferViews.size())
    return Fail(reason, what + " names buffer view " + std::to_string(index) + ", which does not exist");
  const tinygltf::BufferView& view = model.bufferViews[size_t(index)];
  if (view.buffer < 0 || size_t(view.buffer) >= Doc.Buffers.size())
    return Fail(reason, "buffer view " + Num(size_t(index)) + " names a buffer that does not exist");
  const BufferSpan& buffer = Doc.Buffers[size_t(view.buffer)];
  if (view.byteOffset > buffer.Size || view.byteLength > buffer.Size - view.byteOffset)
    return Fail(reason, "buffer view " + Num(size_t(index)) + " reaches past the end of its buffer");
  *data = buffer.Data + view.byteOffset;
  *length = view.byteLength;
  *stride = view.byteStride;
  return true;
}

// The view of an accessor's own elements inside a buffer view (no sparse
// substitution), checked to lie inside it.
static bool ViewInBufferView(const Accessors& set, const tinygltf::Accessor& accessor, const std::string& name,
                             uint64_t elementSize, View* out, std::string* reason) {
  const uint8_t* data = nullptr;
  size_t length = 0, stride = 0;
  if (!set.GetBufferView(accessor.bufferView, name, &data, &length, &stride, reason)) return false;
  if (stride == 0) stride = size_t(elementSize);
  if (stride < elementSize) return Fail(reason, name + " has a stride smaller than its elements");
  if (accessor.count > 0) {
    const uint64_t offset = accessor.byteOffset;
    if (offset > length || elementSize > length - offset ||
        uint64_t(accessor.count - 1) > (length - offset - elementSize) / stride)
      return Fail(reason, name + " reaches past the end of its buffer view");
  }
  out->Data = data + accessor.byteOffset;
  out->Stride = stride;
  return true;
}

bool Accessors::Get(int index, const std::string& what, View* out, std::string* reason) {
  const tinygltf::Model& model = Doc.Model;
  if (index < 0 || size_t(index) >= model.accessors.size())
    return Fail(reason, what + " names accessor " + std::to_string(index) + ", which does not exist");
  const tinygltf::Accessor& accessor = model.accessors[size_t(index)];
  const std::string name = "accessor " + std::to_string(index);
  const int components = tinygltf::GetNumComponentsInType(uint32_t(accessor.type));
  const int componentSize = tinygltf::GetComponentSizeInBytes(uint32_t(accessor.componentType));
  if (components <= 0 || components > 16 || componentSize <= 0 ||
      accessor.componentType == TINYGLTF_COMPONENT_TYPE_DOUBLE ||
      (components > 4 && accessor.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT))  // padded matrix columns
    return Fail(reason, name + " has a type this loader cannot read");
  if (accessor.count == 0) return Fail(reason, name + " has no elements");
  const uint64_t elementSize = uint64_t(components) * uint64_t(componentSize);
  out->Count = accessor.count;
  out->Components = components;
  out->ComponentType = accessor.componentType;
  out->Normalized = accessor.normalized;
  if (accessor.sparse.isSparse || accessor.bufferView < 0) {
    if (Dense[size_t(index)].empty() && !MakeDense(index, name, reason)) return false;
    out->Data = Dense[size_t(index)].data();
    out->Stride = size_t(elementSize);
    return true;
  }
  return ViewInBufferView(*this, accessor, name, elementSize, out, reason);
}

bool Accessors::MakeDense(int index, const std::string& name, std::string* reason) {
  const tinygltf::Accessor& accessor = Doc.Model.accessors[size_t(index)];
  const uint64_t elementSize = uint64_t(tinygltf::GetNumComponentsInType(uint32_t(accessor.type))) *
                               uint64_t(tinygltf::GetComponentSizeInBytes(uint32_t(accessor.componentType)));
  const uint64_t bytes = elementSize * accessor.count;
  if (bytes > kMaxDenseBytes - DenseBytes)
    return Fail(reason, name + " would take more than " + Num(kMaxDenseBytes >> 20) + " MB to read");
  std::vector<uint8_t> dense(size_t(bytes), 0);
  if (accessor.bufferView >= 0) {
    View base = {};
    if (!ViewInBufferView(*this, accessor, name, elementSize, &base, reason)) return false;
    for (size_t e = 0; e < accessor.count; ++e)
      memcpy(dense.data() + e * elementSize, base.Data + e * base.Stride, size_t(elementSize));
  }
  if (accessor.sparse.isSparse) {
    const auto& sparse = accessor.sparse;
    const std::string where = name + " sparse";
    if (sparse.count <= 0 || size_t(sparse.count) > accessor.count)
      return Fail(reason, where + " count " + std::to_string(sparse.count) + " is not between 1 and " +
                              Num(accessor.count));
    if (!IsSparseIndexType(sparse.indices.componentType))
      return Fail(reason, where + " indices are not unsigned integers");
    tinygltf::Accessor part;  // the indices and the values as accessors of their own
    part.bufferView = sparse.indices.bufferView;
    part.byteOffset = size_t(sparse.indices.byteOffset);
    part.count = size_t(sparse.count);
    part.componentType = sparse.indices.componentType;
    const uint64_t indexSize = uint64_t(tinygltf::GetComponentSizeInBytes(uint32_t(part.componentType)));
    View indices = {}, values = {};
    if (!ViewInBufferView(*this, part, where + " indices", indexSize, &indices, reason)) return false;
    part.bufferView = sparse.values.bufferView;
    part.byteOffset = size_t(sparse.values.byteOffset);
    if (!ViewInBufferView(*this, part, where + " values", elementSize, &values, reason)) return false;
    indices.Count = size_t(sparse.count);
    indices.Components = 1;
    indices.ComponentType = sparse.indices.componentType;
    uint64_t previous = 0;
    for (size_t k = 0; k < size_t(sparse.count); ++k) {
      const uint32_t at = ReadInteger(indices, k, 0);
      if (at >= accessor.count || (k > 0 && at <= previous))
        return Fail(reason, where + " index " + Num(k) + " is " + Num(at) +
                                (at >= accessor.count ? ", beyond its elements" : ", not above the one before"));
      previous = at;
      memcpy(dense.data() + at * elementSize, values.Data + k * size_t(elementSize), size_t(elementSize));
    }
  }
  DenseBytes += bytes;
  Dense[size_t(index)].swap(dense);
  return true;
}

void StrongestInfluences(const View* joints, const View* weights, int sets, size_t vertex, uint32_t* joint,
                         float* weight) {
  uint32_t all[8] = {};
  float strength[8] = {};
  for (int s = 0; s < sets; ++s)
    for (int c = 0; c < 4; ++c) {
      all[4 * s + c] = ReadInteger(joints[s], vertex, c);
      const float w = ReadComponent(weights[s], vertex, c);
      strength[4 * s + c] = isfinite(w) && w > 0 ? w : 0.0f;
    }
  int order[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  std::stable_sort(order, order + 4 * sets, [&](int a, int b) { return strength[a] > strength[b]; });
  float sum = 0;
  for (int c = 0; c < 4; ++c) sum += strength[order[c]];
  for (int c = 0; c < 4; ++c) {
    joint[c] = all[order[c]];
    weight[c] = sum > 0 ? strength[order[c]] / sum : 0.0f;
  }
}


}  // namespace dvGltf
