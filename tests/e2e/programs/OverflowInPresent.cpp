// A program on the engine library whose main thread overflows its stack
// inside a Direct3D call, as a program under a recording or debugging shim
// of d3d9 could: it installs the crash trace as the real program does, opens
// a window with a Direct3D device, creates the sound manager's DirectSound
// device (whose threads keep the process alive, as in the real program) and
// presents frames through a shim: the real device with its Present entry
// swapped in a private copy of its method table. The shim's 40th Present
// recurses until the stack runs out, in the way the first argument names:
//   record  each level keeps a 4 KiB record of the call on its stack and asks
//           the real device for a render state: the stack runs out at a page
//           probe of a record, with one to two pages left for the handlers;
//   heap    each level takes a block from the process heap and gives it back,
//           as Windows' own calls do: the stack runs out inside ntdll's heap,
//           most often with the heap's lock held.
// The next two arguments, RUN and RUNS, shift the stack by RUN / RUNS of one
// level of the recursion before it starts. Wine lays the stack out the same
// way in every run, so RUNS runs with RUN 0 to RUNS - 1 meet the end of the
// stack at that many points of a level, and where it ends decides whether
// the handlers have stack enough and which lock is held.
// The crash end-to-end test runs the record kind with RUNS 10 and the heap
// kind (a level of about 80 bytes) with RUNS 5, and expects one crash line in
// dvError.txt and a non-zero exit code every time.
#include <windows.h>

#include <malloc.h>
#include <stdio.h>
#include <string.h>

#include "DemoWindow.h"
#include "dvCPluginSoundManager.h"
#include "dvCrashTrace.h"

namespace {

const unsigned kCrashingPresent = 40;
const int kPresentSlot = 17;     // IDirect3DDevice9::Present in the method table
const int kDeviceMethods = 119;  // IDirect3DDevice9's methods, IUnknown's included
const unsigned kRecordBytes = 4160;  // over a page: the compiler probes the frame page by page

typedef HRESULT(STDMETHODCALLTYPE* PresentFunc)(IDirect3DDevice9*, const RECT*, const RECT*,
                                                  HWND, const RGNDATA*);

void* g_ShimTable[kDeviceMethods];
PresentFunc g_RealPresent = nullptr;
unsigned g_Presents = 0;
bool g_HeapMode = false;
unsigned g_Run = 0;
unsigned g_Runs = 1;
uintptr_t g_LevelAddress[2];  // of a local of the first two levels: one level's stack

// Volatile: the compiler can prove no end of the recursion. Each frame's
// bytes are used after the call, so no call is a tail call or a loop.
volatile unsigned g_RecursionEnd = 0xFFFFFFFFu;

__attribute__((noinline)) DWORD RecurseWithRecords(IDirect3DDevice9* device, unsigned depth) {
  volatile char record[kRecordBytes];
  record[depth % kRecordBytes] = char(depth);
  if (depth < 2) g_LevelAddress[depth] = uintptr_t(record);
  DWORD value = 0;
  device->GetRenderState(D3DRS_ZENABLE, &value);
  if (depth == g_RecursionEnd) return value;
  return RecurseWithRecords(device, depth + 1) + DWORD(record[(depth * 7) % kRecordBytes]);
}

__attribute__((noinline)) DWORD RecurseIntoHeap(unsigned depth) {
  volatile char frame[16];
  frame[depth % sizeof(frame)] = char(depth);
  if (depth < 2) g_LevelAddress[depth] = uintptr_t(frame);
  void* block = HeapAlloc(GetProcessHeap(), 0, 64 + depth % 256);
  HeapFree(GetProcessHeap(), 0, block);
  if (depth == g_RecursionEnd) return 0;
  return RecurseIntoHeap(depth + 1) + DWORD(frame[(depth * 7) % sizeof(frame)]);
}

DWORD Recurse(IDirect3DDevice9* device) {
  return g_HeapMode ? RecurseIntoHeap(0) : RecurseWithRecords(device, 0);
}

HRESULT STDMETHODCALLTYPE ShimPresent(IDirect3DDevice9* device, const RECT* source,
                                      const RECT* destination, HWND window,
                                      const RGNDATA* dirty) {
  if (++g_Presents < kCrashingPresent)
    return g_RealPresent(device, source, destination, window, dirty);
  // Two levels first, to measure one.
  g_RecursionEnd = 1;
  DWORD result = Recurse(device);
  const size_t level = g_LevelAddress[0] - g_LevelAddress[1];
  DV_LOG("ShimPresent", "Present %u: recursing until the stack runs out (%u of %u bytes shifted)\n",
         g_Presents, unsigned(level * g_Run / g_Runs), unsigned(level));
  g_RecursionEnd = 0xFFFFFFFFu;
  volatile char* shift = static_cast<char*>(alloca(level * g_Run / g_Runs + 1));
  shift[0] = 0;
  return HRESULT(result + Recurse(device) + DWORD(shift[0]));
}

void InstallShim(IDirect3DDevice9* device) {
  void** real = *reinterpret_cast<void***>(device);
  memcpy(g_ShimTable, real, sizeof(g_ShimTable));
  g_RealPresent = reinterpret_cast<PresentFunc>(real[kPresentSlot]);
  g_ShimTable[kPresentSlot] = reinterpret_cast<void*>(&ShimPresent);
  *reinterpret_cast<void***>(device) = g_ShimTable;
}

// "record RUN RUNS" or "heap RUN RUNS".
bool ReadArguments(const char* commandLine) {
  char mode[16] = "";
  if (!commandLine ||
      sscanf(commandLine, "%15s %u %u", mode, &g_Run, &g_Runs) != 3 || g_Run >= g_Runs)
    return false;
  g_HeapMode = strcmp(mode, "heap") == 0;
  return g_HeapMode || strcmp(mode, "record") == 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
  dvInstallCrashTrace();
  if (!ReadArguments(commandLine)) return 2;
  DemoWindow demo;
  if (!demo.Open("Overflow in Present", 320, 240)) {
    demo.Close();
    return 1;
  }
  dvCCore* core = demo.Core;
  dvCPluginSoundManager* sound = new dvCPluginSoundManager;
  sound->Clear();
  if (!sound->Init(8, 8)) return 1;  // after its error line
  DV_LOG("WinMain", "Device and sound ready; presenting through the shim\n");
  IDirect3DDevice9* device = core->D3D->Device;
  InstallShim(device);
  while (!core->Quit) {
    core->ProcessMessages();
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204080, 1.0f, 0);
    device->Present(nullptr, nullptr, nullptr, nullptr);
  }
  return 0;
}
