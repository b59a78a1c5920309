// Finding sound files and decoding music while it plays. A stream's decoder
// allocates its buffers when it opens; reading from it allocates nothing.
#include "dvSoundMusicSource.h"

#include <stdlib.h>
#include <string.h>

#include "dvCCore.h"
#include "dvCFileSystem.h"
#include "dvString.h"
#include "dvVorbisDecoder.h"
#include "dvWaveReader.h"

// Finds a sound by name and delivers music from it as PCM on demand. A dvSoundFile holds either an
// open Disk handle or a Member block loaded from an archive; it can be copied whole, or handed to
// dvOpenMusicSource, which chooses the Vorbis or the WAV path by the first bytes. From then on
// dvReadMusicSource pulls frames through ReadFrames and rewinds a looping source at its end. Its
// signature is that of a dvSoundStreamRead, with the source as user. dvCloseMusicSource gives back
// the file, the decoder and the buffers.
bool dvFindSoundFile(const char* name, dvSoundFile* file) {
  memset(file, 0, sizeof(*file));
  if (!name || !name[0]) return false;
  FILE* disk = fopen(name, "rb");
  if (disk) {
    if (_fseeki64(disk, 0, SEEK_END) == 0) {
      const __int64 size = _ftelli64(disk);
      if (size >= 0 && _fseeki64(disk, 0, SEEK_SET) == 0) {
        file->Disk = disk;
        file->Size = static_cast<uint64_t>(size);
        snprintf(file->Where, sizeof(file->Where), "%s", name);
        return true;
      }
    }
    fclose(disk);  // a folder, or nothing that can be read: try the archives
  }
  dvCFileSystem* files = g_pCore ? g_pCore->FileSystem : nullptr;
  if (!files || !files->Files) return false;
  // Prefixes are tried in DataDir's order and the first member that loads wins. The disk was tried
  // before, so a loose file hides an archived one of the same name.
  for (const char* prefix : files->DataDir) {
    char memberName[512];
    const int length = snprintf(memberName, sizeof(memberName), "%s%s", prefix, name);
    if (length < 0 || length >= 256) continue;  // no catalogued name is that long
    const dvCZipEntry* entry = files->FindFile(memberName);
    if (!entry) continue;
    uint32_t size = 0;
    uint8_t* data = files->LoadFile(entry, &size);
    if (!data) continue;
    file->Member = data;
    file->Size = size;
    snprintf(file->Where, sizeof(file->Where), "%s from %s", memberName, entry->ZipFile);
    return true;
  }
  return false;
}

// The record is zeroed at the end, so releasing it a second time does nothing.
void dvReleaseSoundFile(dvSoundFile* file) {
  if (file->Disk) fclose(file->Disk);
  if (file->Member && g_pCore && g_pCore->FileSystem) {
    g_pCore->FileSystem->FreeFile(&file->Member);
  } else {
    free(file->Member);  // LoadFile's blocks are malloc's
  }
  memset(file, 0, sizeof(*file));
}

// The returned block is the caller's to free, and the file itself stays open. A file over
// maxBytes, a failed allocation or a short read gives null.
uint8_t* dvReadWholeSoundFile(dvSoundFile* file, uint64_t maxBytes) {
  if (file->Size > maxBytes) return nullptr;
  // The extra byte holds the terminating zero, and keeps the request above zero for an empty file.
  uint8_t* block = static_cast<uint8_t*>(malloc(static_cast<size_t>(file->Size) + 1));
  if (!block) return nullptr;
  if (file->Member) {
    memcpy(block, file->Member, static_cast<size_t>(file->Size));
  } else if (!file->Disk || _fseeki64(file->Disk, 0, SEEK_SET) != 0 ||
             fread(block, 1, static_cast<size_t>(file->Size), file->Disk) != file->Size) {
    free(block);
    return nullptr;
  }
  block[file->Size] = 0;
  return block;
}

// ---- music ------------------------------------------------------------------

struct dvSoundMusicSource {
  // Owned by the source. For Vorbis from disk its Disk is null, because the decoder holds the
  // handle.
  dvSoundFile File;
  bool Loop;
  bool JustRewound;  // the last thing done was going back to the start
  bool IsVorbis;
  dvVorbisStream* Vorbis;
  dvVorbisInfo VorbisInfo;
  dvWaveInfo Wave;
  uint64_t WaveDone;     // bytes of the data chunk read so far
  uint32_t FramesDone;   // frames handed out since the start
  uint8_t* Encoded;      // WAV: whole blocks read from the file
  uint32_t EncodedBytes;
  uint8_t* Decoded;      // their frames, converted
  // Counted in frames, not bytes. Those from DecodedAt up to DecodedFrames are still to be handed
  // out.
  uint32_t DecodedFrames, DecodedAt, DecodedCapacity;
};

namespace {

bool ReadSourceAt(void* user, uint64_t offset, void* out, uint32_t bytes) {
  dvSoundFile* file = static_cast<dvSoundFile*>(user);
  // Compared by subtraction so that offset + bytes cannot overflow: with Size 100, offset 90
  // leaves 10, and a request for 20 is refused.
  if (offset > file->Size || bytes > file->Size - offset) return false;
  if (file->Member) {
    memcpy(out, file->Member + offset, bytes);
    return true;
  }
  return _fseeki64(file->Disk, static_cast<__int64>(offset), SEEK_SET) == 0 &&
         fread(out, 1, bytes, file->Disk) == bytes;
}

// The next whole blocks of the data chunk, converted into Decoded.
bool DecodeMoreWave(dvSoundMusicSource* source) {
  const dvWaveInfo& wave = source->Wave;
  // Emptied first, so that each early return leaves nothing stale to hand out.
  source->DecodedFrames = source->DecodedAt = 0;
  if (source->WaveDone >= wave.DataBytes || source->FramesDone >= wave.Frames) return false;
  uint64_t left = wave.DataBytes - source->WaveDone;
  uint32_t take = left < source->EncodedBytes ? static_cast<uint32_t>(left) : source->EncodedBytes;
  if (!ReadSourceAt(&source->File, wave.DataOffset + source->WaveDone, source->Encoded, take))
    return false;  // the file changed under us: the stream ends
  source->WaveDone += take;
  uint32_t frames = dvConvertWaveBlocks(wave, source->Encoded, take, source->Decoded,
                                        source->DecodedCapacity);
  // The last block may decode to more frames than the file declares. With 1000 declared and two
  // blocks of 505, the 10 surplus frames are dropped. FramesDone is exact here because a refill
  // happens only once all decoded frames have been handed out.
  if (frames > wave.Frames - source->FramesDone) frames = wave.Frames - source->FramesDone;
  source->DecodedFrames = frames;
  return frames > 0;
}

// May return fewer frames than asked before the end on the Vorbis path; dvReadMusicSource calls
// again and takes only 0 as the end.
uint32_t ReadFrames(dvSoundMusicSource* source, uint8_t* out, uint32_t frames) {
  if (source->IsVorbis) {
    const uint32_t got = dvVorbisRead(source->Vorbis, reinterpret_cast<int16_t*>(out), frames);
    source->FramesDone += got;
    return got;
  }
  const uint32_t frameBytes = dvWaveOutFrameBytes(source->Wave);
  uint32_t got = 0;
  while (got < frames) {
    // Refills as often as the request needs. With 4096 frames to a refill, a request for 10000
    // copies 4096, 4096 and 1808, and leaves 2288 for the next call.
    if (source->DecodedAt == source->DecodedFrames && !DecodeMoreWave(source)) break;
    uint32_t n = source->DecodedFrames - source->DecodedAt;
    if (n > frames - got) n = frames - got;
    memcpy(out + got * frameBytes, source->Decoded + source->DecodedAt * frameBytes, n * frameBytes);
    source->DecodedAt += n;
    source->FramesDone += n;
    got += n;
  }
  return got;
}

}  // namespace

// Takes over the file whether it succeeds or fails: the caller's record is zeroed either way, so
// releasing it afterwards does nothing.
dvSoundMusicSource* dvOpenMusicSource(dvSoundFile* file, bool loop, const char** reason) {
  dvSoundMusicSource* source =
      static_cast<dvSoundMusicSource*>(calloc(1, sizeof(dvSoundMusicSource)));
  if (!source) {
    dvReleaseSoundFile(file);
    *reason = "out of memory";
    return nullptr;
  }
  source->File = *file;
  memset(file, 0, sizeof(*file));
  source->Loop = loop;

  uint8_t magic[4] = {0, 0, 0, 0};
  const bool haveMagic = ReadSourceAt(&source->File, 0, magic, 4);
  if (haveMagic && dvIsOgg(magic, 4)) {
    source->IsVorbis = true;
    if (source->File.Member) {
      source->Vorbis = dvVorbisOpenMemory(source->File.Member, static_cast<size_t>(source->File.Size),
                                          &source->VorbisInfo, reason);
    } else {
      // The look at the first four bytes moved the file position, and the decoder has to start at
      // the beginning.
      _fseeki64(source->File.Disk, 0, SEEK_SET);
      FILE* disk = source->File.Disk;
      source->File.Disk = nullptr;  // the decoder owns it now, and closes it
      source->Vorbis = dvVorbisOpenFile(disk, &source->VorbisInfo, reason);
    }
    if (!source->Vorbis) {
      dvCloseMusicSource(&source);
      return nullptr;
    }
    return source;
  }
  if (!dvReadWaveInfo(ReadSourceAt, &source->File, source->File.Size, &source->Wave, reason)) {
    // The reader's own reason is kept only for a file that does begin with RIFF, where it says
    // more.
    if (!haveMagic || memcmp(magic, "RIFF", 4) != 0) *reason = "not a sound file (neither RIFF WAVE nor Ogg)";
    dvCloseMusicSource(&source);
    return nullptr;
  }
  const dvWaveInfo& wave = source->Wave;
  // About 16 KB of whole blocks at a time; one block at least.
  uint32_t blocks = 16384 / wave.BlockAlign;
  // A block of 36 bytes gives 455 to a read, 16380 bytes; one of 20000 bytes would give none, and
  // nothing would ever be read.
  if (blocks == 0) blocks = 1;
  source->EncodedBytes = blocks * wave.BlockAlign;
  source->DecodedCapacity = blocks * wave.FramesPerBlock;
  source->Encoded = static_cast<uint8_t*>(malloc(source->EncodedBytes));
  source->Decoded = static_cast<uint8_t*>(
      malloc(static_cast<size_t>(source->DecodedCapacity) * dvWaveOutFrameBytes(wave)));
  if (!source->Encoded || !source->Decoded) {
    *reason = "out of memory";
    dvCloseMusicSource(&source);
    return nullptr;
  }
  return source;
}

void dvCloseMusicSource(dvSoundMusicSource** source) {
  if (!source || !*source) return;
  dvSoundMusicSource* s = *source;
  // The decoder goes before the file, since it may have been opened on File.Member, which the next
  // call frees.
  dvVorbisClose(&s->Vorbis);
  dvReleaseSoundFile(&s->File);
  free(s->Encoded);
  free(s->Decoded);
  free(s);
  *source = nullptr;
}

void dvMusicSourceFormat(const dvSoundMusicSource* source, dvSoundData* format) {
  memset(format, 0, sizeof(*format));
  if (source->IsVorbis) {
    format->Rate = source->VorbisInfo.Rate;
    format->Channels = source->VorbisInfo.Channels;
    // dvVorbisRead delivers int16_t samples.
    format->Bits = 16;
    format->Frames = source->VorbisInfo.Frames;
    CopyString(format->Codec, sizeof(format->Codec), "Vorbis");
  } else {
    format->Rate = source->Wave.Rate;
    format->Channels = source->Wave.Channels;
    format->Bits = source->Wave.OutBits;
    format->Frames = source->Wave.Frames;
    CopyString(format->Codec, sizeof(format->Codec), dvWaveCodecName(source->Wave));
  }
  // Size once decoded, not in the file: 44100 frames of 16-bit stereo are 176400 bytes.
  format->Bytes = format->Frames * format->Channels * (format->Bits / 8u);
}

// Leaves JustRewound to dvReadMusicSource, which needs it to notice an empty pass.
bool dvRewindMusicSource(dvSoundMusicSource* source) {
  if (!source) return false;
  // DecodeMoreWave refuses to go on once FramesDone reaches the total, so this has to return to
  // zero with WaveDone.
  source->FramesDone = 0;
  if (source->IsVorbis) return dvVorbisRewind(source->Vorbis);
  source->WaveDone = 0;
  // Drops frames decoded at the old position, which would otherwise be heard before the start. No
  // seek is needed, as ReadSourceAt seeks on each read from disk.
  source->DecodedFrames = source->DecodedAt = 0;
  return true;
}

uint32_t dvReadMusicSource(void* user, void* out, uint32_t bytes) {
  dvSoundMusicSource* source = static_cast<dvSoundMusicSource*>(user);
  const uint32_t frameBytes =
      source->IsVorbis ? source->VorbisInfo.Channels * 2u : dvWaveOutFrameBytes(source->Wave);
  // Rounds down to whole frames: 10 bytes at 4 a frame ask for 2 frames, and at most 8 is
  // returned.
  const uint32_t frames = bytes / frameBytes;
  uint32_t got = 0;
  while (got < frames) {
    const uint32_t n = ReadFrames(source, static_cast<uint8_t*>(out) + got * frameBytes, frames - got);
    if (n > 0) {
      // Any frame re-arms the rewind, so a short loop can repeat within one call: 1000 looping
      // frames fill a request for 2500 as 1000, 1000 and 500, with no gap at the seam.
      source->JustRewound = false;
      got += n;
      continue;
    }
    // At the end: a looping source starts over, unless it has just done so
    // and still gave nothing (a stream with no sound in it would spin).
    if (!source->Loop || source->JustRewound || !dvRewindMusicSource(source)) break;
    source->JustRewound = true;
  }
  // Less than the whole frames asked for makes dvCSoundStream::Fill mark the stream as ended.
  return got * frameBytes;
}
