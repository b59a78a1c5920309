#include "dvCCPUInfo.h"

#include <windows.h>
#include <cpuid.h>
#include <string.h>
#include <x86intrin.h>

#include "dvLog.h"

// Sources of the values the processor does not state in one place:
// - L1: AMD gives the L1 data cache in KB in leaf 0x80000005; Intel describes
//   each cache in the sub-leaves of leaf 4, and the level-1 data cache found
//   there is taken, so both vendors report the same thing.
// - L3: leaf 0x80000006 EDX (in 512 KB units) where the vendor fills it (AMD
//   and its kin); Intel leaves it zero and describes the L3 in leaf 4.
// - HyperThreading: more than one logical processor per core. Intel: the SMT
//   level of leaf 0xB, or, on older parts, leaf 1's logical processor count
//   against the core count; AMD: threads per core in leaf 0x8000001E.

namespace {

const char* const kAmd = "AuthenticAMD";
const char* const kIntel = "GenuineIntel";
const uint32_t kIdFlag = 0x200000;

enum { EAX, EBX, ECX, EDX };

bool Bit(uint32_t value, int bit) { return (value >> bit) & 1; }

uint16_t KilobytesToField(uint64_t kilobytes) {
  return kilobytes > 0xFFFF ? 0xFFFF : (uint16_t)kilobytes;
}

void ExecuteCpuid(uint32_t leaf, uint32_t subLeaf, uint32_t registers[4]) {
  unsigned a, b, c, d;
  __cpuid_count(leaf, subLeaf, a, b, c, d);
  registers[EAX] = a;
  registers[EBX] = b;
  registers[ECX] = c;
  registers[EDX] = d;
}

// The processor has cpuid when the ID bit of EFLAGS can be flipped. (Windows
// x64 has no red zone, so pushing below the stack pointer is safe here.)
bool CanFlipIdFlag() {
#if defined(__x86_64__)
  uint64_t before, after;
  __asm__ volatile(
      "pushfq\n\t"
      "popq %0\n\t"
      "movq %0, %1\n\t"
      "xorq %2, %1\n\t"
      "pushq %1\n\t"
      "popfq\n\t"
      "pushfq\n\t"
      "popq %1\n\t"
      "pushq %0\n\t"
      "popfq"
      : "=&r"(before), "=&r"(after)
      : "i"(kIdFlag)
      : "cc");
#else
  uint32_t before, after;
  __asm__ volatile(
      "pushfl\n\t"
      "popl %0\n\t"
      "movl %0, %1\n\t"
      "xorl %2, %1\n\t"
      "pushl %1\n\t"
      "popfl\n\t"
      "pushfl\n\t"
      "popl %1\n\t"
      "pushl %0\n\t"
      "popfl"
      : "=&r"(before), "=&r"(after)
      : "i"(kIdFlag)
      : "cc");
#endif
  return ((before ^ after) & kIdFlag) != 0;
}

// Intel's deterministic cache parameters: sizes in KB of the level-1 data
// cache and of the level-3 cache (0 when not described).
void ReadIntelCaches(dvCpuidFunction cpuid, uint32_t* l1Data, uint32_t* l3) {
  const uint32_t kMaxSubLeaves = 16;
  for (uint32_t subLeaf = 0; subLeaf < kMaxSubLeaves; ++subLeaf) {
    uint32_t r[4] = {};
    cpuid(4, subLeaf, r);
    uint32_t type = r[EAX] & 0x1F;  // 0 ends the list, 1 data, 2 code, 3 unified
    if (type == 0) break;
    uint32_t level = (r[EAX] >> 5) & 0x7;
    uint64_t bytes = (uint64_t)((r[EBX] >> 22) + 1) * (((r[EBX] >> 12) & 0x3FF) + 1) *
                     ((r[EBX] & 0xFFF) + 1) * ((uint64_t)r[ECX] + 1);
    uint32_t kilobytes = (uint32_t)(bytes / 1024 > 0xFFFFFFFF ? 0xFFFFFFFF : bytes / 1024);
    if (level == 1 && type == 1 && *l1Data == 0) *l1Data = kilobytes;
    if (level == 3 && *l3 == 0) *l3 = kilobytes;
  }
}

bool IntelHasHyperThreading(dvCpuidFunction cpuid, uint32_t maxLeaf, const uint32_t leaf1[4],
                            uint32_t numCores) {
  if (maxLeaf >= 0xB) {
    uint32_t r[4] = {};
    cpuid(0xB, 0, r);
    if (((r[ECX] >> 8) & 0xFF) == 1) return (r[EBX] & 0xFFFF) > 1;  // the SMT level
  }
  uint32_t logical = (leaf1[EBX] >> 16) & 0xFF;
  return Bit(leaf1[EDX], 28) && numCores > 0 && logical > numCores;
}

bool AmdHasHyperThreading(dvCpuidFunction cpuid, uint32_t maxExtended,
                          const uint32_t extended1[4]) {
  if (maxExtended < 0x8000001E || !Bit(extended1[ECX], 22)) return false;  // topology leaf
  uint32_t r[4] = {};
  cpuid(0x8000001E, 0, r);
  return ((r[EBX] >> 8) & 0xFF) > 0;  // threads per core, minus one
}

const char* YesNo(bool value) { return value ? "Yes" : "No"; }

}  // namespace

void dvCCPUInfo::Clear() { memset(this, 0, sizeof(*this)); }

void dvCCPUInfo::FoldBrandString(const char* raw, size_t rawLength, char* name,
                                 size_t nameSize) {
  if (nameSize == 0) return;
  size_t length = 0;
  bool afterBlank = false;
  for (size_t i = 0; i < rawLength && length + 1 < nameSize; ++i) {
    char c = raw[i];
    if (c == ' ' && (length == 0 || afterBlank)) continue;
    name[length++] = c;
    afterBlank = c == ' ';
  }
  name[length] = 0;
}

void dvCCPUInfo::Identify(dvCpuidFunction cpuid) {
  uint32_t r[4] = {};
  cpuid(0, 0, r);
  uint32_t maxLeaf = r[EAX];
  memcpy(Manufacturer, &r[EBX], 4);
  memcpy(Manufacturer + 4, &r[EDX], 4);
  memcpy(Manufacturer + 8, &r[ECX], 4);
  Manufacturer[12] = 0;
  bool amd = strcmp(Manufacturer, kAmd) == 0;
  bool intel = strcmp(Manufacturer, kIntel) == 0;

  cpuid(0x80000000, 0, r);
  uint32_t maxExtended = r[EAX];

  uint32_t leaf1[4] = {};
  if (maxLeaf >= 1) {
    cpuid(1, 0, leaf1);
    HasFPU = Bit(leaf1[EDX], 0);
    HasMMX = Bit(leaf1[EDX], 23);
    HasSSE = Bit(leaf1[EDX], 25);
    HasSSE2 = Bit(leaf1[EDX], 26);
    HasSSE3 = Bit(leaf1[ECX], 0);
    HasSSSE3 = Bit(leaf1[ECX], 9);
    HasSSE4Rev1 = Bit(leaf1[ECX], 19);
    HasSSE4Rev2 = Bit(leaf1[ECX], 20);
  }

  uint32_t extended1[4] = {};
  if (maxExtended >= 0x80000001) {
    cpuid(0x80000001, 0, extended1);
    HasSSE4RevA = Bit(extended1[ECX], 6);
    HasSSE5 = Bit(extended1[ECX], 11);
    Has3DNow2 = Bit(extended1[EDX], 30);
    Has3DNow = Bit(extended1[EDX], 31);
    if (amd) HasAmdMMX = Bit(extended1[EDX], 22);
  }

  if (amd) {
    if (maxExtended >= 0x80000005) {
      cpuid(0x80000005, 0, r);
      L1CacheSize = (uint16_t)(r[ECX] >> 24);
    }
    if (maxExtended >= 0x80000008) {
      cpuid(0x80000008, 0, r);
      uint32_t cores = (r[ECX] & 0xFF) + 1;
      NumCores = (uint8_t)(cores > 0xFF ? 0xFF : cores);  // 256 must not wrap to 0
    }
    HasHyperThreading = AmdHasHyperThreading(cpuid, maxExtended, extended1);
  }

  uint32_t intelL3 = 0;
  if (intel && maxLeaf >= 4) {
    cpuid(4, 1, r);
    NumCores = (uint8_t)((r[EAX] >> 26) + 1);
    uint32_t l1Data = 0;
    ReadIntelCaches(cpuid, &l1Data, &intelL3);
    L1CacheSize = KilobytesToField(l1Data);
  }
  if (intel) HasHyperThreading = IntelHasHyperThreading(cpuid, maxLeaf, leaf1, NumCores);

  if (maxExtended >= 0x80000006) {
    cpuid(0x80000006, 0, r);
    L2CacheSize = (uint16_t)(r[ECX] >> 16);
    L3CacheSize = KilobytesToField((uint64_t)(r[EDX] >> 18) * 512);
  }
  if (intel && intelL3) L3CacheSize = KilobytesToField(intelL3);

  if (maxExtended >= 0x80000004) {
    char brand[48];
    for (uint32_t i = 0; i < 3; ++i) {
      cpuid(0x80000002 + i, 0, r);
      memcpy(brand + 16 * i, r, 16);  // EAX, EBX, ECX, EDX
    }
    FoldBrandString(brand, sizeof(brand), Name, sizeof(Name));
  }
}

bool dvCCPUInfo::Init() {
  DV_LOG("dvCCPUInfo::Init", "Initializing dvCCPUInfo\n");
  Clear();
  if (!CanFlipIdFlag()) {
    DV_ERROR("dvCCPUInfo::Init", "cpuid not supported\n");
    return false;
  }
  Identify(ExecuteCpuid);

  // Both counter readings must come from the same processor.
  HANDLE thread = GetCurrentThread();
  DWORD_PTR previousMask = SetThreadAffinityMask(thread, 1);
  uint64_t first = __rdtsc();
  Sleep(100);
  uint64_t second = __rdtsc();
  if (previousMask) SetThreadAffinityMask(thread, previousMask);
  Speed = (float)((second - first) / 100000.0);  // ticks in 100 ms / 10^5 = MHz

  SetLogLocation(__FILE__, "dvCCPUInfo::Init", __LINE__);
  Log("CPU Manufacturer:       %s\n", Manufacturer);
  Log("CPU Name:               %s\n", Name);
  Log("CPU Speed:              %.0fMHz\n", Speed);
  Log("CPU Number of Cores:    %d\n", NumCores);
  Log("CPU L1 Cache Size:      %d\n", L1CacheSize);
  Log("CPU L2 Cache Size:      %d\n", L2CacheSize);
  Log("CPU L3 Cache Size:      %d\n", L3CacheSize);
  Log("CPU has FPU:            %s\n", YesNo(HasFPU));
  Log("CPU has HyperThreading: %s\n", YesNo(HasHyperThreading));
  Log("CPU has MMX:            %s\n", YesNo(HasMMX));
  Log("CPU has AmdMMX:         %s\n", YesNo(HasAmdMMX));
  Log("CPU has SSE:            %s\n", YesNo(HasSSE));
  Log("CPU has SSE2:           %s\n", YesNo(HasSSE2));
  Log("CPU has SSE3:           %s\n", YesNo(HasSSE3));
  Log("CPU has SSSE3:          %s\n", YesNo(HasSSSE3));
  Log("CPU has SSE4Rev1:       %s\n", YesNo(HasSSE4Rev1));
  Log("CPU has SSE4Rev2:       %s\n", YesNo(HasSSE4Rev2));
  Log("CPU has SSE4RevA:       %s\n", YesNo(HasSSE4RevA));
  Log("CPU has SSE5:           %s\n", YesNo(HasSSE5));
  Log("CPU has 3DNow:          %s\n", YesNo(Has3DNow));
  Log("CPU has 3DNow2:         %s\n", YesNo(Has3DNow2));
  return true;
}

void dvCCPUInfo::Shutdown() {
  DV_LOG("dvCCPUInfo::Shutdown", "Shutting down dvCCPUInfo\n");
  Clear();
}
