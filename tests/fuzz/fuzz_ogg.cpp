// Fuzzes Ogg Vorbis decoding through the engine's wrapper of the decoder:
// the input is an Ogg file. It is either refused with a reason or decoded to
// at most the frames asked for, 1 or 2 channels at a rate DirectSound plays;
// the same stream read in pieces, rewound and read again stays within the
// room it is given.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "dvVorbisDecoder.h"

namespace {
const uint32_t kMostFrames = 1u << 16;
const uint32_t kPiece = 1024;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dvVorbisInfo info;
  uint32_t frames = 0;
  const char* reason = nullptr;
  uint8_t* block = dvVorbisDecodeAll(data, size, 8, kMostFrames, &info, &frames, &reason);
  if (!block) {
    if (!reason || !reason[0]) abort();
  } else {
    if (info.Channels < 1 || info.Channels > 2 || info.Rate < 100 || info.Rate > 200000 ||
        frames == 0 || frames > kMostFrames)
      abort();
    free(block);
  }
  dvVorbisStream* stream = dvVorbisOpenMemory(data, size, &info, &reason);
  if (!stream) return 0;
  int16_t* piece = static_cast<int16_t*>(malloc(kPiece * 2 * sizeof(int16_t) + 16));
  memset(reinterpret_cast<uint8_t*>(piece) + kPiece * info.Channels * sizeof(int16_t), 0xA5, 16);
  for (int pass = 0; pass < 2; ++pass) {
    uint32_t total = 0;
    for (uint32_t got; total < kMostFrames && (got = dvVorbisRead(stream, piece, kPiece)) > 0; total += got)
      if (got > kPiece) abort();
    if (!dvVorbisRewind(stream)) break;
  }
  const uint8_t* guard = reinterpret_cast<uint8_t*>(piece) + kPiece * info.Channels * sizeof(int16_t);
  for (int i = 0; i < 16; ++i)
    if (guard[i] != 0xA5) abort();
  free(piece);
  dvVorbisClose(&stream);
  return 0;
}
