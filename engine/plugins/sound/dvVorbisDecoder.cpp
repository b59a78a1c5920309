// The engine's side of the Vorbis decoder: what the decoder says is checked
// (channels, rate) before anything is sized from it, and its error codes
// become texts for the error line.
#include "dvVorbisDecoder.h"

#include <stdlib.h>
#include <string.h>

#define STB_VORBIS_HEADER_ONLY
#include "stb/stb_vorbis.h"

struct dvVorbisStream {
  stb_vorbis* Decoder;
  uint16_t Channels;
};

namespace {

const char* ErrorText(int error) {
  switch (error) {
    case VORBIS_outofmem: return "out of memory in the Vorbis decoder";
    case VORBIS_feature_not_supported: return "a Vorbis feature the decoder does not support (floor 0)";
    case VORBIS_too_many_channels: return "too many channels";
    case VORBIS_unexpected_eof: return "cut off in the Vorbis headers";
    case VORBIS_invalid_first_page:
    case VORBIS_missing_capture_pattern: return "not an Ogg Vorbis stream";
    case VORBIS_ogg_skeleton_not_supported: return "an Ogg stream that is not Vorbis (skeleton)";
    default: return "broken Ogg Vorbis headers";
  }
}

dvVorbisStream* Wrap(stb_vorbis* decoder, int error, dvVorbisInfo* info, const char** reason) {
  memset(info, 0, sizeof(*info));
  if (!decoder) {
    *reason = ErrorText(error);
    return nullptr;
  }
  const stb_vorbis_info vi = stb_vorbis_get_info(decoder);
  if (vi.channels < 1) {
    stb_vorbis_close(decoder);
    *reason = "zero channels";
    return nullptr;
  }
  if (vi.sample_rate < 100 || vi.sample_rate > 200000) {
    stb_vorbis_close(decoder);
    *reason = vi.sample_rate == 0 ? "a rate of 0" : "a rate outside 100 to 200000 Hz";
    return nullptr;
  }
  dvVorbisStream* stream = static_cast<dvVorbisStream*>(malloc(sizeof(dvVorbisStream)));
  if (!stream) {
    stb_vorbis_close(decoder);
    *reason = "out of memory";
    return nullptr;
  }
  stream->Decoder = decoder;
  stream->Channels = static_cast<uint16_t>(vi.channels >= 2 ? 2 : 1);
  info->Channels = stream->Channels;
  info->FileChannels = static_cast<uint16_t>(vi.channels > 0xFFFF ? 0xFFFF : vi.channels);
  info->Rate = vi.sample_rate;
  info->Frames = stb_vorbis_stream_length_in_samples(decoder);
  return stream;
}

}  // namespace

bool dvIsOgg(const uint8_t* data, size_t size) {
  return data && size >= 4 && memcmp(data, "OggS", 4) == 0;
}

dvVorbisStream* dvVorbisOpenMemory(const uint8_t* data, size_t size, dvVorbisInfo* info,
                                   const char** reason) {
  if (!data || size == 0 || size > 0x7FFFFFFF) {
    memset(info, 0, sizeof(*info));
    *reason = size == 0 ? "empty" : "too large";
    return nullptr;
  }
  int error = 0;
  stb_vorbis* decoder = stb_vorbis_open_memory(data, static_cast<int>(size), &error, nullptr);
  return Wrap(decoder, error, info, reason);
}

dvVorbisStream* dvVorbisOpenFile(FILE* file, dvVorbisInfo* info, const char** reason) {
  if (!file) {
    memset(info, 0, sizeof(*info));
    *reason = "no file";
    return nullptr;
  }
  int error = 0;
  // The decoder closes the file with itself, and on a failed open too.
  stb_vorbis* decoder = stb_vorbis_open_file(file, 1, &error, nullptr);
  return Wrap(decoder, error, info, reason);
}

uint32_t dvVorbisRead(dvVorbisStream* stream, int16_t* out, uint32_t frames) {
  if (!stream || !out || frames == 0) return 0;
  const uint32_t limit = 0x7FFFFFFF / stream->Channels;
  if (frames > limit) frames = limit;
  const int got = stb_vorbis_get_samples_short_interleaved(
      stream->Decoder, stream->Channels, out, static_cast<int>(frames * stream->Channels));
  return got > 0 ? static_cast<uint32_t>(got) : 0;
}

bool dvVorbisRewind(dvVorbisStream* stream) {
  return stream && stb_vorbis_seek_start(stream->Decoder) != 0;
}

void dvVorbisClose(dvVorbisStream** stream) {
  if (!stream || !*stream) return;
  stb_vorbis_close((*stream)->Decoder);
  free(*stream);
  *stream = nullptr;
}

uint8_t* dvVorbisDecodeAll(const uint8_t* data, size_t size, size_t headerBytes, uint32_t maxFrames,
                           dvVorbisInfo* info, uint32_t* frames, const char** reason) {
  *frames = 0;
  *reason = nullptr;
  dvVorbisStream* stream = dvVorbisOpenMemory(data, size, info, reason);
  if (!stream) return nullptr;
  const size_t frameBytes = stream->Channels * sizeof(int16_t);
  // The length the last page claims is only a first guess: the block grows
  // as decoding goes, and never past maxFrames.
  size_t capacity = info->Frames > 0 && info->Frames <= maxFrames ? info->Frames : 65536;
  if (capacity > maxFrames) capacity = maxFrames;
  if (capacity == 0) capacity = 1;
  uint8_t* block = static_cast<uint8_t*>(malloc(headerBytes + capacity * frameBytes));
  size_t count = 0;
  while (block) {
    if (count == capacity) {
      if (capacity >= maxFrames) {
        // one frame more means it is too long
        int16_t probe[2];
        if (dvVorbisRead(stream, probe, 1) > 0) {
          free(block);
          block = nullptr;
          *reason = "too long to be held as a sample (stream it instead)";
        }
        break;
      }
      size_t next = capacity * 2 > maxFrames ? maxFrames : capacity * 2;
      uint8_t* grown = static_cast<uint8_t*>(realloc(block, headerBytes + next * frameBytes));
      if (!grown) {
        free(block);
        block = nullptr;
        *reason = "out of memory";
        break;
      }
      block = grown;
      capacity = next;
    }
    int16_t* at = reinterpret_cast<int16_t*>(block + headerBytes + count * frameBytes);
    const uint32_t got = dvVorbisRead(stream, at, static_cast<uint32_t>(capacity - count));
    if (got == 0) break;
    count += got;
  }
  if (!block && !*reason) *reason = "out of memory";
  dvVorbisClose(&stream);
  if (block && count == 0) {
    free(block);
    block = nullptr;
    *reason = "no sound data";
  }
  if (block) *frames = static_cast<uint32_t>(count);
  return block;
}
