/// \file
/// Transform hierarchy node: World = Local x parent's World. A node owns its
/// Children array (exactly NumChildren entries) but not the nodes it points
/// to; the records that embed nodes (cameras, model bones) own those.
/// Pure computation: no Windows headers here.
#pragma once

#include <stdint.h>

#include "dvCMatrix.h"

/// \copydoc dvCNode.h
class dvCNode {
 public:
  dvCNode** Children;    ///< NumChildren entries, heap-allocated; null when none
  dvCNode* Parent;       ///< null for a root; not owned
  dvCMatrix Local;       ///< relative to the parent
  dvCMatrix World;       ///< valid after Update
  uint32_t NumChildren;  ///< entries of Children

  /// Zeroes the node and sets Local and World to the identity (no parent, no children).
  void Init();
  /// Recomputes World from the parent's World, which must be current.
  void Update(bool recursive);
  /// Attaches child at the end (detaching it from any other parent first) and
  /// brings its subtree's World up to date. False for null, this node, a
  /// node that is already a child of this one or one of its ancestors, and
  /// when memory runs out.
  bool AddChild(dvCNode* child);
  /// Detaches child (its World becomes its Local); nothing when it is not a child of this node.
  void RemoveChild(dvCNode* child);
};

#if !defined(_WIN64)
static_assert(sizeof(void*) != 4 || sizeof(dvCNode) == 140, "dvCNode is 140 bytes in the 32-bit build");
#endif
