// Heap allocations counted at the benchmark program's own imports of the C
// runtime's malloc, calloc and realloc: the engine is linked into the
// program, so its allocations, operator new's included, all pass there
// (checked by Ready). What Wine's Direct3D and the driver allocate inside
// their own libraries is not counted. g_Allocations is the running count.
#pragma once

#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

#include <new>

#include "dvCImportHook.h"

inline volatile LONG g_Allocations = 0;
inline void* (*g_Malloc)(size_t) = nullptr;
inline void* (*g_Calloc)(size_t, size_t) = nullptr;
inline void* (*g_Realloc)(void*, size_t) = nullptr;

inline void* CountingMalloc(size_t size) {
  InterlockedIncrement(&g_Allocations);
  return g_Malloc(size);
}
inline void* CountingCalloc(size_t count, size_t size) {
  InterlockedIncrement(&g_Allocations);
  return g_Calloc(count, size);
}
inline void* CountingRealloc(void* block, size_t size) {
  InterlockedIncrement(&g_Allocations);
  return g_Realloc(block, size);
}

// The three hooks for the program's life; Ready only when all are in place
// and both malloc and operator new are seen through them.
struct AllocationCounter {
  dvCImportHook Malloc{"msvcrt.dll", "malloc", (void*)CountingMalloc};
  dvCImportHook Calloc{"msvcrt.dll", "calloc", (void*)CountingCalloc};
  dvCImportHook Realloc{"msvcrt.dll", "realloc", (void*)CountingRealloc};

  bool Ready() {
    if (!Malloc.Installed() || !Calloc.Installed() || !Realloc.Installed()) {
      fprintf(stderr, "cannot count allocations: malloc, calloc or realloc is not imported from msvcrt.dll\n");
      return false;
    }
    g_Malloc = reinterpret_cast<void* (*)(size_t)>(Malloc.Original);
    g_Calloc = reinterpret_cast<void* (*)(size_t, size_t)>(Calloc.Original);
    g_Realloc = reinterpret_cast<void* (*)(void*, size_t)>(Realloc.Original);
    const LONG before = g_Allocations;
    void* volatile block = malloc(16);
    free(block);
    const LONG afterMalloc = g_Allocations;
    void* volatile object = ::operator new(16);
    ::operator delete(object);
    if (afterMalloc != before + 1 || g_Allocations != afterMalloc + 1) {
      fprintf(stderr, "cannot count allocations: malloc counted %ld times, operator new %ld times\n",
              afterMalloc - before, g_Allocations - afterMalloc);
      return false;
    }
    return true;
  }
};

