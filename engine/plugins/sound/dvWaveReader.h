/// \file
/// The RIFF WAVE reader behind the sound manager: walks the chunks of a file
/// (held in memory, or read piece by piece through a callback for a stream),
/// checks every size and field against the file before using it, and turns
/// the sample data into what DirectSound plays: 8-bit unsigned PCM stays as
/// it is, everything else (16, 24 and 32-bit integer, 32-bit float, IMA and
/// Microsoft ADPCM) becomes 16-bit signed PCM. Plain C++ with no platform
/// headers, so that it is also built natively and fuzzed.
#pragma once

#include <stddef.h>
#include <stdint.h>

/// The encodings the reader understands (from the format tag, or from the
/// sub-format of WAVE_FORMAT_EXTENSIBLE).
enum dvWaveCodec : uint32_t {
  dvWavePcm = 1,          ///< integer PCM, 8, 16, 24 or 32 bits
  dvWaveMsAdpcm = 2,      ///< Microsoft ADPCM, 4 bits
  dvWaveFloat = 3,        ///< IEEE float, 32 bits
  dvWaveImaAdpcm = 0x11,  ///< IMA (DVI) ADPCM, 4 bits
};

/// What a WAV file holds, as read from its fmt, fact and data chunks.
struct dvWaveInfo {
  uint32_t Codec;            ///< a dvWaveCodec value
  uint16_t Channels;         ///< 1 or 2
  uint16_t Bits;             ///< bits per sample as stored (4 for ADPCM)
  uint32_t Rate;             ///< frames per second, 100 to 200000
  uint32_t BlockAlign;       ///< bytes per block (per frame for PCM and float)
  uint32_t FramesPerBlock;   ///< frames a block gives (1 for PCM and float)
  uint64_t DataOffset;       ///< where the data chunk's bytes begin in the file
  uint32_t DataBytes;        ///< the data chunk's size
  uint32_t Frames;           ///< frames of sound (the fact chunk's count when it is smaller)
  uint16_t OutBits;          ///< 8 or 16: bits per sample after conversion
  uint16_t NumCoefs;         ///< Microsoft ADPCM: entries of Coefs
  int16_t Coefs[256][2];     ///< Microsoft ADPCM predictor coefficients
};

/// Reads bytes bytes at offset into out; false when they are not all there.
typedef bool (*dvWaveReadAt)(void* user, uint64_t offset, void* out, uint32_t bytes);

/// Walks the file's chunks (size bytes in all, read through readAt) and
/// fills info. False with *reason set to a short text (no line feed) when
/// the file is no RIFF WAVE, a chunk runs past the end, fmt or data is
/// missing, or the format is one the reader does not play.
bool dvReadWaveInfo(dvWaveReadAt readAt, void* user, uint64_t size, dvWaveInfo* info,
                    const char** reason);
/// The same for a file held in memory.
bool dvReadWaveInfo(const uint8_t* file, size_t size, dvWaveInfo* info, const char** reason);

/// Bytes per frame after conversion.
uint32_t dvWaveOutFrameBytes(const dvWaveInfo& info);
/// A short name of the stored encoding, e.g. "PCM 24-bit", "IMA ADPCM".
const char* dvWaveCodecName(const dvWaveInfo& info);

/// Converts whole blocks: in holds inBytes bytes of the data chunk that begin
/// on a block boundary (a last, short block is decoded as far as it goes);
/// out has room for maxFrames frames. Returns the frames written.
uint32_t dvConvertWaveBlocks(const dvWaveInfo& info, const uint8_t* in, uint32_t inBytes,
                             uint8_t* out, uint32_t maxFrames);
