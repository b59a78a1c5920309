/// \file
/// Linked arrays: the one container behind every manager. Records of one fixed
/// size live in a chain of arrays; the chain only grows (a new array goes to
/// the front), so a record never moves and its address is its handle.
///
/// The container does not know which slots are occupied: each manager passes
/// an in-use test on its record (a non-empty Name for every manager but the
/// sound manager's buffer table). The slot protocols below are written once
/// here and every manager calls them:
///
///     TakeSlot      first free slot, newest array first, or a new array (null
///                   when no memory is left for one)
///     FindByName    first live record with that name (exact comparison)
///     FindArrayOf   the array that holds a record, or null
///     ReleaseSlot   fix the counters after the manager cleared a record
///     VisitLive     every live record, newest array first, slots in order
#pragma once

#include <stdint.h>
#include <string.h>

/// Header of one array of the chain; its slots follow it in the same block.
struct dvSLinkedArray {
  dvSLinkedArray* Prev;   ///< the array added right after this one (nearer the front)
  dvSLinkedArray* Next;   ///< the array added right before this one
  void* Elements;         ///< first slot, directly behind this header
  uint32_t NumElements;   ///< slots in this array
  uint32_t NumUsed;       ///< slots holding a record; lets TakeSlot skip full arrays
  uint32_t UsedExtent;    ///< one past the highest live slot, 0 if none
};

/// The in-use test of every named record: a non-empty name.
struct dvNameInUse {
  /// True when the record's Name is not empty.
  template <class T>
  bool operator()(const T& record) const { return record.Name[0] != 0; }
};

/// \copydoc dvCLinkedArrays.h
class dvCLinkedArrays {
 public:
  dvSLinkedArray* FirstArray;  ///< the newest array, visited first
  uint32_t ElementSize;        ///< bytes per record slot
  uint32_t ElementsPerArray;   ///< slots per array, at least 1
  uint32_t NumArrays;          ///< arrays in the chain

  /// Sets every field to zero (no array is freed).
  void Clear() { memset(this, 0, sizeof(*this)); }
  // Both give false or null after an error line when memory runs out.
  /// Sets the record size and slots per array and allocates the first array;
  /// false after an error line when memory runs out (TakeSlot adds one later).
  bool Init(uint32_t elementSize, uint32_t elementsPerArray);
  /// Puts a new array at the front and returns its first slot, already counted as
  /// taken; null after an error line when memory runs out.
  void* AddArray();
  /// Frees every array without a live record, keeping at least one.
  void FreeEmptyArrays();
  /// Frees the arrays; with live records left in more than one array, nothing is
  /// freed and an error line is written.
  void Destroy();

  /// The array holding the record at that address, below its UsedExtent; null
  /// otherwise.
  dvSLinkedArray* FindArrayOf(const void* record) const;

  /// The slot at index of array, as a T (no check of the index).
  template <class T>
  T* Slot(dvSLinkedArray* array, uint32_t index) const {
    return reinterpret_cast<T*>(static_cast<char*>(array->Elements) +
                                static_cast<size_t>(index) * ElementSize);
  }

  /// A zeroed free slot, from the newest array with room or from a new array;
  /// null after an error line when memory runs out.
  template <class T, class InUse = dvNameInUse>
  T* TakeSlot(InUse inUse = InUse()) {
    for (dvSLinkedArray* array = FirstArray; array; array = array->Next) {
      if (array->NumUsed == array->NumElements) continue;
      for (uint32_t i = 0; i < array->NumElements; ++i) {
        T* slot = Slot<T>(array, i);
        if (inUse(*slot)) continue;
        if (array->UsedExtent < i + 1) array->UsedExtent = i + 1;
        array->NumUsed++;
        memset(static_cast<void*>(slot), 0, ElementSize);
        return slot;
      }
    }
    return static_cast<T*>(AddArray());
  }

  /// The first live record whose Name equals name exactly; null when none (or
  /// name is null).
  template <class T, class InUse = dvNameInUse>
  T* FindByName(const char* name, InUse inUse = InUse()) const {
    if (!name) return nullptr;
    for (dvSLinkedArray* array = FirstArray; array; array = array->Next) {
      for (uint32_t i = 0; i < array->UsedExtent; ++i) {
        T* slot = Slot<T>(array, i);
        if (inUse(*slot) && strcmp(slot->Name, name) == 0) return slot;
      }
    }
    return nullptr;
  }

  /// Gives a slot back: fixes the counters of the array that holds the record.
  /// Call after the record has been cleared so that it fails the in-use test.
  /// Returns false if the record is in none of the arrays.
  template <class T, class InUse = dvNameInUse>
  bool ReleaseSlot(const T* record, InUse inUse = InUse()) {
    dvSLinkedArray* array = FindArrayOf(record);
    if (!array) return false;
    array->NumUsed--;
    array->UsedExtent = 0;
    for (uint32_t i = 0; i < array->NumElements; ++i)
      if (inUse(*Slot<T>(array, i))) array->UsedExtent = i + 1;
    return true;
  }

  /// Calls visit on every live record, newest array first, slots in order.
  /// visit(T&) may destroy the record it is given; the extent is read again
  /// after every step, so every live record is still visited.
  template <class T, class Visit, class InUse = dvNameInUse>
  void VisitLive(Visit visit, InUse inUse = InUse()) {
    for (dvSLinkedArray* array = FirstArray; array;) {
      dvSLinkedArray* next = array->Next;
      for (uint32_t i = 0; i < array->UsedExtent; ++i) {
        T* slot = Slot<T>(array, i);
        if (inUse(*slot)) visit(*slot);
      }
      array = next;
    }
  }
};
