// Fuzzes the RIFF WAVE reader: the input is a WAV file. Whatever it holds,
// the reader either refuses it with a reason or describes a format it can
// convert, with a data chunk inside the file; the conversion then writes no
// more than the frames it is given room for (a guard behind them must stay
// untouched), read whole and in the pieces a music stream reads.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "dvWaveReader.h"

namespace {

const size_t kGuard = 16;
const uint32_t kMostFrames = 1u << 16;  // longer files are converted as far as this

void Convert(const dvWaveInfo& info, const uint8_t* in, uint32_t inBytes, uint32_t frames) {
  const size_t bytes = size_t(frames) * dvWaveOutFrameBytes(info);
  uint8_t* out = static_cast<uint8_t*>(malloc(bytes + kGuard));
  if (!out) abort();
  memset(out + bytes, 0xA5, kGuard);
  if (dvConvertWaveBlocks(info, in, inBytes, out, frames) > frames) abort();
  for (size_t i = 0; i < kGuard; ++i)
    if (out[bytes + i] != 0xA5) abort();
  free(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dvWaveInfo* info = static_cast<dvWaveInfo*>(malloc(sizeof(dvWaveInfo)));
  const char* reason = nullptr;
  if (!dvReadWaveInfo(data, size, info, &reason)) {
    if (!reason || !reason[0]) abort();
    free(info);
    return 0;
  }
  if (info->Channels < 1 || info->Channels > 2 || info->Rate < 100 || info->Rate > 200000 ||
      info->BlockAlign == 0 || info->FramesPerBlock == 0 || info->Frames == 0 ||
      (info->OutBits != 8 && info->OutBits != 16) || info->DataOffset > size ||
      info->DataBytes > size - info->DataOffset)
    abort();
  const uint8_t* chunk = data + info->DataOffset;
  const uint32_t frames = info->Frames < kMostFrames ? info->Frames : kMostFrames;
  Convert(*info, chunk, info->DataBytes, frames);
  // As a stream reads: a few whole blocks at a time, into room for just their frames.
  const uint32_t blocks = 3;
  for (uint64_t at = 0; at < info->DataBytes && at < (1u << 16); at += uint64_t(blocks) * info->BlockAlign) {
    uint64_t take = uint64_t(blocks) * info->BlockAlign;
    if (take > info->DataBytes - at) take = info->DataBytes - at;
    Convert(*info, chunk + at, uint32_t(take), blocks * info->FramesPerBlock);
  }
  free(info);
  return 0;
}
