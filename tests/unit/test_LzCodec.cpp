// The LZ codec: the decoder's bounds on both sides, the block header, packer
// round trips, mutated streams that must never make the decoder stray, and
// the built-in splash image.
#include <gtest/gtest.h>

#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "dvLzCodec.h"
#include "dvLzPack.h"
#include "dvSplashImage.h"

namespace {

// Tests the decoder, the block unpacker and the packer with streams built by hand, at random, by
// mutation and from the embedded image. A stream is a run of groups, each a flag byte followed by
// up to eight items, with flags read from the top bit down. A clear bit means one literal byte; a
// set bit means a big-endian 16-bit word with length minus 3 in the top four bits and distance
// minus 1 in the low twelve. A block puts the unpacked and packed sizes, both 32-bit big-endian,
// before the stream. Decompress and Unpack wrap the raw calls so that tests can compare whole
// vectors.
typedef std::vector<uint8_t> Bytes;

// Runs the decoder into an output of `outputSize` bytes; returns its result
// and the bytes it produced.
int Decompress(const Bytes& stream, size_t outputSize, Bytes* output = nullptr) {
  // The extra byte also keeps the buffer non-empty when outputSize is 0.
  Bytes out(outputSize + 1, 0xEE);  // one canary byte past the end
  int result = LzDecompress(stream.data(), stream.data() + stream.size(), out.data(),
                            out.data() + outputSize);
  EXPECT_EQ(out[outputSize], 0xEE) << "wrote past the end of the output";
  out.resize(outputSize);
  if (output) *output = out;
  return result;
}

// Both sizes come from the caller and are not checked against the stream, so a test can declare
// wrong ones on purpose.
Bytes Block(uint32_t unpacked, uint32_t packed, const Bytes& stream) {
  Bytes block(8 + stream.size());
  for (int i = 0; i < 4; ++i) {
    block[i] = (uint8_t)(unpacked >> (24 - 8 * i));
    block[4 + i] = (uint8_t)(packed >> (24 - 8 * i));
  }
  for (size_t i = 0; i < stream.size(); ++i) block[8 + i] = stream[i];
  return block;
}

// Success is a non-null buffer, reported through ok, because an empty result alone cannot tell an
// empty block from a refused one. The size is passed on even after a failure, and the buffer is
// released with free once copied.
Bytes Unpack(const Bytes& block, bool* ok, uint32_t* size = nullptr) {
  uint32_t unpackedSize = 0;
  uint8_t* data = LzUnpack(block.data(), block.size(), &unpackedSize);
  if (size) *size = unpackedSize;
  *ok = data != nullptr;
  Bytes result;
  if (data) result.assign(data, data + unpackedSize);
  free(data);
  return result;
}

}  // namespace

TEST(LzCodec, OneLiteralThenDistanceOneLengthEighteenGivesNineteenEqualBytes) {
  Bytes out;
  // Flag 0x40 is binary 01000000: a literal, then a reference. The word 0xF000 gives length 15 + 3
  // = 18 and distance 0 + 1 = 1, so 1 + 18 = 19 bytes come out.
  ASSERT_EQ(Decompress({0x40, 'Q', 0xF0, 0x00}, 19, &out), 0);
  EXPECT_EQ(out, Bytes(19, 'Q'));
}

TEST(LzCodec, OverlappingReferencesRepeatTheMostRecentBytes) {
  // "ab", then length 7 at distance 2, ending exactly at the output's end.
  Bytes out;
  ASSERT_EQ(Decompress({0x20, 'a', 'b', 0x40, 0x01}, 9, &out), 0);
  EXPECT_EQ(std::string(out.begin(), out.end()), "ababababa");
}

// Random valid streams of every distance and length, decoded by the codec
// and by the plain byte-at-a-time reading of the format.
TEST(LzCodec, DecoderAgreesWithAPlainReadingOfTheFormat) {
  // A fixed seed makes a failing round repeatable.
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    Bytes stream, expected;
    // Kept as an index rather than a pointer, since the stream may move in memory as it grows.
    size_t flagAt = 0;
    int items = 0, count = 1 + random() % 400;
    for (int i = 0; i < count; ++i) {
      // Every eighth item opens a new group with a zero flag byte; its bits are set later, as
      // references are added.
      if (items % 8 == 0) {
        flagAt = stream.size();
        stream.push_back(0);
      }
      // The first item has to be a literal because a reference needs earlier output to copy from.
      bool reference = !expected.empty() && random() % 4 != 0;
      if (!reference) {
        uint8_t byte = (uint8_t)random();
        stream.push_back(byte);
        expected.push_back(byte);
      } else {
        // Distances are mostly at most 40, so many copies overlap their own output; about one in
        // eight may reach back as far as 4096. Neither ever exceeds what has been written so far.
        size_t distance = 1 + random() % (expected.size() < 40 ? expected.size() : 40);
        if (random() % 8 == 0) distance = 1 + random() % (expected.size() < 4096 ? expected.size() : 4096);
        size_t length = 3 + random() % 16;
        stream[flagAt] |= (uint8_t)(0x80 >> (items % 8));
        // Length 18 at distance 1 packs to 0xF000, and length 3 at distance 4096 to 0x0FFF.
        unsigned word = (unsigned)((length - 3) << 12 | (distance - 1));
        stream.push_back((uint8_t)(word >> 8));
        stream.push_back((uint8_t)word);
        // The size is read again for each byte, so the source moves along with the growing end and
        // a copy can read bytes it has just produced.
        for (size_t k = 0; k < length; ++k) expected.push_back(expected[expected.size() - distance]);
      }
      ++items;
    }
    Bytes out;
    ASSERT_EQ(Decompress(stream, expected.size(), &out), 0) << "round " << round;
    ASSERT_EQ(out, expected) << "round " << round;
  }
}

struct CStreamCase {
  const char* What;
  Bytes Stream;
  size_t OutputSize;
  int Result;
};

TEST(LzCodec, DecoderChecksEveryBoundOnBothSides) {
  // Result 0 requires input and output to run out together at the end of an item; anything else
  // gives 1. A flag byte with no item after it is refused, while set flag bits beyond the last
  // item are ignored.
  const CStreamCase cases[] = {
      {"empty stream, empty output", {}, 0, 0},
      {"two literals fill the output", {0x00, 'a', 'b'}, 2, 0},
      {"reference before anything was written", {0x80, 0x00, 0x00}, 3, 1},
      {"distance 2 after one byte", {0x40, 'a', 0x00, 0x01}, 4, 1},
      {"distance 4096 after one byte", {0x40, 'a', 0x0F, 0xFF}, 4, 1},
      {"declared output larger than the stream makes", {0x00, 'a', 'b'}, 3, 1},
      {"reference runs past the output", {0x40, 'a', 0x00, 0x00}, 3, 1},
      {"literals left once the output is full", {0x00, 'a', 'b', 'c'}, 2, 1},
      {"only one byte of a reference word", {0x40, 'a', 0xF0}, 19, 1},
      {"a lone byte after a full group",
       {0x00, '1', '2', '3', '4', '5', '6', '7', '8', 0x00}, 9, 1},
      {"a lone byte only", {0x00}, 0, 1},
      {"input left over with an empty output", {0xFF, 'a'}, 0, 1},
      {"unused flag bits after the last item", {0x3F, 'a'}, 1, 0},
  };
  for (const CStreamCase& c : cases)
    EXPECT_EQ(Decompress(c.Stream, c.OutputSize), c.Result) << c.What;
}

TEST(LzCodec, UnpackRefusesShortOrInconsistentBlocks) {
  bool ok = true;
  // The full eight zero bytes form a valid empty block, as a later test shows, so here only the
  // missing header bytes cause the refusal.
  for (size_t length = 0; length < 8; ++length) {
    Bytes block = Block(0, 0, {});
    block.resize(length);
    Unpack(block, &ok);
    EXPECT_FALSE(ok) << length << " bytes";
  }
  uint32_t size = 0;
  EXPECT_EQ(LzUnpack(nullptr, 100, &size), nullptr);

  Unpack(Block(2, 4, {0x00, 'a', 'b'}), &ok, &size);
  EXPECT_FALSE(ok) << "packed size beyond the block";
  EXPECT_EQ(size, 2u) << "the unpacked size is reported even so";
  // Adding the 8 header bytes to this size in 32 bits would wrap to 7, which looks as if it fits
  // in the 11-byte block.
  Unpack(Block(2, 0xFFFFFFFF, {0x00, 'a', 'b'}), &ok);
  EXPECT_FALSE(ok) << "packed size that wraps around";
  Unpack(Block(0xFFFFFFFF, 3, {0x00, 'a', 'b'}), &ok);
  EXPECT_FALSE(ok) << "unpacked size no stream of this length can fill";
  Unpack(Block(3, 3, {0x00, 'a', 'b'}), &ok);
  EXPECT_FALSE(ok) << "stream makes less than declared";
  Unpack(Block(1, 3, {0x00, 'a', 'b'}), &ok);
  EXPECT_FALSE(ok) << "stream makes more than declared";
}

TEST(LzCodec, UnpackIgnoresBytesAfterTheStreamAndGivesABufferForAnEmptyBlock) {
  bool ok = false;
  // The packed size of 3 ends the stream after 'b', so 'x' and 'y' are never decoded.
  EXPECT_EQ(Unpack(Block(2, 3, {0x00, 'a', 'b', 'x', 'y'}), &ok), (Bytes{'a', 'b'}));
  EXPECT_TRUE(ok);
  uint32_t size = 7;
  EXPECT_TRUE(Unpack(Block(0, 0, {}), &ok, &size).empty());
  EXPECT_TRUE(ok);
  EXPECT_EQ(size, 0u);
}

TEST(LzCodec, PackerRoundTripsOnceAndTwice) {
  std::mt19937 random(1234);
  Bytes noise(70000);
  for (uint8_t& b : noise) b = (uint8_t)random();
  Bytes zeros(100000, 0);
  Bytes pattern(50000);
  // An eight-byte period whose values change every 5000 bytes, so matches have to start afresh at
  // each change.
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = "Dravnix!"[i % 8] ^ (uint8_t)(i / 5000);
  Bytes farRepeat(noise.begin(), noise.begin() + 4096);  // repeats at exactly 4096
  farRepeat.insert(farRepeat.end(), noise.begin(), noise.begin() + 4096);
  struct {
    const char* What;
    Bytes Data;
  } cases[] = {{"empty", {}}, {"one byte", {42}},     {"random", noise},
               {"zeros", zeros}, {"pattern", pattern}, {"repeat at 4096", farRepeat}};
  for (const auto& c : cases) {
    Bytes once = LzPack(c.Data.data(), c.Data.size());
    bool ok = false;
    EXPECT_EQ(Unpack(once, &ok), c.Data) << c.What;
    EXPECT_TRUE(ok) << c.What;
    Bytes twice = LzPackTwice(c.Data.data(), c.Data.size());
    Bytes inner = Unpack(twice, &ok);
    // The outer layer must unpack to exactly the block that a single LzPack makes, header
    // included.
    EXPECT_EQ(inner, once) << c.What;
    EXPECT_EQ(Unpack(inner, &ok), c.Data) << c.What;
  }
  // Eight references of length 18 cost 17 bytes for 144, so about 11,800 bytes is the best
  // possible against a limit of 12,500. The packer must use nearly full lengths.
  EXPECT_LT(LzPack(zeros.data(), zeros.size()).size(), zeros.size() / 8);
  // The first half is noise and costs about 9 bytes for every 8, or 4608; the second shrinks to
  // roughly 490 with full-length references at distance 4096. That stays just under the limit of
  // 5120, which a packer unable to reach that distance would far exceed.
  EXPECT_LT(LzPack(farRepeat.data(), farRepeat.size()).size(), farRepeat.size() * 5 / 8);
}

// Input and output sit against inaccessible pages, so a single byte read or
// written outside them ends the test process instead of passing unseen.
// The handler ends it at once with a message (Wine would otherwise wait in
// its crash dialog until the test times out).
LONG CALLBACK EndOnAccessViolation(EXCEPTION_POINTERS* exception) {
  // Other exceptions pass on to the next handler untouched.
  if (exception->ExceptionRecord->ExceptionCode != EXCEPTION_ACCESS_VIOLATION)
    return EXCEPTION_CONTINUE_SEARCH;
  fprintf(stderr, "the decoder touched memory outside its buffers\n");
  // TerminateProcess skips the C runtime's normal exit work, so the message is flushed first.
  fflush(stderr);
  TerminateProcess(GetCurrentProcess(), 3);
  return EXCEPTION_CONTINUE_SEARCH;
}

// Lays out one inaccessible page, the usable pages and another inaccessible page. The usable part
// is a whole number of pages, so a buffer normally touches only one guard: AtStart exposes access
// before it, EndingAtEnd access after it.
class CGuardedRegion {
 public:
  explicit CGuardedRegion(size_t size) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    Page = info.dwPageSize;
    // Rounds up to whole pages: 3064 bytes with 4096-byte pages gives 4096.
    Usable = (size + Page - 1) / Page * Page;
    Base = (uint8_t*)VirtualAlloc(nullptr, Usable + 2 * Page, MEM_RESERVE | MEM_COMMIT,
                                  PAGE_NOACCESS);
    DWORD old;
    // The whole range is committed without access and only the middle is opened, which leaves the
    // two outer pages as guards. VirtualProtect fails unless it gets a place for the old
    // protection.
    VirtualProtect(Base + Page, Usable, PAGE_READWRITE, &old);
  }
  // MEM_RELEASE requires a size of 0 and the base address that VirtualAlloc returned.
  ~CGuardedRegion() { VirtualFree(Base, 0, MEM_RELEASE); }
  uint8_t* AtStart() const { return Base + Page; }
  // The size must not exceed the usable bytes, or the buffer would begin in the front guard page.
  uint8_t* EndingAtEnd(size_t size) const { return Base + Page + Usable - size; }

 private:
  uint8_t* Base;
  size_t Page, Usable;
};

TEST(LzCodec, MutatedStreamsNeverMakeTheDecoderStray) {
  std::mt19937 random(99);
  Bytes sample;
  for (int i = 0; i < 3000; ++i) sample.push_back((uint8_t)("splash "[i % 7] + (i / 300)));
  Bytes stream = LzCompress(sample.data(), sample.size());
  ASSERT_EQ(Decompress(stream, sample.size()), 0);

  // The slack of 64 covers the largest growth: four edits add at most 4 bytes to the input, and
  // the output size rises by at most 16.
  CGuardedRegion input(stream.size() + 64), output(sample.size() + 64);
  // The first argument puts this handler ahead of the others already registered.
  void* handler = AddVectoredExceptionHandler(1, EndOnAccessViolation);
  int successes = 0;
  for (int round = 0; round < 4000; ++round) {
    Bytes mutated = stream;
    int edits = 1 + random() % 4;
    for (int e = 0; e < edits; ++e) {
      switch (random() % 4) {
        case 0: mutated[random() % mutated.size()] ^= (uint8_t)(1 << (random() % 8)); break;
        case 1: mutated[random() % mutated.size()] = (uint8_t)random(); break;
        // Cuts 0 to 7 bytes, at most 28 over four edits, so the stream never becomes empty and the
        // modulo by its size stays valid.
        case 2: mutated.resize(mutated.size() - random() % 8); break;
        default: mutated.push_back((uint8_t)random()); break;
      }
    }
    // Shifts the declared size by -16 to +16, so even an unharmed stream usually meets an output
    // that is too small or too large.
    size_t outSize = sample.size() + (int)(random() % 33) - 16;
    // Alternate the side that touches the guard page.
    bool atEnd = round & 1;
    uint8_t* in = atEnd ? input.EndingAtEnd(mutated.size()) : input.AtStart();
    uint8_t* out = atEnd ? output.EndingAtEnd(outSize) : output.AtStart();
    memcpy(in, mutated.data(), mutated.size());
    int result = LzDecompress(in, in + mutated.size(), out, out + outSize);
    // Either answer is acceptable for a damaged stream; a stray access would already have ended
    // the process inside the call.
    ASSERT_TRUE(result == 0 || result == 1);
    successes += result == 0;
  }
  RemoveVectoredExceptionHandler(handler);
  // At least one stream must have been refused, which shows that the edits reach the decoder's
  // checks.
  EXPECT_LT(successes, 4000);
}

TEST(LzCodec, SplashImageUnpacksTwiceToAPremultipliedBitmapFile) {
  bool ok = false;
  uint32_t size = 0;
  Bytes inner = Unpack(Bytes(SplashImage, SplashImage + SplashImageSize), &ok, &size);
  ASSERT_TRUE(ok);
  ASSERT_EQ(size, SplashImageInnerSize);
  Bytes file = Unpack(inner, &ok, &size);
  ASSERT_TRUE(ok);
  ASSERT_EQ(size, SplashImageBitmapSize);

  // Bitmap fields are little-endian, unlike the sizes in the block header.
  auto u32 = [&](size_t at) { return (uint32_t)file[at] | file[at + 1] << 8 | file[at + 2] << 16 | (uint32_t)file[at + 3] << 24; };
  auto u16 = [&](size_t at) { return (uint32_t)file[at] | file[at + 1] << 8; };
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  EXPECT_EQ(u32(2), file.size());
  // The pixels start right after the 14-byte file header and the 40-byte information header.
  EXPECT_EQ(u32(10), 54u);
  EXPECT_EQ(u32(14), 40u);
  int32_t width = (int32_t)u32(18), height = (int32_t)u32(22);
  ASSERT_GT(width, 0);
  ASSERT_GT(height, 0);
  EXPECT_EQ(u16(26), 1u);
  EXPECT_EQ(u16(28), 32u);
  EXPECT_EQ(u32(30), 0u);  // uncompressed
  // Rows of 32-bit pixels need no padding, so the size is the headers, four bytes a pixel and two
  // closing zero bytes.
  ASSERT_EQ(file.size(), 54 + (size_t)width * height * 4 + 2);
  EXPECT_EQ(file[file.size() - 2], 0);
  EXPECT_EQ(file[file.size() - 1], 0);

  int alphaCounts[256] = {};
  // Stops before the two closing bytes, which belong to no pixel.
  for (size_t p = 54; p + 4 <= file.size() - 2; p += 4) {
    uint8_t alpha = file[p + 3];
    ++alphaCounts[alpha];
    // In a premultiplied pixel no colour can exceed its alpha, which is the fourth byte.
    ASSERT_LE(file[p], alpha) << "pixel at byte " << p;
    ASSERT_LE(file[p + 1], alpha) << "pixel at byte " << p;
    ASSERT_LE(file[p + 2], alpha) << "pixel at byte " << p;
  }
  EXPECT_GT(alphaCounts[0], 0);
  EXPECT_GT(alphaCounts[255], 0);
  int partial = 0;
  // Counts how many different alpha values between 1 and 254 occur, not how many pixels have them.
  for (int a = 1; a < 255; ++a) partial += alphaCounts[a] > 0;
  EXPECT_GT(partial, 100) << "soft edges and a translucent shape";

  // The packer is deterministic: packing the picture twice again rebuilds the
  // embedded bytes exactly.
  Bytes repacked = LzPackTwice(file.data(), file.size());
  // A packer change that picks other matches fails here even if its output still unpacks
  // correctly; the embedded bytes then have to be rebuilt with it.
  EXPECT_TRUE(repacked == Bytes(SplashImage, SplashImage + SplashImageSize));
}
