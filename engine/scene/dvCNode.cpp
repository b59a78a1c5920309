/*
 * Carries World matrices down a tree of nodes: Update computes one node from its parent, then
 * recurses into the children, and AddChild and RemoveChild both end with it for the moved subtree.
 * A change to Local alone reaches World only at the next Update.
 */
#include "dvCNode.h"

#include <stdlib.h>
#include <string.h>

void dvCNode::Init() {
  memset(this, 0, sizeof(*this));
  Local.Identity();
  World.Identity();
}

void dvCNode::Update(bool recursive) {
  if (Parent)
    World.Multiply(Local, Parent->World);
  else
    World.Copy(Local);
  if (!recursive) return;
  for (uint32_t i = 0; i < NumChildren; ++i) Children[i]->Update(true);
}

bool dvCNode::AddChild(dvCNode* child) {
  if (!child || child == this || child->Parent == this) return false;
  // A node that is an ancestor of this one would close a loop.
  for (dvCNode* up = Parent; up; up = up->Parent)
    if (up == child) return false;
  // Allocated before the child leaves its old parent, so running out of memory here leaves both
  // parents as they were.
  dvCNode** grown = static_cast<dvCNode**>(malloc((NumChildren + 1) * sizeof(dvCNode*)));
  if (!grown) return false;
  if (child->Parent) child->Parent->RemoveChild(child);
  if (NumChildren) memcpy(grown, Children, NumChildren * sizeof(dvCNode*));
  grown[NumChildren] = child;
  free(Children);
  Children = grown;
  NumChildren++;
  child->Parent = this;
  child->Update(true);
  return true;
}

void dvCNode::RemoveChild(dvCNode* child) {
  if (!child || child->Parent != this) return;
  NumChildren--;
  if (NumChildren == 0) {
    free(Children);
    Children = nullptr;
  } else {
    // Out of memory: close the gap in the old, one-longer array instead.
    dvCNode** kept = static_cast<dvCNode**>(calloc(NumChildren, sizeof(dvCNode*)));
    dvCNode** target = kept ? kept : Children;
    // NumChildren is already one less, hence <=. Since to never passes from, the copy also works
    // in place: A, B, C without B becomes A, C.
    for (uint32_t from = 0, to = 0; from <= NumChildren; ++from)
      if (Children[from] != child && to < NumChildren) target[to++] = Children[from];
    if (kept) {
      free(Children);
      Children = kept;
    }
  }
  child->Parent = nullptr;
  child->Update(true);
}
