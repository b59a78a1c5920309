// Triangle tree: built once from a triangle set (Build), then walked by rays
// (CastRay) and boxes (VisitBox). The build works on a scratch block of
// per-triangle boxes and centres that it frees before returning; the walks
// use fixed stacks and touch no heap.
#include "dvCTriangleTree.h"

#include <float.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "dvLog.h"

namespace {

const uint32_t kBins = 16;
const uint32_t kMaxLeaf = 8;
const uint32_t kMedianDepth = 48;  // below it every split is a median split
const double kMaxCoordinate = 1e18;
const double kDegenerate = 1e-6;  // twice the area against the longest edge squared

// What the build knows of one input triangle.
struct Item {
  float Min[3], Max[3];
  float Centre[3];
  uint32_t Primitive;
};

struct Range {
  uint32_t Node, Begin, End, Depth;
};

struct Box {
  float Min[3], Max[3];
  void Empty() {
    for (int a = 0; a < 3; ++a) Min[a] = FLT_MAX, Max[a] = -FLT_MAX;
  }
  void Add(const float* lo, const float* hi) {
    for (int a = 0; a < 3; ++a) {
      if (lo[a] < Min[a]) Min[a] = lo[a];
      if (hi[a] > Max[a]) Max[a] = hi[a];
    }
  }
  void AddPoint(const float* p) { Add(p, p); }
  // Half the surface area; 0 for an empty box.
  double HalfArea() const {
    if (Min[0] > Max[0]) return 0.0;
    const double dx = Max[0] - Min[0], dy = Max[1] - Min[1], dz = Max[2] - Min[2];
    return dx * dy + dy * dz + dz * dx;
  }
};

bool Usable(const dvCVector3& a, const dvCVector3& b, const dvCVector3& c) {
  const float* corners[3] = {&a.x, &b.x, &c.x};
  for (const float* p : corners)
    for (int i = 0; i < 3; ++i)
      if (!(fabs((double)p[i]) <= kMaxCoordinate)) return false;  // NaN fails too
  const double e1[3] = {(double)b.x - a.x, (double)b.y - a.y, (double)b.z - a.z};
  const double e2[3] = {(double)c.x - a.x, (double)c.y - a.y, (double)c.z - a.z};
  const double e3[3] = {(double)c.x - b.x, (double)c.y - b.y, (double)c.z - b.z};
  const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                       e1[0] * e2[1] - e1[1] * e2[0]};
  const double twiceArea = sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  double longest = e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2];
  longest = std::max(longest, e2[0] * e2[0] + e2[1] * e2[1] + e2[2] * e2[2]);
  longest = std::max(longest, e3[0] * e3[0] + e3[1] * e3[1] + e3[2] * e3[2]);
  return twiceArea > kDegenerate * longest;
}

uint32_t BinOf(float centre, float lo, double scale) {
  const double k = ((double)centre - lo) * scale;
  if (!(k > 0.0)) return 0;
  const uint32_t bin = (uint32_t)k;
  return bin < kBins ? bin : kBins - 1;
}

// The best binned split of items[begin, end): true with axis and bin (items
// whose bin is below it go left) when one beats a leaf or the range is too
// big to be one.
bool FindSplit(const Item* items, uint32_t begin, uint32_t end, const Box& bounds,
               const Box& centres, uint32_t* splitAxis, uint32_t* splitBin) {
  const uint32_t count = end - begin;
  double bestCost = DBL_MAX;
  bool found = false;
  for (uint32_t axis = 0; axis < 3; ++axis) {
    const double extent = (double)centres.Max[axis] - centres.Min[axis];
    if (!(extent > 0.0)) continue;
    const double scale = kBins / extent;
    Box binBox[kBins];
    uint32_t binCount[kBins] = {};
    for (uint32_t b = 0; b < kBins; ++b) binBox[b].Empty();
    for (uint32_t i = begin; i < end; ++i) {
      const uint32_t b = BinOf(items[i].Centre[axis], centres.Min[axis], scale);
      binBox[b].Add(items[i].Min, items[i].Max);
      ++binCount[b];
    }
    // Right-hand sweep first, then the left-hand one meets it.
    double rightArea[kBins];
    uint32_t rightCount[kBins];
    Box sweep;
    sweep.Empty();
    uint32_t n = 0;
    for (uint32_t b = kBins - 1; b > 0; --b) {
      if (binCount[b]) sweep.Add(binBox[b].Min, binBox[b].Max);
      n += binCount[b];
      rightArea[b] = sweep.HalfArea();
      rightCount[b] = n;
    }
    sweep.Empty();
    n = 0;
    for (uint32_t b = 1; b < kBins; ++b) {
      if (binCount[b - 1]) sweep.Add(binBox[b - 1].Min, binBox[b - 1].Max);
      n += binCount[b - 1];
      if (n == 0 || rightCount[b] == 0) continue;
      const double cost = sweep.HalfArea() * n + rightArea[b] * rightCount[b];
      if (cost < bestCost) {
        bestCost = cost;
        *splitAxis = axis;
        *splitBin = b;
        found = true;
      }
    }
  }
  if (!found) return false;
  // A split costs one more box test, then its two sides' triangles weighted
  // by the chance of reaching them; a leaf costs its triangles.
  const double area = bounds.HalfArea();
  const double splitCost = area > 0.0 ? 1.0 + bestCost / area : DBL_MAX;
  return count > kMaxLeaf || splitCost < (double)count;
}

}  // namespace

void dvCTriangleTree::Clear() {
  memset(this, 0, sizeof(*this));
  Bounds.Clear();
}

void dvCTriangleTree::Shutdown() {
  free(Nodes);
  free(Corners);
  free(Primitives);
  Clear();
}

bool dvCTriangleTree::Build(const dvCVector3* positions, uint32_t numVertices,
                            const uint32_t* indices, uint32_t numTriangles) {
  Shutdown();
  if (numTriangles > kMaxTriangles) {
    DV_ERROR("dvCTriangleTree::Build", "Failed to build triangle tree: %u triangles, at most %u\n",
             numTriangles, kMaxTriangles);
    return false;
  }
  if (numTriangles && !positions) {
    DV_ERROR("dvCTriangleTree::Build", "Failed to build triangle tree: no positions\n");
    return false;
  }
  if (!indices && (uint64_t)numTriangles * 3 > numVertices) {
    DV_ERROR("dvCTriangleTree::Build",
             "Failed to build triangle tree: %u triangles need %llu vertices, %u given\n",
             numTriangles, (unsigned long long)numTriangles * 3, numVertices);
    return false;
  }
  for (uint64_t i = 0; indices && i < (uint64_t)numTriangles * 3; ++i) {
    if (indices[i] >= numVertices) {
      DV_ERROR("dvCTriangleTree::Build",
               "Failed to build triangle tree: index %u of triangle %u is out of range (%u vertices)\n",
               indices[i], (uint32_t)(i / 3), numVertices);
      return false;
    }
  }

  Item* items = static_cast<Item*>(malloc((size_t)std::max(numTriangles, 1u) * sizeof(Item)));
  if (!items) {
    DV_ERROR("dvCTriangleTree::Build", "Failed to build triangle tree: out of memory\n");
    return false;
  }
  uint32_t kept = 0;
  for (uint32_t t = 0; t < numTriangles; ++t) {
    const dvCVector3& a = positions[indices ? indices[3 * t] : 3 * t];
    const dvCVector3& b = positions[indices ? indices[3 * t + 1] : 3 * t + 1];
    const dvCVector3& c = positions[indices ? indices[3 * t + 2] : 3 * t + 2];
    if (!Usable(a, b, c)) continue;
    Item& item = items[kept++];
    item.Primitive = t;
    const float* corners[3] = {&a.x, &b.x, &c.x};
    for (int axis = 0; axis < 3; ++axis) {
      item.Min[axis] = std::min(std::min(corners[0][axis], corners[1][axis]), corners[2][axis]);
      item.Max[axis] = std::max(std::max(corners[0][axis], corners[1][axis]), corners[2][axis]);
      item.Centre[axis] = 0.5f * item.Min[axis] + 0.5f * item.Max[axis];
    }
  }
  NumLeftOut = numTriangles - kept;
  if (NumLeftOut)
    DV_WARNING("dvCTriangleTree::Build",
               "%u of %u triangles left out: degenerate, not finite or beyond 1e18\n", NumLeftOut,
               numTriangles);
  if (!kept) {
    free(items);
    return true;  // an empty tree: every ray misses
  }

  // A binary tree with leaves of one or more triangles has at most 2n - 1 nodes.
  const size_t maxNodes = 2 * (size_t)kept - 1;
  Nodes = static_cast<Node*>(malloc(maxNodes * sizeof(Node)));
  Corners = static_cast<float*>(malloc((size_t)kept * 9 * sizeof(float)));
  Primitives = static_cast<uint32_t*>(malloc((size_t)kept * sizeof(uint32_t)));
  if (!Nodes || !Corners || !Primitives) {
    free(items);
    Shutdown();
    DV_ERROR("dvCTriangleTree::Build", "Failed to build triangle tree: out of memory\n");
    return false;
  }

  Range stack[kStackDepth];
  uint32_t top = 0;
  stack[top++] = {0, 0, kept, 1};
  NumNodes = 1;
  while (top) {
    const Range range = stack[--top];
    Box bounds, centres;
    bounds.Empty();
    centres.Empty();
    for (uint32_t i = range.Begin; i < range.End; ++i) {
      bounds.Add(items[i].Min, items[i].Max);
      centres.AddPoint(items[i].Centre);
    }
    Node& node = Nodes[range.Node];
    memcpy(node.Min, bounds.Min, sizeof(node.Min));
    memcpy(node.Max, bounds.Max, sizeof(node.Max));
    if (range.Depth > Depth) Depth = range.Depth;

    const uint32_t count = range.End - range.Begin;
    uint32_t middle = range.Begin;
    uint32_t axis = 0, bin = 0;
    if (count > 1 && range.Depth < kMedianDepth &&
        FindSplit(items, range.Begin, range.End, bounds, centres, &axis, &bin)) {
      const double scale = kBins / ((double)centres.Max[axis] - centres.Min[axis]);
      const float lo = centres.Min[axis];
      Item* split = std::partition(items + range.Begin, items + range.End, [&](const Item& item) {
        return BinOf(item.Centre[axis], lo, scale) < bin;
      });
      middle = (uint32_t)(split - items);
    } else if (count > kMaxLeaf) {
      // The median along the widest spread of centres.
      axis = 0;
      for (uint32_t a = 1; a < 3; ++a)
        if (centres.Max[a] - centres.Min[a] > centres.Max[axis] - centres.Min[axis]) axis = a;
      middle = range.Begin + count / 2;
      std::nth_element(items + range.Begin, items + middle, items + range.End,
                       [axis](const Item& x, const Item& y) { return x.Centre[axis] < y.Centre[axis]; });
    }
    if (middle == range.Begin || middle == range.End) {
      node.First = range.Begin;  // a leaf: its triangles keep their place
      node.Count = count;
      continue;
    }
    node.First = NumNodes;
    node.Count = 0;
    NumNodes += 2;
    stack[top++] = {node.First + 1, middle, range.End, range.Depth + 1};
    stack[top++] = {node.First, range.Begin, middle, range.Depth + 1};
  }

  for (uint32_t slot = 0; slot < kept; ++slot) {
    const uint32_t t = items[slot].Primitive;
    Primitives[slot] = t;
    for (int k = 0; k < 3; ++k) {
      const dvCVector3& p = positions[indices ? indices[3 * t + k] : 3 * t + k];
      Corners[9 * slot + 3 * k] = p.x;
      Corners[9 * slot + 3 * k + 1] = p.y;
      Corners[9 * slot + 3 * k + 2] = p.z;
    }
  }
  free(items);
  NumTriangles = kept;
  Bounds.Min.Set(Nodes[0].Min[0], Nodes[0].Min[1], Nodes[0].Min[2]);
  Bounds.Max.Set(Nodes[0].Max[0], Nodes[0].Max[1], Nodes[0].Max[2]);
  return true;
}

void dvCTriangleTree::Corner(uint32_t slot, dvCVector3* a, dvCVector3* b, dvCVector3* c) const {
  const float* p = Corners + 9 * (size_t)slot;
  a->Set(p[0], p[1], p[2]);
  b->Set(p[3], p[4], p[5]);
  c->Set(p[6], p[7], p[8]);
}

bool dvCTriangleTree::CastRay(const dvCVector3& origin, const dvCVector3& direction,
                              float maxDistance, dvCRayHit* hit) const {
  const double length = sqrt((double)direction.x * direction.x +
                             (double)direction.y * direction.y + (double)direction.z * direction.z);
  if (!(length >= 1e-30 && length <= DBL_MAX)) {
    DV_ERROR("dvCTriangleTree::CastRay",
             "Failed to cast ray: its direction (%g, %g, %g) is zero or not finite\n",
             direction.x, direction.y, direction.z);
    return false;
  }
  if (!(fabsf(origin.x) <= FLT_MAX && fabsf(origin.y) <= FLT_MAX && fabsf(origin.z) <= FLT_MAX)) {
    DV_ERROR("dvCTriangleTree::CastRay", "Failed to cast ray: its origin (%g, %g, %g) is not finite\n",
             origin.x, origin.y, origin.z);
    return false;
  }
  if (!(maxDistance >= 0.0f)) {
    DV_ERROR("dvCTriangleTree::CastRay",
             "Failed to cast ray: its length %g is negative or not a number\n", maxDistance);
    return false;
  }
  if (!NumNodes) return false;

  const float o[3] = {origin.x, origin.y, origin.z};
  float d[3] = {(float)(direction.x / length), (float)(direction.y / length),
                (float)(direction.z / length)};
  // A component below 1e-30 moves the ray less than 1e-12 units over the
  // farthest distance a tree holds: it is taken as +0, whose inverse is
  // +infinity. On that axis a box's slab then gives -inf..+inf from inside
  // it and an empty span from outside; from a face plane, 0 x infinity is a
  // NaN, which the comparisons below pass over (the face counts as inside).
  float inv[3];
  for (int a = 0; a < 3; ++a) {
    if (fabsf(d[a]) < 1e-30f) d[a] = 0.0f;
    inv[a] = d[a] == 0.0f ? INFINITY : 1.0f / d[a];
  }

  float best = maxDistance;
  uint32_t bestSlot = UINT32_MAX;
  float bestU = 0.0f, bestV = 0.0f;

  // Where the ray enters a box, or +inf when it misses it or enters beyond best.
  auto enter = [&](const Node& node) {
    float t0 = 0.0f, t1 = best;
    for (int a = 0; a < 3; ++a) {
      float lo = (node.Min[a] - o[a]) * inv[a];
      float hi = (node.Max[a] - o[a]) * inv[a];
      if (lo > hi) std::swap(lo, hi);
      t0 = lo > t0 ? lo : t0;  // a NaN leaves t0 and t1 as they are
      t1 = hi < t1 ? hi : t1;
    }
    return t0 <= t1 ? t0 : INFINITY;
  };

  uint32_t stack[kStackDepth];
  uint32_t top = 0;
  if (enter(Nodes[0]) != INFINITY) stack[top++] = 0;
  while (top) {
    const Node& node = Nodes[stack[--top]];
    if (node.Count) {
      for (uint32_t slot = node.First; slot < node.First + node.Count; ++slot) {
        // Moller and Trumbore's test, both sides.
        const float* p = Corners + 9 * (size_t)slot;
        const float e1[3] = {p[3] - p[0], p[4] - p[1], p[5] - p[2]};
        const float e2[3] = {p[6] - p[0], p[7] - p[1], p[8] - p[2]};
        const float q[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2],
                            d[0] * e2[1] - d[1] * e2[0]};
        const float det = e1[0] * q[0] + e1[1] * q[1] + e1[2] * q[2];
        if (det == 0.0f) continue;  // parallel; a tiny det's infinite 1 / det fails below
        const float f = 1.0f / det;
        const float s[3] = {o[0] - p[0], o[1] - p[1], o[2] - p[2]};
        const float u = f * (s[0] * q[0] + s[1] * q[1] + s[2] * q[2]);
        if (!(u >= 0.0f && u <= 1.0f)) continue;  // written so that a NaN fails too
        const float r[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2],
                            s[0] * e1[1] - s[1] * e1[0]};
        const float v = f * (d[0] * r[0] + d[1] * r[1] + d[2] * r[2]);
        if (!(v >= 0.0f && u + v <= 1.0f)) continue;
        const float t = f * (e2[0] * r[0] + e2[1] * r[1] + e2[2] * r[2]);
        if (!(t >= 0.0f && t <= best)) continue;
        if (t == best && bestSlot != UINT32_MAX && Primitives[slot] > Primitives[bestSlot]) continue;
        best = t;
        bestSlot = slot;
        bestU = u;
        bestV = v;
      }
      continue;
    }
    // Nearer child last on the stack, so that it is walked first.
    const float tLeft = enter(Nodes[node.First]);
    const float tRight = enter(Nodes[node.First + 1]);
    if (tLeft <= tRight) {
      if (tRight != INFINITY) stack[top++] = node.First + 1;
      if (tLeft != INFINITY) stack[top++] = node.First;
    } else {
      if (tLeft != INFINITY) stack[top++] = node.First;
      stack[top++] = node.First + 1;
    }
  }
  if (bestSlot == UINT32_MAX) return false;

  const float* p = Corners + 9 * (size_t)bestSlot;
  const double e1[3] = {(double)p[3] - p[0], (double)p[4] - p[1], (double)p[5] - p[2]};
  const double e2[3] = {(double)p[6] - p[0], (double)p[7] - p[1], (double)p[8] - p[2]};
  double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                 e1[0] * e2[1] - e1[1] * e2[0]};
  const double nl = sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  const double facing = n[0] * d[0] + n[1] * d[1] + n[2] * d[2] > 0.0 ? -1.0 : 1.0;
  hit->Distance = best;
  hit->Point.Set(o[0] + best * d[0], o[1] + best * d[1], o[2] + best * d[2]);
  hit->Normal.Set((float)(facing * n[0] / nl), (float)(facing * n[1] / nl),
                  (float)(facing * n[2] / nl));
  hit->Primitive = Primitives[bestSlot];
  hit->U = bestU;
  hit->V = bestV;
  return true;
}
