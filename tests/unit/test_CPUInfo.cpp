// CPU information: the brand-string folding, the vendor rules fed with
// crafted register values, and the log lines on the real processor.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dvCCPUInfo.h"

namespace {

// A processor made of register values: (leaf, sub-leaf) -> EAX, EBX, ECX, EDX.
// Leaves it does not list answer zeros.
typedef std::map<std::pair<uint32_t, uint32_t>, std::vector<uint32_t>> CFakeLeaves;
// The CPUID source handed to Identify is a plain function with no room for a context, so the table
// it reads travels through this global. It must point at a live table for as long as Identify
// runs.
const CFakeLeaves* g_Leaves = nullptr;

// Looks up the exact pair of leaf and sub-leaf, so a leaf listed only for sub-leaf 0 answers zeros
// for sub-leaf 1. A listed entry must hold four values, because the loop indexes 0 to 3 without
// checking the size.
void FakeCpuid(uint32_t leaf, uint32_t subLeaf, uint32_t registers[4]) {
  auto found = g_Leaves->find({leaf, subLeaf});
  for (int i = 0; i < 4; ++i)
    registers[i] = found == g_Leaves->end() ? 0 : found->second[i];
}

// Copies exactly four bytes, so the first character lands in the lowest byte as in a CPUID
// register: "Auth" becomes 0x68747541.
uint32_t Chars(const char* four) {
  uint32_t value;
  memcpy(&value, four, 4);
  return value;
}

// Leaf 0 with the vendor string split over EBX, EDX, ECX.
std::vector<uint32_t> Vendor(uint32_t maxLeaf, const char* twelve) {
  // The vector is ordered EAX, EBX, ECX, EDX while the text runs EBX, EDX, ECX, so the last four
  // characters come before the middle four: "AuthenticAMD" is stored as "Auth", "cAMD", "enti".
  return {maxLeaf, Chars(twelve), Chars(twelve + 8), Chars(twelve + 4)};
}

// The three brand leaves from a 48-character text.
void Brand(CFakeLeaves* leaves, const char* text) {
  // The zero fill ends a short text and blanks the leaves it does not reach. The text must not
  // exceed 48 characters; "Test Processor" fits in the first leaf, and the other two stay zero.
  char padded[48] = {};
  memcpy(padded, text, strlen(text));
  for (uint32_t i = 0; i < 3; ++i) {
    std::vector<uint32_t> regs(4);
    // Each leaf carries 16 characters over its four registers: i = 1 puts characters 16 to 31 in
    // leaf 0x80000003.
    memcpy(regs.data(), padded + 16 * i, 16);
    (*leaves)[{0x80000002 + i, 0}] = regs;
  }
}

// Starts from a cleared record, so a value found afterwards comes from this table alone. The
// global is set anew on every call, because tests also pass temporary tables that are gone once
// their statement ends.
dvCCPUInfo Identify(const CFakeLeaves& leaves) {
  dvCCPUInfo info;
  info.Clear();
  g_Leaves = &leaves;
  info.Identify(FakeCpuid);
  return info;
}

// In leaf 1 EDX these are FPU, MMX, SSE and SSE2. Bit 28, the hyper-threading flag, is left out
// and is set only by the test that needs it.
const uint32_t kAllLeaf1Edx = (1u << 0) | (1u << 23) | (1u << 25) | (1u << 26);
const uint32_t kAllLeaf1Ecx = (1u << 0) | (1u << 9) | (1u << 19) | (1u << 20);
// Extended leaf 0x80000001: SSE4a and SSE5 in ECX here; AMD's MMX extensions, the 3DNow extensions
// and 3DNow in EDX below.
const uint32_t kAllExtEcx = (1u << 6) | (1u << 11);
const uint32_t kAllExtEdx = (1u << 22) | (1u << 30) | (1u << 31);

// A processor of `vendor` with every feature bit the record knows set, the
// AMD cache and core leaves and Intel's leaf 4 filled.
CFakeLeaves EveryFeature(const char* vendor) {
  CFakeLeaves leaves;
  // The highest basic leaf is 4, so topology leaf 0xB stays out of reach until a test raises this
  // number.
  leaves[{0, 0}] = Vendor(4, vendor);
  leaves[{1, 0}] = {0, 0, kAllLeaf1Ecx, kAllLeaf1Edx};
  leaves[{0x80000000, 0}] = {0x80000008, 0, 0, 0};
  leaves[{0x80000001, 0}] = {0, 0, kAllExtEcx, kAllExtEdx};
  // The top byte of ECX is the L1 data cache size in KB, here 64.
  leaves[{0x80000005, 0}] = {0, 0, 64u << 24, 0};
  // ECX holds the L2 size in KB from bit 16 up; EDX holds the L3 size from bit 18 up in units of
  // 512 KB, so 16 means 8192 KB.
  leaves[{0x80000006, 0}] = {0, 0, 512u << 16, 16u << 18};  // L2 512 KB, L3 8 MB
  leaves[{0x80000008, 0}] = {0, 0, 7, 0};
  // Says 6 cores (5 plus one), while leaf 0x80000008 says 8 (7 plus one), so the count found tells
  // which leaf was used.
  leaves[{4, 1}] = {(5u << 26) | (1 << 5) | 2, 0, 0, 0};
  Brand(&leaves, "Test Processor");
  return leaves;
}

// The size test must come first: for a text shorter than the ending, the unsigned subtraction
// would wrap.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

TEST(CPUInfo, BrandStringDropsLeadingBlanksAndFoldsRuns) {
  const struct {
    const char* Raw;
    const char* Folded;
  } cases[] = {
      {"       Intel(R) Core(TM)   i7  CPU", "Intel(R) Core(TM) i7 CPU"},
      {"AMD Ryzen 9 7950X 16-Core Processor            ", "AMD Ryzen 9 7950X 16-Core Processor "},
      {"   ", ""},
      {"", ""},
      {"Single", "Single"},
  };
  // The cases show that leading blanks vanish, while a trailing run shrinks to one blank instead
  // of being dropped.
  for (const auto& c : cases) {
    char raw[48] = {};
    memcpy(raw, c.Raw, strlen(c.Raw));
    char name[64];
    // Without this fill a missing terminator could go unnoticed; with it, the comparison would run
    // on into the x's.
    memset(name, 'x', sizeof(name));
    dvCCPUInfo::FoldBrandString(raw, sizeof(raw), name, sizeof(name));
    EXPECT_STREQ(name, c.Folded) << '"' << c.Raw << '"';
  }
  // Five bytes hold four characters and the terminator. The two skipped blanks take no room, so
  // "abcd" fits. The source length 10 leaves out the literal's own terminator.
  char small[5];
  dvCCPUInfo::FoldBrandString("  abcdefgh", 10, small, sizeof(small));
  EXPECT_STREQ(small, "abcd") << "the name buffer bounds the copy";
}

TEST(CPUInfo, AmdGetsCachesCoresAndAmdMmxFromItsExtendedLeaves) {
  dvCCPUInfo info = Identify(EveryFeature("AuthenticAMD"));
  EXPECT_STREQ(info.Manufacturer, "AuthenticAMD");
  EXPECT_STREQ(info.Name, "Test Processor");
  EXPECT_EQ(info.L1CacheSize, 64);
  EXPECT_EQ(info.L2CacheSize, 512);
  EXPECT_EQ(info.L3CacheSize, 8192);
  EXPECT_EQ(info.NumCores, 8);
  EXPECT_TRUE(info.HasAmdMMX);
}

TEST(CPUInfo, EveryVendorGetsItsFeatureFlagsButOnlyAmdItsAmdMmx) {
  // The lower-case "authenticamd" is an unknown vendor: it gets the feature flags like the rest
  // but not the AMD-only one.
  for (const char* vendor : {"AuthenticAMD", "GenuineIntel", "CentaurHauls", "authenticamd"}) {
    dvCCPUInfo info = Identify(EveryFeature(vendor));
    bool amd = strcmp(vendor, "AuthenticAMD") == 0;
    const bool flags[] = {info.HasFPU,      info.HasMMX,      info.HasSSE,      info.HasSSE2,
                          info.HasSSE3,     info.HasSSSE3,    info.HasSSE4Rev1, info.HasSSE4Rev2,
                          info.HasSSE4RevA, info.HasSSE5,     info.Has3DNow,    info.Has3DNow2};
    for (size_t i = 0; i < sizeof(flags) / sizeof(flags[0]); ++i)
      EXPECT_TRUE(flags[i]) << vendor << " flag " << i;
    EXPECT_EQ(info.HasAmdMMX, amd) << vendor;
    EXPECT_EQ(info.L2CacheSize, 512) << vendor;
  }
}

TEST(CPUInfo, AThirdVendorGetsNoL1SizeAndNoCoreCount) {
  // All leaves are filled for these vendors too, so the zeros come from the vendor check, not from
  // missing data. "GenuineIntex" differs from Intel's string only in its last character.
  for (const char* vendor : {"CentaurHauls", "authenticamd", "GenuineIntex"}) {
    dvCCPUInfo info = Identify(EveryFeature(vendor));
    EXPECT_EQ(info.L1CacheSize, 0) << vendor;
    EXPECT_EQ(info.NumCores, 0) << vendor;
    EXPECT_FALSE(info.HasHyperThreading) << vendor;
  }
}

TEST(CPUInfo, IntelGetsCoresFromLeafFourAndCachesFromItsDescriptions) {
  CFakeLeaves leaves = EveryFeature("GenuineIntel");
  leaves[{0, 0}] = Vendor(0xB, "GenuineIntel");
  // Sub-leaf 0: L1 data 48 KB (12 ways, 64-byte lines, 64 sets); 1: L1 code
  // 32 KB; 2: L2; 3: L3 30 MB (12 ways, 1 partition, 64-byte lines, 40960
  // sets). EAX bits 26-31 give the cores minus one.
  const uint32_t cores = 7u << 26;
  // Ways, line size and sets are each stored minus one: 12 x 64 x 64 bytes = 48 KB. The expected
  // L1 size is this alone, without the 32 KB of the code cache.
  leaves[{4, 0}] = {cores | (1 << 5) | 1, (11u << 22) | 63, 63, 0};
  leaves[{4, 1}] = {cores | (1 << 5) | 2, (7u << 22) | 63, 63, 0};
  leaves[{4, 2}] = {cores | (2 << 5) | 3, (15u << 22) | 63, 2047, 0};
  leaves[{4, 3}] = {cores | (3 << 5) | 3, (11u << 22) | 63, 40959, 0};
  leaves[{0x80000006, 0}] = {0, 0, 2048u << 16, 0};  // Intel leaves EDX zero
  leaves[{0xB, 0}] = {1, 2, 1u << 8, 0};            // SMT level: 2 threads per core
  dvCCPUInfo info = Identify(leaves);
  EXPECT_EQ(info.NumCores, 8);
  EXPECT_EQ(info.L1CacheSize, 48);
  EXPECT_EQ(info.L2CacheSize, 2048);
  // Leaf 0x80000006 has a zero EDX here, so the size comes from sub-leaf 3: 12 x 64 x 40960 bytes
  // = 30 MB.
  EXPECT_EQ(info.L3CacheSize, 30 * 1024);
  EXPECT_TRUE(info.HasHyperThreading);

  leaves[{0xB, 0}] = {0, 1, 1u << 8, 0};  // one thread per core
  EXPECT_FALSE(Identify(leaves).HasHyperThreading);
}

TEST(CPUInfo, HyperThreadingFromTheTopologyLeaves) {
  // Intel without leaf 0xB: 16 logical processors in a package of 8 cores.
  CFakeLeaves intel = EveryFeature("GenuineIntel");
  // EBX bits 16 to 23 hold the logical processor count, and EDX bit 28 declares it valid. 16
  // threads on 8 cores means two per core.
  intel[{1, 0}] = {0, 16u << 16, kAllLeaf1Ecx, kAllLeaf1Edx | (1u << 28)};
  intel[{4, 0}] = {7u << 26, 0, 0, 0};
  intel[{4, 1}] = {7u << 26, 0, 0, 0};
  EXPECT_TRUE(Identify(intel).HasHyperThreading);
  // Index 1 is EBX. Eight logical processors on eight cores leave one thread per core.
  intel[{1, 0}][1] = 8u << 16;
  EXPECT_FALSE(Identify(intel).HasHyperThreading);

  // AMD: threads per core minus one in leaf 0x8000001E, when the topology
  // extensions bit (leaf 0x80000001 ECX 22) says the leaf is there.
  CFakeLeaves amd = EveryFeature("AuthenticAMD");
  amd[{0x80000000, 0}] = {0x8000001E, 0, 0, 0};
  amd[{0x8000001E, 0}] = {0, 1u << 8, 0, 0};
  // Leaf 0x8000001E is within the reported maximum and filled, but without the extensions bit it
  // is not believed.
  EXPECT_FALSE(Identify(amd).HasHyperThreading);
  amd[{0x80000001, 0}][2] |= 1u << 22;
  EXPECT_TRUE(Identify(amd).HasHyperThreading);
  amd[{0x8000001E, 0}] = {0, 0, 0, 0};
  EXPECT_FALSE(Identify(amd).HasHyperThreading);
}

TEST(CPUInfo, LeavesAboveTheReportedMaximaAreNotAsked) {
  CFakeLeaves leaves = EveryFeature("AuthenticAMD");
  leaves[{0, 0}] = Vendor(0, "AuthenticAMD");
  // Leaves 0x80000002 and 0x80000003 are within this maximum, but the third brand leaf is not, so
  // no partial name may appear. 3DNow is still found, as 0x80000001 is in range.
  leaves[{0x80000000, 0}] = {0x80000003, 0, 0, 0};
  dvCCPUInfo info = Identify(leaves);
  EXPECT_STREQ(info.Name, "") << "no brand string below 0x80000004";
  EXPECT_FALSE(info.HasSSE) << "no leaf 1 when the highest leaf is 0";
  EXPECT_TRUE(info.Has3DNow);
  EXPECT_EQ(info.L1CacheSize, 0);
  EXPECT_EQ(info.L2CacheSize, 0);
  EXPECT_EQ(info.NumCores, 0);
}

TEST(CPUInfo, LargeCountsSaturateInsteadOfWrapping) {
  CFakeLeaves leaves = EveryFeature("AuthenticAMD");
  leaves[{0x80000008, 0}] = {0, 0, 255, 0};                 // 256 threads
  leaves[{0x80000006, 0}] = {0, 0, 1024u << 16, 256u << 18};  // L3 128 MB
  // Wrapped to the field widths both values would be 0: 256 in eight bits, and 256 x 512 = 131072
  // KB in sixteen.
  dvCCPUInfo info = Identify(leaves);
  EXPECT_EQ(info.NumCores, 255);
  EXPECT_EQ(info.L3CacheSize, 0xFFFF);
}

TEST(CPUInfo, InitLogsTwentyOneLinesWithTheirLabelsAndShutdownClears) {
  dvCCPUInfo info;
  info.Clear();
  ASSERT_TRUE(info.Init());
  EXPECT_GT(info.Speed, 1.0f);
  EXPECT_NE(info.Manufacturer[0], 0);
  info.Shutdown();
  dvCCPUInfo cleared;
  memset(&cleared, 0, sizeof(cleared));
  // Compares the raw bytes, so padding inside the record has to be zero as well.
  EXPECT_EQ(memcmp(&info, &cleared, sizeof(info)), 0);

  std::vector<std::string> lines;
  // Binary mode keeps the "\r\n" endings as they were written. The count of 23 below holds only if
  // the log has nothing in it from elsewhere.
  FILE* file = fopen("dvLog.txt", "rb");
  ASSERT_NE(file, nullptr);
  char line[512];
  while (fgets(line, sizeof(line), file)) lines.push_back(line);
  fclose(file);
  const char* labels[] = {
      "CPU Manufacturer:       ", "CPU Name:               ", "CPU Speed:              ",
      "CPU Number of Cores:    ", "CPU L1 Cache Size:      ", "CPU L2 Cache Size:      ",
      "CPU L3 Cache Size:      ", "CPU has FPU:            ", "CPU has HyperThreading: ",
      "CPU has MMX:            ", "CPU has AmdMMX:         ", "CPU has SSE:            ",
      "CPU has SSE2:           ", "CPU has SSE3:           ", "CPU has SSSE3:          ",
      "CPU has SSE4Rev1:       ", "CPU has SSE4Rev2:       ", "CPU has SSE4RevA:       ",
      "CPU has SSE5:           ", "CPU has 3DNow:          ", "CPU has 3DNow2:         "};
  ASSERT_EQ(lines.size(), 23u);
  EXPECT_EQ(lines[0], "Initializing dvCCPUInfo\r\n");
  // Only the label is compared, since the value after it depends on the machine. Label i stands on
  // line i + 1, after the opening line.
  for (size_t i = 0; i < 21; ++i)
    EXPECT_EQ(lines[1 + i].compare(0, strlen(labels[i]), labels[i]), 0) << lines[1 + i];
  EXPECT_NE(lines[3].find("MHz\r\n"), std::string::npos) << lines[3];
  for (size_t i = 8; i < 22; ++i)
    EXPECT_TRUE(EndsWith(lines[i], " Yes\r\n") || EndsWith(lines[i], " No\r\n")) << lines[i];
  EXPECT_EQ(lines[22], "Shutting down dvCCPUInfo\r\n");
}
