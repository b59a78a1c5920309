// RIFF WAVE: a 12-byte header ("RIFF", size, "WAVE") and chunks of an id,
// a 32-bit little-endian size and that many bytes, padded to an even length.
// Every size is checked against what is left of the file before it is used.
#include "dvWaveReader.h"

#include <math.h>
#include <string.h>

namespace {

// Turns a WAVE file into a checked dvWaveInfo and its sample blocks into 8- or 16-bit PCM.
// dvReadWaveInfo walks the chunks through a read callback and has ReadFormat accept or refuse the
// format; dvConvertWaveBlocks later takes that info with raw bytes of the data chunk. The
// conversion repeats none of the format checks, yet steps by BlockAlign and indexes two-channel
// arrays, so it needs an info from a read that returned true. No decoder state outlives a block,
// so converted input has to begin on a block boundary.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
int16_t S16(const uint8_t* p) { return static_cast<int16_t>(U16(p)); }

const uint16_t kTagPcm = 1, kTagMsAdpcm = 2, kTagFloat = 3, kTagImaAdpcm = 0x11;
const uint16_t kTagExtensible = 0xFFFE;
const uint32_t kMinRate = 100, kMaxRate = 200000;  // what DirectSound plays

struct Memory {
  const uint8_t* Data;
  size_t Size;
};
// The offset is tested before the subtraction, so Size - offset cannot wrap; a sum of offset and
// bytes is never formed and so cannot overflow.
bool ReadMemory(void* user, uint64_t offset, void* out, uint32_t bytes) {
  const Memory* memory = static_cast<const Memory*>(user);
  if (offset > memory->Size || bytes > memory->Size - offset) return false;
  memcpy(out, memory->Data + offset, bytes);
  return true;
}

// Returns false so that a check can set its reason and leave in one statement. The pointer is
// stored, not the text, so text has to outlive the call, as a literal does.
bool Fail(const char** reason, const char* text) {
  *reason = text;
  return false;
}

// The fmt chunk's fields, checked one by one; extra holds what follows the
// 16 common bytes (extraBytes of it, at most what the chunk holds).
bool ReadFormat(const uint8_t* fmt, uint32_t fmtBytes, dvWaveInfo* info, const char** reason) {
  if (fmtBytes < 16) return Fail(reason, "fmt chunk shorter than 16 bytes");
  uint16_t tag = U16(fmt);
  info->Channels = U16(fmt + 2);
  info->Rate = U32(fmt + 4);
  info->BlockAlign = U16(fmt + 12);
  info->Bits = U16(fmt + 14);
  // May point past a 16-byte chunk; nothing is read through it until extraBytes has shown that the
  // bytes are there.
  const uint8_t* extra = fmt + 18;
  uint32_t extraBytes = 0;
  if (fmtBytes >= 18) {
    extraBytes = U16(fmt + 16);
    // A claimed size beyond the chunk is cut to what the chunk holds: a 40-byte chunk claiming 100
    // extra bytes gets 22, just enough for the extensible form.
    if (extraBytes > fmtBytes - 18) extraBytes = fmtBytes - 18;
  }
  if (tag == kTagExtensible) {
    // valid bits, channel mask, then the sub-format GUID whose first two
    // bytes are the format tag
    if (extraBytes < 22) return Fail(reason, "extensible fmt chunk too short");
    tag = U16(extra + 6);
  }
  if (info->Channels == 0) return Fail(reason, "zero channels");
  // The block decoders keep their per-channel state in arrays of two, so this limit also bounds
  // their indexes.
  if (info->Channels > 2) return Fail(reason, "more than 2 channels");
  if (info->Rate == 0) return Fail(reason, "a rate of 0");
  if (info->Rate < kMinRate || info->Rate > kMaxRate)
    return Fail(reason, "a rate outside 100 to 200000 Hz");
  if (info->BlockAlign == 0) return Fail(reason, "a block size of 0");

  switch (tag) {
    case kTagPcm:
      if (info->Bits != 8 && info->Bits != 16 && info->Bits != 24 && info->Bits != 32)
        return Fail(reason, "unsupported sample size (PCM takes 8, 16, 24 or 32 bits)");
      info->Codec = dvWavePcm;
      break;
    case kTagFloat:
      if (info->Bits != 32) return Fail(reason, "unsupported sample size (float takes 32 bits)");
      info->Codec = dvWaveFloat;
      break;
    case kTagImaAdpcm:
      if (info->Bits != 4) return Fail(reason, "unsupported IMA ADPCM sample size (4 bits only)");
      // Each channel needs its 4-byte header plus whole 4-byte groups; a block of headers alone is
      // refused too.
      if (info->BlockAlign <= 4u * info->Channels || (info->BlockAlign - 4u * info->Channels) %
                                                         (4u * info->Channels) != 0)
        return Fail(reason, "an IMA ADPCM block size that holds no whole block");
      info->Codec = dvWaveImaAdpcm;
      // Two samples per data byte, and one more frame from the header: a mono block of 256 bytes
      // gives 252 * 2 + 1 = 505 frames.
      info->FramesPerBlock = (info->BlockAlign - 4u * info->Channels) * 2u / info->Channels + 1u;
      break;
    case kTagMsAdpcm: {
      if (info->Bits != 4) return Fail(reason, "unsupported Microsoft ADPCM sample size (4 bits only)");
      if (info->BlockAlign < 7u * info->Channels)
        return Fail(reason, "a Microsoft ADPCM block size smaller than its header");
      if (extraBytes < 4) return Fail(reason, "Microsoft ADPCM fmt chunk without coefficients");
      const uint32_t numCoefs = U16(extra + 2);
      // The limit of 256 is also what the caller's fmt buffer has room for. With 7 pairs, 4 + 7 *
      // 4 = 32 extra bytes must be present.
      if (numCoefs == 0 || numCoefs > 256 || 4u + numCoefs * 4u > extraBytes)
        return Fail(reason, "Microsoft ADPCM coefficient count does not fit the fmt chunk");
      info->NumCoefs = static_cast<uint16_t>(numCoefs);
      for (uint32_t i = 0; i < numCoefs; ++i) {
        info->Coefs[i][0] = S16(extra + 4 + i * 4);
        info->Coefs[i][1] = S16(extra + 6 + i * 4);
      }
      info->Codec = dvWaveMsAdpcm;
      // The 7-byte header of each channel already carries two samples, hence the 2: a mono block
      // of 256 bytes gives 249 * 2 + 2 = 500 frames.
      info->FramesPerBlock = (info->BlockAlign - 7u * info->Channels) * 2u / info->Channels + 2u;
      break;
    }
    default:
      return Fail(reason, "unsupported format (not PCM, float, IMA or Microsoft ADPCM)");
  }
  if (info->Codec == dvWavePcm || info->Codec == dvWaveFloat) {
    // The converter finds each sample from the channel count and sample size but advances by
    // BlockAlign, so the two must agree: 16-bit stereo needs 4.
    if (info->BlockAlign != info->Channels * (info->Bits / 8u))
      return Fail(reason, "a block size that does not match channels and sample size");
    info->FramesPerBlock = 1;
  }
  info->OutBits = (info->Codec == dvWavePcm && info->Bits == 8) ? 8 : 16;
  return true;
}

}  // namespace

// Frames are counted after the walk, so the chunks may come in any order; of repeated fmt, data or
// usable fact chunks the first counts. Sample data is located but not read. On failure info may be
// partly filled.
bool dvReadWaveInfo(dvWaveReadAt readAt, void* user, uint64_t size, dvWaveInfo* info,
                    const char** reason) {
  memset(info, 0, sizeof(*info));
  uint8_t header[12];
  if (size < 12 || !readAt(user, 0, header, 12)) return Fail(reason, "shorter than a RIFF header");
  if (memcmp(header, "RIFF", 4) != 0 || memcmp(header + 8, "WAVE", 4) != 0)
    return Fail(reason, "not a RIFF WAVE file");
  // The RIFF size may leave out a last pad byte; past that it lies.
  const uint64_t riffEnd = 8ull + U32(header + 4);
  // One byte of excess is tolerated for the pad: with a 44-byte file, a RIFF end of 45 passes and
  // 46 is refused.
  if (riffEnd > size + 1) return Fail(reason, "RIFF size past the end of the file");
  // Bytes after the RIFF end are ignored, and chunk sizes are measured against this smaller bound.
  // Fewer than 8 bytes left over end the walk without an error.
  const uint64_t end = riffEnd < size ? riffEnd : size;

  bool haveFormat = false, haveData = false;
  uint32_t factFrames = 0;
  bool haveFact = false;
  uint8_t fmt[16 + 2 + 4 + 256 * 4];  // the common part, cbSize, and the longest coefficient table
  uint64_t at = 12;
  while (at + 8 <= end) {
    uint8_t chunk[8];
    if (!readAt(user, at, chunk, 8)) return Fail(reason, "cut off in a chunk header");
    const uint32_t chunkBytes = U32(chunk + 4);
    const uint64_t body = at + 8;
    // The loop condition guarantees body <= end, so the subtraction cannot wrap.
    if (chunkBytes > end - body) return Fail(reason, "a chunk size past the end of the file");
    if (memcmp(chunk, "fmt ", 4) == 0 && !haveFormat) {
      // A longer chunk is cut to the buffer, and ReadFormat is given the cut length, so its checks
      // cover just the bytes that were read.
      const uint32_t take = chunkBytes < sizeof(fmt) ? chunkBytes : sizeof(fmt);
      if (!readAt(user, body, fmt, take)) return Fail(reason, "cut off in the fmt chunk");
      if (!ReadFormat(fmt, take, info, reason)) return false;
      haveFormat = true;
    } else if (memcmp(chunk, "fact", 4) == 0 && chunkBytes >= 4 && !haveFact) {
      uint8_t count[4];
      if (!readAt(user, body, count, 4)) return Fail(reason, "cut off in the fact chunk");
      factFrames = U32(count);
      haveFact = true;
    } else if (memcmp(chunk, "data", 4) == 0 && !haveData) {
      info->DataOffset = body;
      info->DataBytes = chunkBytes;
      haveData = true;
    }
    // An odd chunk is followed by a pad byte: 5 bytes of content advance by 6. If the last pad is
    // missing, at lands one past end and the loop stops.
    at = body + chunkBytes + (chunkBytes & 1u);
  }
  if (!haveFormat) return Fail(reason, "no fmt chunk");
  if (!haveData) return Fail(reason, "no data chunk");

  uint64_t frames;
  // A short last block still counts for ADPCM: 20 leftover bytes of mono IMA give (20 - 4) / 4 * 8
  // + 1 = 33 frames, and 10 of mono Microsoft ADPCM give 3 * 2 + 2 = 8. For PCM and float an
  // incomplete frame is dropped.
  const uint32_t whole = info->DataBytes / info->BlockAlign, rest = info->DataBytes % info->BlockAlign;
  frames = static_cast<uint64_t>(whole) * info->FramesPerBlock;
  if (info->Codec == dvWaveImaAdpcm && rest > 4u * info->Channels)
    frames += (rest - 4u * info->Channels) / (4u * info->Channels) * 8u + 1u;
  else if (info->Codec == dvWaveMsAdpcm && rest >= 7u * info->Channels)
    frames += (rest - 7u * info->Channels) * 2u / info->Channels + 2u;
  // ADPCM encoders pad the last block; the fact chunk gives the true length.
  if (haveFact && info->Codec != dvWavePcm && factFrames < frames) frames = factFrames;
  if (frames == 0) return Fail(reason, "no sound data");
  // Keeps the output size within 32 bits: at most 536870911 frames of 4 bytes, the largest output
  // frame, make 2147483644.
  if (frames > 0xFFFFFFFFull / 8u) return Fail(reason, "too long");
  info->Frames = static_cast<uint32_t>(frames);
  return true;
}

// The view can live on the stack because the callback is used during this call and not afterwards.
bool dvReadWaveInfo(const uint8_t* file, size_t size, dvWaveInfo* info, const char** reason) {
  Memory memory = {file, size};
  return dvReadWaveInfo(ReadMemory, &memory, size, info, reason);
}

// Size of a converted frame, which can differ from BlockAlign: 24-bit stereo takes 6 bytes in the
// file and 4 here.
uint32_t dvWaveOutFrameBytes(const dvWaveInfo& info) {
  return info.Channels * (info.OutBits / 8u);
}

const char* dvWaveCodecName(const dvWaveInfo& info) {
  switch (info.Codec) {
    case dvWavePcm:
      return info.Bits == 8 ? "PCM 8-bit" : info.Bits == 16 ? "PCM 16-bit"
                                          : info.Bits == 24 ? "PCM 24-bit" : "PCM 32-bit";
    case dvWaveFloat: return "float 32-bit";
    case dvWaveImaAdpcm: return "IMA ADPCM";
    case dvWaveMsAdpcm: return "Microsoft ADPCM";
  }
  return "unknown";
}

namespace {

int16_t Clamp16(int32_t value) {
  return static_cast<int16_t>(value < -32768 ? -32768 : (value > 32767 ? 32767 : value));
}
// Writes byte by byte, so out needs no alignment and the result is little-endian on any host.
void Put16(uint8_t* out, int16_t value) {
  out[0] = static_cast<uint8_t>(value & 0xFF);
  out[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

const int16_t kImaSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Bit 3 is the sign, so both halves are alike: magnitudes 0 to 3 step down one entry, 4 to 7 climb
// by 2 to 8.
const int8_t kImaIndex[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

// One channel's running state. Index must be within 0 to 88 before Next is called, since it is
// used for the table lookup before it is clamped again.
struct ImaState {
  int32_t Predictor;
  int32_t Index;
  // Adds an eighth of the step plus the parts chosen by the low three bits. From Predictor 0 and
  // Index 0 (step 7), nibble 7 gives 0 + 7 + 3 + 1 = 11 and Index 8; nibble 15 then uses step 16,
  // so 11 - 30 = -19.
  int16_t Next(uint32_t nibble) {
    const int32_t step = kImaSteps[Index];
    int32_t diff = step >> 3;
    if (nibble & 4) diff += step;
    if (nibble & 2) diff += step >> 1;
    if (nibble & 1) diff += step >> 2;
    Predictor = Clamp16(nibble & 8 ? Predictor - diff : Predictor + diff);
    Index += kImaIndex[nibble & 15];
    Index = Index < 0 ? 0 : (Index > 88 ? 88 : Index);
    return static_cast<int16_t>(Predictor);
  }
};

// One IMA block of bytes bytes (at least its header): per channel a 4-byte
// header (first sample, step index), then groups of 4 bytes (8 samples) per
// channel in turn, low nibble first.
uint32_t DecodeImaBlock(const dvWaveInfo& info, const uint8_t* in, uint32_t bytes, uint8_t* out,
                        uint32_t maxFrames) {
  const uint32_t channels = info.Channels;
  ImaState state[2];
  for (uint32_t c = 0; c < channels; ++c) {
    state[c].Predictor = S16(in + c * 4);
    // The index byte comes from the file and can be up to 255; unclamped it would read past the
    // step table.
    state[c].Index = in[c * 4 + 2] > 88 ? 88 : in[c * 4 + 2];
  }
  // An incomplete group at the end is dropped by the division. bytes must cover the headers or the
  // subtraction wraps; dvConvertWaveBlocks checks that.
  uint32_t frames = 1 + (bytes - 4 * channels) / (4 * channels) * 8;
  if (frames > info.FramesPerBlock) frames = info.FramesPerBlock;
  if (frames > maxFrames) frames = maxFrames;
  if (frames == 0) return 0;
  for (uint32_t c = 0; c < channels; ++c)
    Put16(out + c * 2, static_cast<int16_t>(state[c].Predictor));
  const uint8_t* data = in + 4 * channels;
  // Groups are decoded whole even when frames ends inside one, and the test before Put16 discards
  // the surplus: with 10 frames, group 0 fills frames 1 to 8 and group 1 writes just frame 9.
  for (uint32_t group = 0; 1 + group * 8 < frames; ++group) {
    for (uint32_t c = 0; c < channels; ++c) {
      const uint8_t* bytes4 = data + (group * channels + c) * 4;
      for (uint32_t k = 0; k < 8; ++k) {
        const uint32_t frame = 1 + group * 8 + k;
        const uint32_t nibble = (bytes4[k / 2] >> ((k & 1) * 4)) & 15;
        const int16_t sample = state[c].Next(nibble);
        if (frame < frames) Put16(out + (frame * channels + c) * 2, sample);
      }
    }
  }
  return frames;
}

// Factors in 256ths, indexed by the raw nibble: 230 shrinks the delta to about 0.9 of itself, 768
// triples it.
const int32_t kMsAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                   768, 614, 512, 409, 307, 230, 230, 230};

// One Microsoft ADPCM block: per channel the predictor index, then per
// channel the delta, the second sample and the first, then nibbles high
// first, channels alternating.
uint32_t DecodeMsBlock(const dvWaveInfo& info, const uint8_t* in, uint32_t bytes, uint8_t* out,
                       uint32_t maxFrames) {
  const uint32_t channels = info.Channels;
  int32_t c1[2], c2[2], delta[2], s1[2], s2[2];
  for (uint32_t c = 0; c < channels; ++c) {
    uint32_t predictor = in[c];
    if (predictor >= info.NumCoefs) predictor = 0;  // a broken block decodes to something bounded
    c1[c] = info.Coefs[predictor][0];
    c2[c] = info.Coefs[predictor][1];
    delta[c] = S16(in + channels + c * 2);
    s1[c] = S16(in + channels * 3 + c * 2);
    s2[c] = S16(in + channels * 5 + c * 2);
  }
  uint32_t frames = 2 + (bytes - 7 * channels) * 2 / channels;
  if (frames > info.FramesPerBlock) frames = info.FramesPerBlock;
  if (frames > maxFrames) frames = maxFrames;
  // The header stores the newer sample first, so s2 goes out as frame 0 and s1 as frame 1.
  for (uint32_t c = 0; c < channels && frames > 0; ++c) Put16(out + c * 2, static_cast<int16_t>(s2[c]));
  for (uint32_t c = 0; c < channels && frames > 1; ++c)
    Put16(out + (channels + c) * 2, static_cast<int16_t>(s1[c]));
  const uint8_t* data = in + 7 * channels;
  const uint32_t nibbles = (frames > 2 ? frames - 2 : 0) * channels;
  // Nibbles run across channels first: in stereo, n = 5 is the low half of byte 2, channel 1,
  // frame 2 + 5 / 2 = 4.
  for (uint32_t n = 0; n < nibbles; ++n) {
    const uint32_t c = n % channels;
    const uint32_t nibble = (data[n / 2] >> ((n & 1) ? 0 : 4)) & 15;
    const int32_t signedNibble = nibble >= 8 ? static_cast<int32_t>(nibble) - 16 : static_cast<int32_t>(nibble);
    // Coefficients are in 256ths. Two products of 16-bit values can add up to 2^31, one more than
    // 32 bits hold signed, hence the 64-bit sum.
    int64_t predicted = (static_cast<int64_t>(s1[c]) * c1[c] + static_cast<int64_t>(s2[c]) * c2[c]) >> 8;
    predicted += static_cast<int64_t>(signedNibble) * delta[c];
    const int16_t sample = Clamp16(predicted < -32768 ? -32768 : (predicted > 32767 ? 32767 : static_cast<int32_t>(predicted)));
    // The old s1 must move to s2 before it is overwritten. The clamped sample is what later
    // predictions build on.
    s2[c] = s1[c];
    s1[c] = sample;
    // A delta of 100 with nibble 4 becomes 307 * 100 / 256 = 119. The floor of 16 keeps the step
    // from dying out at 0 and also replaces a negative result from a negative header delta.
    int64_t next = static_cast<int64_t>(kMsAdaptation[nibble]) * delta[c] / 256;
    if (next < 16) next = 16;
    if (next > 0x7FFFFFFF / 768) next = 0x7FFFFFFF / 768;  // stays within 32 bits however long it grows
    delta[c] = static_cast<int32_t>(next);
    Put16(out + ((2 + n / channels) * channels + c) * 2, sample);
  }
  return frames;
}

}  // namespace

// Returns the frames written; out needs room for maxFrames times dvWaveOutFrameBytes. When
// maxFrames ends inside an ADPCM block, the rest of that block cannot be resumed by a later call,
// because its state is gone.
uint32_t dvConvertWaveBlocks(const dvWaveInfo& info, const uint8_t* in, uint32_t inBytes,
                             uint8_t* out, uint32_t maxFrames) {
  uint32_t written = 0;
  if (info.Codec == dvWaveImaAdpcm || info.Codec == dvWaveMsAdpcm) {
    const uint32_t header = (info.Codec == dvWaveImaAdpcm ? 4u : 7u) * info.Channels;
    const uint32_t frameBytes = dvWaveOutFrameBytes(info);
    for (uint32_t at = 0; at < inBytes && written < maxFrames; at += info.BlockAlign) {
      uint32_t bytes = inBytes - at < info.BlockAlign ? inBytes - at : info.BlockAlign;
      // A tail shorter than the headers yields nothing; passing it on would make the block
      // decoders' size subtraction wrap.
      if (bytes < header) break;
      const uint32_t got =
          info.Codec == dvWaveImaAdpcm
              ? DecodeImaBlock(info, in + at, bytes, out + written * frameBytes, maxFrames - written)
              : DecodeMsBlock(info, in + at, bytes, out + written * frameBytes, maxFrames - written);
      written += got;
    }
    return written;
  }
  const uint32_t samples = info.Channels;
  for (uint32_t at = 0; at + info.BlockAlign <= inBytes && written < maxFrames; at += info.BlockAlign) {
    const uint8_t* frame = in + at;
    if (info.Codec == dvWavePcm && info.Bits == 8) {
      // 8-bit samples stay as they are, matching the OutBits of 8 that ReadFormat sets for them.
      memcpy(out + written * samples, frame, samples);
    } else {
      for (uint32_t s = 0; s < samples; ++s) {
        int16_t value = 0;
        if (info.Codec == dvWaveFloat) {
          float f;
          memcpy(&f, frame + s * 4, 4);
          // NaN would pass both range tests below, as comparisons with it are false, and reach
          // lrintf, whose result for it is unspecified.
          if (!(f == f)) f = 0.0f;  // NaN
          // 0.5 becomes 16384, while 1.0 becomes 32768 and is limited to 32767. Limiting before
          // the conversion keeps huge and infinite values in range for the integer cast.
          float scaled = f * 32768.0f;
          if (scaled > 32767.0f) scaled = 32767.0f;
          if (scaled < -32768.0f) scaled = -32768.0f;
          value = static_cast<int16_t>(lrintf(scaled));
        } else if (info.Bits == 16) {
          value = S16(frame + s * 2);
        } else if (info.Bits == 24) {
          value = S16(frame + s * 3 + 1);  // the top 16 of 24 bits
        } else {
          value = S16(frame + s * 4 + 2);  // the top 16 of 32 bits
        }
        Put16(out + (written * samples + s) * 2, value);
      }
    }
    ++written;
  }
  return written;
}
