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
  char* Arena;  // every byte the decoder uses, ours to free
  FILE* File;   // closed with the stream, or null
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

// The decoder takes all its memory from an arena of ours: some of its error
// paths forget what they allocated (found by fuzzing), and with an arena
// nothing can leak, and nothing is allocated while it decodes. Too small an
// arena is the decoder's out-of-memory error: the open is tried again with a
// larger one.
const size_t kFirstArena = 256u << 10, kLargestArena = 64u << 20;

uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The decoder trusts the comment header's counts and lengths: a count whose
// table cannot be allocated makes it read through a null pointer while it
// cleans up, and a length past the packet makes it write before a block
// (both found by fuzzing). So the second packet of the first stream is
// gathered from the pages here and checked first. Returns null when it is
// sound, or when it is not all in the bytes given and complete is false (the
// decoder then finds whatever else is wrong); otherwise the reason.
const char* CheckCommentHeader(const uint8_t* data, size_t size, bool complete) {
  static const size_t kMostPacket = 16u << 20;
  uint8_t* packet = nullptr;
  size_t packetBytes = 0;
  int packetIndex = 0;  // 0: the identification header, 1: the comments
  bool done = false;
  uint32_t serial = 0;
  const char* result = nullptr;
  for (size_t at = 0; !done && at + 27 <= size;) {
    const uint8_t* page = data + at;
    if (memcmp(page, "OggS", 4) != 0) break;  // the decoder says what is wrong
    const uint32_t pageSerial = U32(page + 14);
    const uint32_t segments = page[26];
    if (at + 27 + segments > size) break;
    if (at == 0) {
      // Not a Vorbis stream at all: the decoder says so.
      if (at + 27 + segments + 7 > size || memcmp(page + 27 + segments, "\x01vorbis", 7) != 0) break;
      serial = pageSerial;
    }
    size_t body = at + 27 + segments;
    for (uint32_t i = 0; i < segments && !done; ++i) {
      const uint32_t length = page[27 + i];
      if (body + length > size) {
        body = size + 1;
        break;
      }
      if (pageSerial == serial && packetIndex == 1) {
        if (packetBytes + length > kMostPacket) {
          result = "a Vorbis comment header larger than 16 MB";
          done = true;
          break;
        }
        uint8_t* grown = static_cast<uint8_t*>(realloc(packet, packetBytes + length + 1));
        if (!grown) {
          result = "out of memory";
          done = true;
          break;
        }
        packet = grown;
        memcpy(packet + packetBytes, data + body, length);
        packetBytes += length;
      }
      body += length;
      if (pageSerial == serial && length < 255) {
        if (packetIndex == 1) done = true;
        ++packetIndex;
      }
    }
    if (body > size) break;
    at = body;
  }
  if (!result && done) {
    // type 3, "vorbis", the vendor's length and text, the count, each
    // comment's length and text, the framing bit
    size_t at = 7;
    bool ok = packetBytes >= 7 + 4 && packet[0] == 3 && memcmp(packet + 1, "vorbis", 6) == 0;
    if (ok) {
      const uint32_t vendor = U32(packet + at);
      at += 4;
      ok = vendor <= packetBytes - at;
      at += ok ? vendor : 0;
    }
    if (ok) ok = packetBytes - at >= 4;
    if (ok) {
      const uint32_t count = U32(packet + at);
      at += 4;
      ok = count <= (packetBytes - at) / 4;
      for (uint32_t i = 0; ok && i < count; ++i) {
        const uint32_t length = U32(packet + at);
        at += 4;
        ok = length <= packetBytes - at && (i + 1 == count || packetBytes - at - length >= 4);
        at += ok ? length : 0;
      }
    }
    if (!ok) result = "a broken Vorbis comment header";
  } else if (!result && complete && packetIndex >= 1) {
    result = "cut off in the Vorbis headers";
  }
  free(packet);
  return result;
}

struct Opener {
  const uint8_t* Data;
  size_t Size;
  FILE* File;
  long FileStart;
  stb_vorbis* Open(stb_vorbis_alloc* arena, int* error) const {
    if (!File) return stb_vorbis_open_memory(Data, static_cast<int>(Size), error, arena);
    if (fseek(File, FileStart, SEEK_SET) != 0) {
      *error = VORBIS_unexpected_eof;
      return nullptr;
    }
    return stb_vorbis_open_file(File, 0, error, arena);
  }
};

stb_vorbis* OpenInArena(const Opener& opener, char** arena, int* error) {
  *arena = nullptr;
  for (size_t size = kFirstArena; size <= kLargestArena; size *= 4) {
    *arena = static_cast<char*>(malloc(size));
    if (!*arena) {
      *error = VORBIS_outofmem;
      return nullptr;
    }
    stb_vorbis_alloc alloc = {*arena, static_cast<int>(size)};
    *error = 0;
    stb_vorbis* decoder = opener.Open(&alloc, error);
    if (decoder) return decoder;
    free(*arena);
    *arena = nullptr;
    if (*error != VORBIS_outofmem) return nullptr;
  }
  return nullptr;
}

dvVorbisStream* Wrap(stb_vorbis* decoder, char* arena, FILE* file, int error, dvVorbisInfo* info,
                     const char** reason) {
  memset(info, 0, sizeof(*info));
  if (!decoder) {
    *reason = ErrorText(error);
    if (file) fclose(file);
    return nullptr;
  }
  const stb_vorbis_info vi = stb_vorbis_get_info(decoder);
  const char* refusal = nullptr;
  if (vi.channels < 1) refusal = "zero channels";
  else if (vi.sample_rate < 100 || vi.sample_rate > 200000)
    refusal = vi.sample_rate == 0 ? "a rate of 0" : "a rate outside 100 to 200000 Hz";
  dvVorbisStream* stream =
      refusal ? nullptr : static_cast<dvVorbisStream*>(malloc(sizeof(dvVorbisStream)));
  if (!stream) {
    stb_vorbis_close(decoder);
    free(arena);
    if (file) fclose(file);
    *reason = refusal ? refusal : "out of memory";
    return nullptr;
  }
  stream->Decoder = decoder;
  stream->Arena = arena;
  stream->File = file;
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
  memset(info, 0, sizeof(*info));
  if (const char* broken = CheckCommentHeader(data, size, true)) {
    *reason = broken;
    return nullptr;
  }
  int error = 0;
  char* arena = nullptr;
  const Opener opener = {data, size, nullptr, 0};
  stb_vorbis* decoder = OpenInArena(opener, &arena, &error);
  return Wrap(decoder, arena, nullptr, error, info, reason);
}

dvVorbisStream* dvVorbisOpenFile(FILE* file, dvVorbisInfo* info, const char** reason) {
  if (!file) {
    memset(info, 0, sizeof(*info));
    *reason = "no file";
    return nullptr;
  }
  // The headers' pages from the file's first 4 MB, checked as in memory.
  const long start = ftell(file);
  const size_t kHead = 4u << 20;
  uint8_t* head = static_cast<uint8_t*>(malloc(kHead));
  const size_t got = head ? fread(head, 1, kHead, file) : 0;
  const char* broken = head ? CheckCommentHeader(head, got, got < kHead) : "out of memory";
  free(head);
  memset(info, 0, sizeof(*info));
  if (broken || start < 0) {
    *reason = broken ? broken : "cannot be read";
    fclose(file);
    return nullptr;
  }
  int error = 0;
  char* arena = nullptr;
  const Opener opener = {nullptr, 0, file, start};
  stb_vorbis* decoder = OpenInArena(opener, &arena, &error);
  return Wrap(decoder, arena, file, error, info, reason);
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
  free((*stream)->Arena);
  if ((*stream)->File) fclose((*stream)->File);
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
