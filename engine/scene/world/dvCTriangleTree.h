/// \file
/// A bounding-volume tree over a set of triangles, built once (at load) and
/// then walked by ray queries and by box queries (the walking body's).
///
/// The choice: a binary tree of axis-aligned boxes, split top-down by the
/// surface-area heuristic over 16 bins of triangle centres on each axis, with
/// at most 8 triangles in a leaf. A split the bins cannot find (all centres in
/// one bin), and every split below depth 48, is made at the median instead, so
/// the tree is at most about 75 levels deep whatever the input, and both the
/// build and the walks use fixed stacks: no recursion, no heap use after Build.
/// Each leaf's triangles sit together in leaf order with their three corners,
/// and the index each had in the input (its primitive number).
///
/// What Build leaves out, with one warning line giving the count: degenerate
/// triangles (twice the area at most 1e-6 times the longest edge squared,
/// collinear or repeated corners included), and triangles with a corner that
/// is not finite or lies beyond 1e18 units from the origin. Build refuses
/// (error line, false) an index that names no vertex, more than 16,777,216
/// triangles, and running out of memory; the tree is then empty.
/// Pure computation: no Windows headers here.
#pragma once

#include <stdint.h>

#include "dvCBounds.h"
#include "dvCVector3.h"

/// The nearest hit of a ray.
struct dvCRayHit {
  float Distance;      ///< from the origin along the normalised direction, world units
  dvCVector3 Point;    ///< origin + Distance x direction
  dvCVector3 Normal;   ///< the triangle's unit normal, turned to face the ray's origin
  uint32_t Primitive;  ///< the triangle's index in the input of Build
  float U;             ///< barycentric weight of the second corner at Point
  float V;             ///< barycentric weight of the third corner at Point
};

/// \copydoc dvCTriangleTree.h
class dvCTriangleTree {
 public:
  /// One box of the tree: a leaf when Count is not 0.
  struct Node {
    float Min[3];    ///< smallest corner
    uint32_t First;  ///< leaf: first triangle slot; inner node: index of the left child (the right follows it)
    float Max[3];    ///< largest corner
    uint32_t Count;  ///< leaf: number of triangles; inner node: 0
  };

  /// Most triangles Build takes.
  static const uint32_t kMaxTriangles = 16u * 1024u * 1024u;
  /// Deepest a walk's stack goes (the tree is never deeper).
  static const uint32_t kStackDepth = 128;

  Node* Nodes;            ///< owned; Nodes[0] is the root; null while empty
  float* Corners;         ///< owned; 9 floats per slot (three corners), in leaf order
  uint32_t* Primitives;   ///< owned; each slot's index in the input
  uint32_t NumNodes;      ///< entries of Nodes
  uint32_t NumTriangles;  ///< slots in the tree
  uint32_t NumLeftOut;    ///< input triangles Build left out (see above)
  uint32_t Depth;         ///< levels of the tree (1 for a lone leaf)
  dvCBounds Bounds;       ///< box round every triangle kept; empty while the tree is

  /// Sets every field to zero and makes Bounds empty.
  void Clear();
  /// Frees the tree's blocks and clears it.
  void Shutdown();
  /// Builds the tree over numTriangles triangles whose corners are
  /// positions[indices[3 i]], positions[indices[3 i + 1]], positions[indices[3 i + 2]];
  /// with null indices, triangle i is positions 3 i, 3 i + 1, 3 i + 2. Replaces
  /// a tree built before. False after an error line (see above); the tree is then empty.
  bool Build(const dvCVector3* positions, uint32_t numVertices, const uint32_t* indices,
             uint32_t numTriangles);

  /// The nearest triangle along the ray from origin in direction (any
  /// length; it is normalised) at a distance from 0 to maxDistance, both
  /// sides of a triangle counted. True with *hit filled in; false on a miss.
  /// A direction that is zero, not finite or shorter than 1e-30, an origin
  /// that is not finite, or a maxDistance that is negative or NaN, is refused
  /// with an error line and false.
  bool CastRay(const dvCVector3& origin, const dvCVector3& direction, float maxDistance,
               dvCRayHit* hit) const;
  /// The three corners of the triangle in a slot (below NumTriangles).
  void Corner(uint32_t slot, dvCVector3* a, dvCVector3* b, dvCVector3* c) const;

  /// Calls visit(slot) for every triangle slot whose leaf's box overlaps the
  /// box (a superset of the triangles that touch it); allocation-free.
  template <class Visit>
  void VisitBox(const dvCBounds& box, Visit&& visit) const {
    if (!NumNodes) return;
    uint32_t stack[kStackDepth];
    uint32_t top = 0;
    stack[top++] = 0;
    while (top) {
      const Node& node = Nodes[stack[--top]];
      if (node.Min[0] > box.Max.x || node.Max[0] < box.Min.x || node.Min[1] > box.Max.y ||
          node.Max[1] < box.Min.y || node.Min[2] > box.Max.z || node.Max[2] < box.Min.z)
        continue;
      if (node.Count) {
        for (uint32_t i = 0; i < node.Count; ++i) visit(node.First + i);
      } else {
        stack[top++] = node.First;
        stack[top++] = node.First + 1;
      }
    }
  }
};
