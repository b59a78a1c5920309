// Animation manager: named animation data blocks shared by reference count.
// Owned by the core (Init/Shutdown); nothing to do around a device reset.
#include "dvCAnimationManager.h"

#include <stdlib.h>
#include <string.h>

#include "dvLog.h"
#include "dvString.h"

// This also wipes the table's own fields without freeing what they refer to, so on a used manager
// Animations.Destroy has to come first, as in Shutdown.
void dvCAnimationManager::Clear() { memset(this, 0, sizeof(*this)); }

bool dvCAnimationManager::Init(uint32_t elementsPerArray) {
  DV_LOG("dvCAnimationManager::Init", "Initializing dvCAnimationManager\n");
  Clear();
  Animations.Init(sizeof(dvCAnimation), elementsPerArray);
  return true;
}

void dvCAnimationManager::Shutdown() {
  DV_LOG("dvCAnimationManager::Shutdown", "Shutting down dvCAnimationManager\n");
  // ForceDestroy gets a local handle, so pointers kept by other holders are not nulled. The error
  // line comes first because destroying clears the name.
  Animations.VisitLive<dvCAnimation>([this](dvCAnimation& animation) {
    DV_ERROR("dvCAnimationManager::Shutdown",
             "Found not destroyed animation: %s, reference count %d\n", animation.Name,
             (int)animation.ReferenceCount);
    dvCAnimation* handle = &animation;
    ForceDestroy(&handle);
  });
  Animations.Destroy();
  Clear();
}

dvCAnimation* dvCAnimationManager::Create(const char* name, const void* data, size_t size) {
  if (!name || !name[0]) {
    DV_ERROR("dvCAnimationManager::Create", "Failed to create animation, no name specified\n");
    return nullptr;
  }
  // The lookup comes before any copying, so sharing allocates nothing. The existing block is
  // returned even when data or size differ from what it was made with.
  dvCAnimation* animation = Animations.FindByName<dvCAnimation>(name);
  if (animation) {
    animation->ReferenceCount++;
    return animation;
  }
  // The copy is made before a slot is taken, so running out of memory here leaves the table
  // untouched.
  void* block = nullptr;
  if (data && size > 0) {
    block = malloc(size);
    if (block) memcpy(block, data, size);
  }
  // The longest name that fits has 255 characters plus the terminator. block may still be null
  // here, which free accepts.
  if ((data && size > 0 && !block) || strlen(name) >= sizeof(animation->Name)) {
    free(block);
    DV_ERROR("dvCAnimationManager::Create", "Failed to create animation: %s\n", name);
    return nullptr;
  }
  animation = Animations.TakeSlot<dvCAnimation>();
  if (!animation) {  // the container wrote the error line
    free(block);
    return nullptr;
  }
  DV_LOG("dvCAnimationManager::Create", " Creating animation: %s\n", name);
  // Each field of the record is assigned, so nothing from an earlier use of the slot remains. The
  // count of 1 belongs to the caller.
  animation->Data = block;
  CopyString(animation->Name, sizeof(animation->Name), name);
  animation->ReferenceCount = 1;
  return animation;
}

void dvCAnimationManager::Destroy(dvCAnimation** handle) {
  if (!handle) return;
  dvCAnimation* animation = *handle;
  // An empty name marks a free slot. Stopping here also keeps a count of 0 from wrapping round in
  // the decrement below.
  if (!animation || !animation->Name[0] || animation->ReferenceCount == 0) {
    *handle = nullptr;
    return;
  }
  // With three holders the count goes to 2 and just this caller's handle is nulled; data and name
  // stay for the others.
  if (--animation->ReferenceCount > 0) {
    *handle = nullptr;
    return;
  }
  if (!Animations.FindArrayOf(animation)) {
    DV_ERROR("dvCAnimationManager::Destroy", "Failed to destroy animation: %s\n",
             animation->Name);
    CopyString(animation->Name, sizeof(animation->Name), "");
    *handle = nullptr;
    return;
  }
  DV_LOG("dvCAnimationManager::Destroy", " Destroying animation: %s\n", animation->Name);
  if (animation->Data) {
    free(animation->Data);
    animation->Data = nullptr;
  }
  // The name is emptied after the log line that prints it and before the slot goes back, since an
  // empty name is what marks the slot as free.
  CopyString(animation->Name, sizeof(animation->Name), "");
  *handle = nullptr;
  Animations.ReleaseSlot(animation);
}

void dvCAnimationManager::ForceDestroy(dvCAnimation** handle) {
  if (!handle) return;
  dvCAnimation* animation = *handle;
  // Unlike Destroy, this return leaves the caller's handle as it was.
  if (!animation || !animation->Name[0] || animation->ReferenceCount == 0) return;
  // Destroy then takes the count from 1 to 0 in one call, so a record with five holders goes the
  // same way as one with a single holder.
  animation->ReferenceCount = 1;
  Destroy(handle);
}
