// The glTF reader's geometry, shared by the drawn geometry
// (dvGltfReader.cpp) and the pose copy (dvGltfPose.cpp): attributes as
// checked views, node transforms, placing a vertex (positions, normals,
// tangents, binormals), texture transforms, and the topology of glTF's
// seven primitive modes.
#include <math.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dvCQuaternion.h"
#include "dvCVector3.h"
#include "dvGltfParts.h"

namespace dvGltf {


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


uint8_t ToByte(float value) {
  if (!(value > 0)) return 0;
  if (value >= 1) return 255;
  return uint8_t(value * 255.0f + 0.5f);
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

}  // namespace dvGltf
