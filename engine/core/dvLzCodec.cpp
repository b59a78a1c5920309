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

int LzDecompress(const uint8_t* in, const uint8_t* inEnd, uint8_t* out, uint8_t* outEnd) {
  uint8_t* const outStart = out;
  while (inEnd - in >= 2 && out < outEnd) {
    unsigned flags = *in++;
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
      const uint8_t* from = out - distance;
      if (distance >= length) {
        memcpy(out, from, length);
      } else {
        // Overlapping: each byte may be one this copy has just written.
        for (size_t i = 0; i < length; ++i) out[i] = from[i];
      }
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
