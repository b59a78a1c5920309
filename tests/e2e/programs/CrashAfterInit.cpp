// A program on the engine library that crashes on purpose, in the way its
// one argument names: it installs the crash trace as the real program does,
// starts an idle thread (as the real program's sound and device threads keep
// its process alive), initialises the core and then
//   null   (or no argument) writes through a null pointer;
//   stack  overflows the main thread's stack by runaway recursion;
//   heap   corrupts the C runtime's heap and leaves it unusable, then asks it
//          for memory (and writes through a null pointer should that not fault);
//   return returns from WinMain as a program that ends normally, its idle
//          thread still waiting.
// The crash end-to-end test expects one line in dvError.txt and a non-zero
// exit code for each crash, and neither for the normal end.
#include <windows.h>

#include <malloc.h>
#include <stdlib.h>
#include <string.h>

#include "dvCCore.h"
#include "dvCrashTrace.h"
#include "dvLog.h"

namespace {

// Volatile: the compiler can prove neither the end of the recursion nor the null.
volatile unsigned g_RecursionEnd = 0xFFFFFFFFu;

void WriteThroughNull() {
  volatile int* volatile target = nullptr;
  *target = 1;
}

// The frame's bytes are used after the call, so it is no tail call and the
// compiler cannot turn it into a loop.
__attribute__((noinline)) unsigned Recurse(unsigned depth) {
  volatile char frame[512];
  frame[depth % sizeof(frame)] = char(depth);
  if (depth == g_RecursionEnd) return 0;
  return Recurse(depth + 1) + unsigned(frame[(depth * 7) % sizeof(frame)]);
}

// The C runtime's heap left unusable: a block overrun runs over its freed
// neighbour's header and free-list links, and then the heap itself is
// destroyed under the runtime (where it has one of its own), so that the next
// request faults inside the heap, as a write through a stray pointer into
// its bookkeeping would make it. Whoever needs malloc after that (fopen's
// buffer, for one) faults again.
void CorruptHeap() {
  char* before = static_cast<char*>(malloc(64));
  char* freed = static_cast<char*>(malloc(8192));
  char* after = static_cast<char*>(malloc(64));  // keeps the freed block from the heap's end
  if (after) after[0] = 1;
  free(freed);
  const volatile size_t overrun = 64 + 8192;  // unknown to the compiler's bounds checks
  memset(before, 0x5A, overrun);
  const HANDLE heap = reinterpret_cast<HANDLE>(_get_heap_handle());
  if (heap != GetProcessHeap()) HeapDestroy(heap);
  volatile char* volatile request = static_cast<char*>(malloc(4096));
  if (request) request[0] = 1;
}

DWORD WINAPI Idle(void*) {
  Sleep(INFINITE);
  return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
  dvInstallCrashTrace();
  HANDLE idle = CreateThread(nullptr, 0, Idle, nullptr, 0, nullptr);
  if (idle) CloseHandle(idle);
  dvCCore* core = new dvCCore;
  core->Clear();
  if (!core->Init(4, 8, 16, 4, 4, 16, 4)) return 1;
  const char* mode = commandLine && commandLine[0] ? commandLine : "null";
  if (strcmp(mode, "return") == 0) {
    DV_LOG("WinMain", "Core initialised; returning from WinMain\n");
    core->Shutdown();
    delete core;
    return 0;
  }
  if (strcmp(mode, "stack") == 0) {
    DV_LOG("WinMain", "Core initialised; overflowing the stack\n");
    return int(Recurse(0));
  }
  if (strcmp(mode, "heap") == 0) {
    DV_LOG("WinMain", "Core initialised; corrupting the heap\n");
    CorruptHeap();
  } else {
    DV_LOG("WinMain", "Core initialised; writing through a null pointer\n");
  }
  WriteThroughNull();
  return 0;
}
