// Fuzzes the LZ decoder with arbitrary blocks, and checks that whatever the
// packer makes of the input unpacks to the input again.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "dvLzCodec.h"
#include "dvLzPack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint32_t unpackedSize = 0;
  uint8_t* unpacked = LzUnpack(data, size, &unpackedSize);
  free(unpacked);

  if (size > 4096) return 0;  // keep the round trip quick
  std::vector<uint8_t> block = LzPack(data, size);
  uint8_t* back = LzUnpack(block.data(), block.size(), &unpackedSize);
  if (size > 0 && (!back || unpackedSize != size || memcmp(back, data, size) != 0)) abort();
  free(back);
  return 0;
}
