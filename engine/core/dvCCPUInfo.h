// Processor identification: vendor, brand string, caches, cores and feature
// flags from the cpuid instruction, and the clock speed measured with the
// time-stamp counter. Created first among the core's members; Init logs what
// it found. Nothing else reads the record.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Runs cpuid for a leaf and sub-leaf; registers come back as EAX, EBX, ECX,
// EDX. The real instruction in Init; tests pass crafted register values.
typedef void (*dvCpuidFunction)(uint32_t leaf, uint32_t subLeaf, uint32_t registers[4]);

class dvCCPUInfo {
 public:
  char Name[64];            // brand string, blanks folded; empty without one
  char Manufacturer[13];    // vendor string of leaf 0
  float Speed;              // MHz, measured
  uint16_t L1CacheSize;     // KB, level-1 data cache
  uint16_t L2CacheSize;     // KB
  uint16_t L3CacheSize;     // KB, 65535 for 64 MB or more
  uint8_t NumCores;
  bool HasFPU;
  bool HasHyperThreading;   // more than one thread per core
  bool HasMMX;
  bool HasAmdMMX;
  bool HasSSE;
  bool HasSSE2;
  bool HasSSE3;
  bool HasSSSE3;
  bool HasSSE4Rev1;
  bool HasSSE4Rev2;
  bool HasSSE4RevA;
  bool HasSSE5;
  bool Has3DNow;
  bool Has3DNow2;

  void Clear();
  bool Init();
  void Shutdown();

  // Fills every field but Speed from the cpuid leaves; Init calls it with the
  // real instruction once it knows the processor has one.
  void Identify(dvCpuidFunction cpuid);

  // Copies a raw brand string of `rawLength` bytes into `name`, dropping
  // leading blanks and folding runs of blanks to one.
  static void FoldBrandString(const char* raw, size_t rawLength, char* name, size_t nameSize);
};
