/// \file
/// Processor identification: vendor, brand string, caches, cores and feature
/// flags from the cpuid instruction, and the clock speed measured with the
/// time-stamp counter. Created first among the core's members; Init logs what
/// it found. Nothing else reads the record.
#pragma once

#include <stddef.h>
#include <stdint.h>

/// Runs cpuid for a leaf and sub-leaf; registers come back as EAX, EBX, ECX,
/// EDX. The real instruction in Init; tests pass crafted register values.
typedef void (*dvCpuidFunction)(uint32_t leaf, uint32_t subLeaf, uint32_t registers[4]);

/// \copydoc dvCCPUInfo.h
class dvCCPUInfo {
 public:
  char Name[64];            ///< brand string, blanks folded; empty without one
  char Manufacturer[13];    ///< vendor string of leaf 0
  float Speed;              ///< MHz, measured
  uint16_t L1CacheSize;     ///< KB, level-1 data cache
  uint16_t L2CacheSize;     ///< KB
  uint16_t L3CacheSize;     ///< KB, 65535 for 64 MB or more
  uint8_t NumCores;         ///< cores of the processor; 0 when cpuid does not tell
  bool HasFPU;              ///< x87 floating-point unit
  bool HasHyperThreading;   ///< more than one thread per core
  bool HasMMX;              ///< MMX instructions
  bool HasAmdMMX;           ///< AMD's MMX extensions (AMD processors only)
  bool HasSSE;              ///< SSE instructions
  bool HasSSE2;             ///< SSE2 instructions
  bool HasSSE3;             ///< SSE3 instructions
  bool HasSSSE3;            ///< SSSE3 instructions
  bool HasSSE4Rev1;         ///< SSE4.1 instructions
  bool HasSSE4Rev2;         ///< SSE4.2 instructions
  bool HasSSE4RevA;         ///< SSE4a instructions
  bool HasSSE5;             ///< SSE5 instructions (extended leaf, ECX bit 11)
  bool Has3DNow;            ///< 3DNow! instructions
  bool Has3DNow2;           ///< extended 3DNow! instructions

  /// Sets every field to zero.
  void Clear();
  /// Identifies the processor, measures its clock for 100 ms and logs the result;
  /// false after an error line when the processor has no cpuid instruction.
  bool Init();
  /// Logs the shut-down and clears the record.
  void Shutdown();

  /// Fills every field but Speed from the cpuid leaves; Init calls it with the
  /// real instruction once it knows the processor has one.
  void Identify(dvCpuidFunction cpuid);

  /// Copies a raw brand string of `rawLength` bytes into `name`, dropping
  /// leading blanks and folding runs of blanks to one.
  static void FoldBrandString(const char* raw, size_t rawLength, char* name, size_t nameSize);
};
