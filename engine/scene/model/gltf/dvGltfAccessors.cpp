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

// Dense copies (of sparse accessors) one model may make, over all its
// accessors: far above real assets, low enough that a small file cannot ask
// for gigabytes.
const uint64_t kMaxDenseBytes = 64u << 20;

bool IsSparseIndexType(int type) {
  return type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE || type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ||
         type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
}

}  // namespace

// The zeros every element of an accessor without a buffer view reads (a
// view of stride 0 over them): nothing is made for it, whatever its count.
const uint8_t kZeros[64] = {};

bool IsIntegerType(int type) { return IsSparseIndexType(type); }

// An element's size as glTF lays it out: each column of a matrix of 1- or
// 2-byte components starts on a 4-byte boundary (a MAT2 of bytes is 8 bytes,
// a MAT3 of bytes 12, a MAT3 of shorts 24).
static uint64_t ElementSize(int type, int componentType) {
  const uint64_t components = uint64_t(tinygltf::GetNumComponentsInType(uint32_t(type)));
  const uint64_t size = uint64_t(tinygltf::GetComponentSizeInBytes(uint32_t(componentType)));
  const uint64_t rows = type == TINYGLTF_TYPE_MAT2 ? 2 : type == TINYGLTF_TYPE_MAT3 ? 3 : type == TINYGLTF_TYPE_MAT4 ? 4 : 0;
  if (rows == 0 || size >= 4) return components * size;
  return rows * ((rows * size + 3) / 4 * 4);
}

bool Accessors::GetBufferView(int index, const std::string& what, const uint8_t** data, size_t* length,
                              size_t* stride, std::string* reason) const {
  const tinygltf::Model& model = Doc.Model;
  if (index < 0 || size_t(index) >= model.bufferViews.size())
    return Fail(reason, what + " names buffer view " + std::to_string(index) + ", which does not exist");
  const tinygltf::BufferView& view = model.bufferViews[size_t(index)];
  if (view.buffer < 0 || size_t(view.buffer) >= Doc.Buffers.size())
    return Fail(reason, "buffer view " + Num(size_t(index)) + " names a buffer that does not exist");
  const BufferSpan& buffer = Doc.Buffers[size_t(view.buffer)];
  if (!buffer.Data && view.byteLength > 0)
    return Fail(reason, "buffer view " + Num(size_t(index)) + " names buffer " + Num(size_t(view.buffer)) +
                            ", which has no uri and so no bytes");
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
      accessor.componentType == TINYGLTF_COMPONENT_TYPE_DOUBLE)
    return Fail(reason, name + " has a type this loader cannot read");
  if (accessor.count == 0) return Fail(reason, name + " has no elements");
  // Matrices of 1- and 2-byte components have padded columns: their views
  // are checked at their real size, and no semantic the reader reads has
  // such a type (the validation pass refuses one where it would be read).
  const uint64_t elementSize = ElementSize(accessor.type, accessor.componentType);
  out->Count = accessor.count;
  out->Components = components;
  out->ComponentType = accessor.componentType;
  out->Normalized = accessor.normalized;
  if (!accessor.sparse.isSparse && accessor.bufferView < 0) {
    out->Data = kZeros;
    out->Stride = 0;
    return true;
  }
  if (accessor.sparse.isSparse) {
    if (Dense[size_t(index)].empty() && !MakeDense(index, name, reason)) return false;
    out->Data = Dense[size_t(index)].data();
    out->Stride = size_t(elementSize);
    return true;
  }
  return ViewInBufferView(*this, accessor, name, elementSize, out, reason);
}

bool Accessors::MakeDense(int index, const std::string& name, std::string* reason) {
  const tinygltf::Accessor& accessor = Doc.Model.accessors[size_t(index)];
  const uint64_t elementSize = ElementSize(accessor.type, accessor.componentType);
  const uint64_t bytes = elementSize * accessor.count;
  if (bytes > kMaxDenseBytes - DenseBytes)
    return Fail(reason, name + " would take the sparse accessors read beyond the limit of " +
                            Num(kMaxDenseBytes >> 20) + " MB");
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
    // glTF packs sparse indices and values: a view with a stride there would
    // be read as something other than what the file means.
    for (const int view : {sparse.indices.bufferView, sparse.values.bufferView})
      if (view >= 0 && size_t(view) < Doc.Model.bufferViews.size() && Doc.Model.bufferViews[size_t(view)].byteStride != 0)
        return Fail(reason, "accessors[" + std::to_string(index) + "].sparse." +
                                (view == sparse.indices.bufferView ? "indices" : "values") + " lie in buffer view " +
                                std::to_string(view) + ", which has a byteStride (glTF packs them)");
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
