// Allocation and linking of the container's arrays; the slot protocols are
// templates in the header.
#include "dvCLinkedArrays.h"

#include <stdint.h>
#include <stdlib.h>

#include "dvLog.h"

namespace {

// Null, after an error line at the caller's location, when the block cannot
// be had (out of memory, or a size beyond the address space).
dvSLinkedArray* MakeArray(const char* location, uint32_t elementSize,
                          uint32_t elementsPerArray) {
  dvSLinkedArray* array = nullptr;
  if (elementSize == 0 ||
      elementsPerArray <= (SIZE_MAX - sizeof(dvSLinkedArray)) / elementSize) {
    size_t bytes = sizeof(dvSLinkedArray) + (size_t)elementSize * elementsPerArray;
    array = static_cast<dvSLinkedArray*>(calloc(1, bytes));
  }
  if (!array) {
    DV_ERROR(location, "Failed to allocate linked array: %u elements of %u bytes\n",
             elementsPerArray, elementSize);
    return nullptr;
  }
  array->Elements = array + 1;
  array->NumElements = elementsPerArray;
  return array;
}

}  // namespace

// Without its first array the container still works: TakeSlot adds one.
bool dvCLinkedArrays::Init(uint32_t elementSize, uint32_t elementsPerArray) {
  FirstArray = MakeArray("dvCLinkedArrays::Init", elementSize, elementsPerArray);
  ElementSize = elementSize;
  ElementsPerArray = elementsPerArray;
  NumArrays = FirstArray ? 1 : 0;
  return FirstArray != nullptr;
}

void* dvCLinkedArrays::AddArray() {
  dvSLinkedArray* array = MakeArray("dvCLinkedArrays::AddArray", ElementSize, ElementsPerArray);
  if (!array) return nullptr;
  array->Next = FirstArray;
  array->NumUsed = 1;     // its first slot is handed out at once
  array->UsedExtent = 1;
  if (FirstArray) FirstArray->Prev = array;
  FirstArray = array;
  NumArrays++;
  return array->Elements;
}

void dvCLinkedArrays::FreeEmptyArrays() {
  dvSLinkedArray* array = FirstArray;
  while (array && NumArrays > 1) {
    dvSLinkedArray* next = array->Next;
    if (array->UsedExtent == 0) {
      if (array->Prev) array->Prev->Next = array->Next;
      else FirstArray = array->Next;
      if (array->Next) array->Next->Prev = array->Prev;
      free(array);
      NumArrays--;
    }
    array = next;
  }
}

void dvCLinkedArrays::Destroy() {
  FreeEmptyArrays();
  if (NumArrays > 1) {
    DV_ERROR("dvCLinkedArrays::Destroy", "Can't free linked array: NumArrays > 1\n");
    return;
  }
  free(FirstArray);
}

dvSLinkedArray* dvCLinkedArrays::FindArrayOf(const void* record) const {
  const char* address = static_cast<const char*>(record);
  for (dvSLinkedArray* array = FirstArray; array; array = array->Next) {
    const char* first = static_cast<const char*>(array->Elements);
    for (uint32_t i = 0; i < array->UsedExtent; ++i)
      if (address == first + (size_t)i * ElementSize) return array;
  }
  return nullptr;
}
