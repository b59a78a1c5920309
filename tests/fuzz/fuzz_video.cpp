// Fuzzes what the video plug-in reads itself: the input as an AVI file, whose
// RIFF chunks are walked before the AVIFile services may see it (every read
// must lie inside the file, and a refusal must say why), and as a decoded
// frame a codec hands over, copied into XRGB rows of exactly the size its
// header gives, with a guard behind them that must stay untouched.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "dvVideoCheck.h"
#include "dvVideoPixels.h"

namespace {

struct Input {
  const uint8_t* Data;
  size_t Size;
};

bool Read(void* context, uint64_t offset, void* buffer, uint32_t size) {
  const Input* input = static_cast<const Input*>(context);
  if (offset > input->Size || size > input->Size - offset) return false;
  memcpy(buffer, input->Data + offset, size);
  return true;
}

uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

const uint32_t kGuard = 0xA5A5A5A5;
const size_t kLargestFrame = 1u << 20;  // pixels copied at most; larger headers are only measured

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input input = {data, size};
  dvVideoCheck check;
  const bool accepted = dvCheckVideoFile(Read, &input, size, &check);
  if (accepted != (check.Reason[0] == 0)) abort();  // a refusal says why, an acceptance does not
  if (memchr(check.Reason, 0, sizeof(check.Reason)) == nullptr || check.VideoCodec[4] != 0) abort();
  if (accepted && (check.VideoFrames == 0 || check.VideoWidth == 0 || check.VideoHeight == 0 || !check.HasIndex))
    abort();

  size_t rowsAt = 0;
  const size_t bytes = dvVideoFrameBytes(data, size, &rowsAt);
  if (bytes == 0 || size < 12) return 0;
  if (rowsAt > bytes || rowsAt > size) abort();
  const uint32_t width = Le32(data + 4);
  const int32_t signedHeight = int32_t(Le32(data + 8));
  const uint32_t height = uint32_t(signedHeight < 0 ? -int64_t(signedHeight) : signedHeight);
  if (uint64_t(width) * height > kLargestFrame) return 0;
  const size_t count = size_t(width) * height;
  uint32_t* out = static_cast<uint32_t*>(malloc((count + 4) * sizeof(uint32_t)));
  if (!out) return 0;
  for (size_t i = 0; i < 4; ++i) out[count + i] = kGuard;
  const bool copied = dvCopyVideoFrame(data, size, width, height, out, width * 4);
  if (copied != (bytes <= size)) abort();  // copied exactly when every row is there
  for (size_t i = 0; i < 4; ++i)
    if (out[count + i] != kGuard) abort();
  if (copied)
    for (size_t i = 0; i < count; ++i)
      if ((out[i] >> 24) != 0xFF) abort();  // opaque, every pixel written
  free(out);
  return 0;
}
