#include "dvLzCodec.h"

#include <stdlib.h>
#include <string.h>

namespace {

const size_t kHeaderSize = 8;
// One flag byte and eight 2-byte references make 144 bytes from 17, so a
// stream can never make more than 9 bytes per packed byte.
const uint64_t kMaxExpansion = 9;

uint32_t ReadBigEndian32(const uint8_t* p) {
  return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

}  // namespace

namespace {

// A group of eight items reads at most 16 bytes after its flag byte and makes
// at most 8 * 18 bytes; a reference copy always stores 24 bytes. When that
// much input and output is left (seven items of 18 bytes, then one 24-byte
// store), no item of the group can run out of either, and only the distance
// needs checking.
const ptrdiff_t kFastInput = 16;
const ptrdiff_t kFastOutput = 7 * 18 + 24;

// The 8 bytes that repeat a pattern of `distance` (1 to 7) bytes, built in a
// register: reading back bytes just stored one at a time would stall.
inline uint64_t RepeatPattern(const uint8_t* from, size_t distance) {
  switch (distance) {
    case 1:
      return from[0] * 0x0101010101010101ull;
    case 2: {
      uint16_t v;
      memcpy(&v, from, 2);
      return v * 0x0001000100010001ull;
    }
    case 4: {
      uint32_t v;
      memcpy(&v, from, 4);
      return v | ((uint64_t)v << 32);
    }
    default: {  // little-endian, as every target of the engine
      uint64_t v = 0;
      for (size_t i = 0; i < 8; ++i) v |= (uint64_t)from[i % distance] << (8 * i);
      return v;
    }
  }
}

// Copies a reference of up to 18 bytes from `distance` back with three
// 8-byte stores, whatever its length: the bytes written past the reference
// are overwritten by the output that follows, and the caller guarantees the
// room.
inline void CopyWide(uint8_t* out, size_t distance) {
  const uint8_t* from = out - distance;
  if (distance >= 8) {
    memcpy(out, from, 8);
    memcpy(out + 8, from + 8, 8);
    memcpy(out + 16, from + 16, 8);
    return;
  }
  // A short distance repeats its pattern; stores a whole number of periods
  // apart (5 to 8 bytes) all write the same 8 bytes, and three of them
  // cover 18 bytes.
  uint64_t pattern = RepeatPattern(from, distance);
  size_t step = distance * (8 / distance);
  memcpy(out, &pattern, 8);
  memcpy(out + step, &pattern, 8);
  memcpy(out + 2 * step, &pattern, 8);
}

}  // namespace

int LzDecompress(const uint8_t* in, const uint8_t* inEnd, uint8_t* out, uint8_t* outEnd) {
  uint8_t* const outStart = out;
  while (inEnd - in >= 2 && out < outEnd) {
    unsigned flags = *in++;
    if (inEnd - in >= kFastInput && outEnd - out >= kFastOutput) {
      for (int item = 0; item < 8; ++item, flags <<= 1) {
        if (!(flags & 0x80)) {
          *out++ = *in++;
          continue;
        }
        unsigned word = ((unsigned)in[0] << 8) | in[1];
        in += 2;
        size_t distance = (word & 0x0FFF) + 1;
        if (distance > (size_t)(out - outStart)) return 1;
        CopyWide(out, distance);
        out += (word >> 12) + 3;
      }
      continue;
    }
    // Near the ends: every item checks the input and the output.
    for (int item = 0; item < 8; ++item, flags <<= 1) {
      if (in >= inEnd || out >= outEnd) break;
      if (!(flags & 0x80)) {
        *out++ = *in++;
        continue;
      }
      if (inEnd - in < 2) return 1;
      unsigned word = ((unsigned)in[0] << 8) | in[1];
      in += 2;
      size_t length = (word >> 12) + 3;
      size_t distance = (word & 0x0FFF) + 1;
      if (distance > (size_t)(out - outStart)) return 1;
      if (length > (size_t)(outEnd - out)) return 1;
      // Byte by byte: a distance below the length repeats bytes this copy
      // has just written.
      const uint8_t* from = out - distance;
      for (size_t i = 0; i < length; ++i) out[i] = from[i];
      out += length;
    }
  }
  return (in == inEnd && out == outEnd) ? 0 : 1;
}

uint8_t* LzUnpack(const uint8_t* block, size_t length, uint32_t* unpackedSize) {
  if (!block || length < kHeaderSize) return nullptr;
  uint32_t unpacked = ReadBigEndian32(block);
  uint32_t packed = ReadBigEndian32(block + 4);
  if (unpackedSize) *unpackedSize = unpacked;
  if (kHeaderSize + (uint64_t)packed > length) return nullptr;
  // A size no stream of this length can fill is refused before it is
  // allocated, so a damaged header cannot ask for gigabytes.
  if ((uint64_t)unpacked > (uint64_t)packed * kMaxExpansion) return nullptr;
  // One byte at least, so that an empty block still gives a buffer.
  uint8_t* buffer = (uint8_t*)calloc(unpacked ? unpacked : 1, 1);
  if (!buffer) return nullptr;
  const uint8_t* stream = block + kHeaderSize;
  if (LzDecompress(stream, stream + packed, buffer, buffer + unpacked) != 0) {
    free(buffer);
    return nullptr;
  }
  return buffer;
}
