/// \file
/// Ogg Vorbis decoding behind the sound manager, through Debian's stb_vorbis
/// (whose header only the engine's sources see): a whole file decoded into a
/// block for a sample, or a stream decoded piece by piece for music. Output
/// is 16-bit signed PCM, interleaved, 1 or 2 channels (a file of more
/// channels is mixed down to 2 by the decoder). Plain C++ with no platform
/// headers, so that it is also built natively and fuzzed.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

/// An open Vorbis stream; what it holds is the decoder's.
struct dvVorbisStream;

/// What a Vorbis file holds, as its headers say.
struct dvVorbisInfo {
  uint16_t Channels;       ///< channels after decoding: 1 or 2
  uint16_t FileChannels;   ///< channels in the file
  uint32_t Rate;           ///< frames per second, 100 to 200000
  uint32_t Frames;         ///< length from the last page's position (0 when unknown)
};

/// True when the bytes begin like an Ogg file ("OggS").
bool dvIsOgg(const uint8_t* data, size_t size);

/// Opens a stream over size bytes at data, which must stay until
/// dvVorbisClose. Null with *reason set (a short text, no line feed) when
/// the data is no Ogg Vorbis stream or its headers are broken.
dvVorbisStream* dvVorbisOpenMemory(const uint8_t* data, size_t size, dvVorbisInfo* info,
                                   const char** reason);
/// Opens a stream over an open file (binary), read from its current
/// position; the stream closes the file when it is closed, also on failure.
dvVorbisStream* dvVorbisOpenFile(FILE* file, dvVorbisInfo* info, const char** reason);
/// Decodes up to frames frames into out (frames × Channels values); fewer
/// at the end of the stream or at data the decoder cannot read, 0 there.
uint32_t dvVorbisRead(dvVorbisStream* stream, int16_t* out, uint32_t frames);
/// Goes back to the first frame; false when the stream cannot.
bool dvVorbisRewind(dvVorbisStream* stream);
/// Closes the stream (and its file) and sets *stream to null; null is harmless.
void dvVorbisClose(dvVorbisStream** stream);

/// Decodes the whole file into a new block (malloc) of headerBytes bytes
/// for the caller, then the frames; *frames gets their count. At most
/// maxFrames frames (longer is a failure). Null with *reason set on failure,
/// no sound at all included.
uint8_t* dvVorbisDecodeAll(const uint8_t* data, size_t size, size_t headerBytes, uint32_t maxFrames,
                           dvVorbisInfo* info, uint32_t* frames, const char** reason);
