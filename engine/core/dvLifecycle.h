/// \file
/// The owners' lifecycle in two steps: allocate and clear; shut down, clear
/// again and release. Used by the core for its members and by the application
/// for its plug-ins.
#pragma once

/// Allocates an object with new and clears it (Clear); call Init next.
template <class T>
T* dvNewCleared() {
  T* object = new T;
  object->Clear();
  return object;
}

/// Shuts the object down, clears it, deletes it and nulls the pointer.
/// Accepts a null pointer; leaves the caller's pointer null.
template <class T>
void dvShutdownAndRelease(T*& object) {
  if (!object) return;
  object->Shutdown();
  object->Clear();
  delete object;
  object = nullptr;
}
