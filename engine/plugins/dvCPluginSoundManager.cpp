// Sound manager: DirectSound device, samples, playing buffers and music.
// Samples are decoded once; each play duplicates the sample's buffer, which
// shares its memory, so that a sound played many times at once is held once.
#include "dvCPluginSoundManager.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "dvCCamera.h"
#include "dvCCore.h"
#include "dvLog.h"
#include "dvSoundMusicSource.h"
#include "dvString.h"
#include "dvVorbisDecoder.h"
#include "dvWaveReader.h"

// Decodes whole sound files into shared PCM samples, plays them through duplicated DirectSound
// buffers, and streams longer music from its source while it plays. Create and CreateFromMemory
// both lead to Make, which decodes and builds the 2D master buffer; Start duplicates a master into
// a slot of the buffer table and hands back a voice, which Live checks before a later call touches
// that slot. Listener moves, and voice moves when there is a listener, are deferred and wait in
// CommitPending for Update. Init has to succeed before anything plays, Update must run regularly
// to free ended buffers and feed the music, and Shutdown empties the tables before it releases the
// device.
dvDirectSoundCreateFunc g_pDirectSoundCreate8 = DirectSoundCreate8;

namespace {
// The 3D interfaces' identifiers, as DirectSound publishes them (MinGW-w64's
// dsound import library leaves these two out).
const GUID kIDirectSound3DListener = {
    0x279AFA84, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const GUID kIDirectSound3DBuffer = {
    0x279AFA86, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
}  // namespace
dvCPluginSoundManager* g_pSoundManager = nullptr;

// Zeroes the object without releasing anything, so it belongs before the setup in Init and after
// the releases in Shutdown. A table's zero ElementsPerArray is what Create, Start and OpenMusic
// later read as "not set up".
void dvCPluginSoundManager::Clear() { memset(this, 0, sizeof(*this)); }

// A failure returns before the tables are set up, so their ElementsPerArray stays zero and later
// loads and plays give up quietly. g_pSoundManager is set even then, and stays set until Shutdown.
bool dvCPluginSoundManager::Init(uint32_t samplesPerArray, uint32_t buffersPerArray) {
  DV_LOG("dvCPluginSoundManager::Init", "Initializing dvCPluginSoundManager\n");
  Clear();
  g_pSoundManager = this;

  if (FAILED(g_pDirectSoundCreate8(nullptr, &DirectSound, nullptr))) {
    // Later code tests this pointer to learn whether there is a device, and Shutdown releases it
    // when it is not null.
    DirectSound = nullptr;
    DV_ERROR("dvCPluginSoundManager::Init", "Failed to create DirectSound8\n");
    return false;
  }
  // The device stays in DirectSound on failure: Shutdown releases it.
  HWND window = g_pCore ? g_pCore->WindowHandle : nullptr;
  // On this failure DirectSound is not null but the tables are empty, which is why Start and
  // OpenMusic test both the device and ElementsPerArray.
  if (FAILED(DirectSound->SetCooperativeLevel(window, DSSCL_PRIORITY))) {
    DV_ERROR("dvCPluginSoundManager::Init", "Failed to set the cooperative level\n");
    return false;
  }
  Samples.Init(sizeof(dvCSoundSample), samplesPerArray);
  Buffers.Init(sizeof(dvCSoundBuffer), buffersPerArray);
  Music.Init(sizeof(dvCSoundMusic), kMusicPerArray);
  // The listener is optional: its failure gives a warning and Init still succeeds.
  OpenListener();
  return true;
}

// The listener lives on the primary buffer; without one, 3D sounds still
// play, heard from DirectSound's default place (the origin, looking along
// the engine's -Z).
void dvCPluginSoundManager::OpenListener() {
  // A primary buffer must be described with a size of zero and no wave format; the zeroed
  // structure provides both. DSBCAPS_CTRL3D is what makes the listener interface available on it.
  DSBUFFERDESC desc = {};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
  if (FAILED(DirectSound->CreateSoundBuffer(&desc, &Primary, nullptr)) || !Primary) {
    Primary = nullptr;
    DV_WARNING("dvCPluginSoundManager::Init", "No 3D listener: the primary buffer was refused\n");
    return;
  }
  if (FAILED(Primary->QueryInterface(kIDirectSound3DListener,
                                     reinterpret_cast<void**>(&Listener)))) {
    Listener = nullptr;
    DV_WARNING("dvCPluginSoundManager::Init", "No 3D listener: the primary buffer has none\n");
  }
}

// A failed status query counts as not playing, so Update releases such a buffer instead of keeping
// its slot for ever.
bool dvCPluginSoundManager::IsPlaying(const dvCSoundBuffer* buffer) {
  if (!buffer || !buffer->Buffer) return false;
  DWORD status = 0;
  if (FAILED(buffer->Buffer->GetStatus(&status))) return false;
  return (status & DSBSTATUS_PLAYING) != 0;
}

void dvCPluginSoundManager::StopAndRelease(dvCSoundBuffer* buffer) {
  if (!buffer || !buffer->Buffer) return;
  buffer->Buffer->Stop();
  buffer->Buffer->Release();
  // The pointer is cleared before ReleaseSlot, because dvSoundBufferInUse judges the slot by it.
  // From here on Live refuses old voices for this slot, even while their serial still matches.
  buffer->Buffer = nullptr;
  memset(buffer->Name, 0, sizeof(buffer->Name));
  // A record outside the table is still stopped and released; only the
  // table's counters are left alone.
  if (g_pSoundManager)
    g_pSoundManager->Buffers.ReleaseSlot(buffer, dvSoundBufferInUse());
}

// A buffer that ended by itself is released in the first frame after it
// ends, which frees its slot for the next sound.
void dvCPluginSoundManager::Update() {
  Buffers.VisitLive<dvCSoundBuffer>(
      [](dvCSoundBuffer& buffer) {
        if (!IsPlaying(&buffer)) StopAndRelease(&buffer);
      },
      dvSoundBufferInUse());

  if (ListenerCamera) {
    if (!ListenerCamera->Name[0]) {
      ListenerCamera = nullptr;  // destroyed: the listener stays where it was
    } else {
      // Elements 12 to 14 of the world matrix are the camera's place, 8 to 10 its local +Z
      // (forward) and 4 to 6 its local +Y (up).
      const float* w = ListenerCamera->Node.World.m;
      PlaceListener(dvCVector3{w[12], w[13], w[14]}, dvCVector3{w[8], w[9], w[10]},
                    dvCVector3{w[4], w[5], w[6]});
    }
  }
  // Runs after the camera was followed, so this frame's listener and the voices moved since the
  // last Update take effect together. The flag is cleared even without a listener, as there is
  // then nothing to commit.
  if (CommitPending && Listener) Listener->CommitDeferredSettings();
  CommitPending = false;
  Music.VisitLive<dvCSoundMusic>([](dvCSoundMusic& music) {
    // Playing is tested first, so a stream that was stopped or never started is not marked.
    // Finished tells dvCSoundMusic::Play to start from the beginning.
    if (music.Stream.Playing && !music.Stream.Update()) music.Finished = true;
  });
}

void dvCPluginSoundManager::Destroy(dvCSoundSample** sample) {
  if (!sample) return;
  dvCSoundSample* record = *sample;
  *sample = nullptr;
  // A count of zero is turned away here, since decrementing it would wrap to the largest unsigned
  // value and the record would look heavily shared.
  if (!record || record->Name[0] == 0 || record->ReferenceCount == 0) return;
  // With two holders the first call takes the count from 2 to 1 and returns here; the second
  // reaches 0 and goes on to free the sample.
  if (--record->ReferenceCount > 0) return;

  if (!Samples.FindArrayOf(record)) {
    DV_ERROR("dvCPluginSoundManager::Destroy", "Failed to destroy sound sample: %s\n",
             record->Name);
    memset(record->Name, 0, sizeof(record->Name));
    return;
  }
  DV_LOG("dvCPluginSoundManager::Destroy", " Destroying sound sample: %s\n", record->Name);
  // Duplicates still playing keep the memory they share with these.
  if (record->Master) record->Master->Release();
  if (record->Master3D) record->Master3D->Release();
  record->Master = record->Master3D = nullptr;
  // MakeMaster copied the PCM into DirectSound's own memory, so freeing this block cuts off no
  // sound that is still playing.
  free(record->Data);
  record->Data = nullptr;
  // An empty name marks a free sample slot, so it is cleared before the slot is given back.
  memset(record->Name, 0, sizeof(record->Name));
  Samples.ReleaseSlot(record);
}

// The order matters: playing buffers go first, then samples and music, then the listener and the
// primary buffer it came from, and the device that created them last.
void dvCPluginSoundManager::Shutdown() {
  DV_LOG("dvCPluginSoundManager::Shutdown", "Shutting down dvCPluginSoundManager\n");
  Buffers.VisitLive<dvCSoundBuffer>(
      [](dvCSoundBuffer& buffer) {
        DV_ERROR("dvCPluginSoundManager::Shutdown",
                 "Found not stopped direct sound buffer: %s\n", buffer.Name);
        StopAndRelease(&buffer);
      },
      dvSoundBufferInUse());
  Buffers.Destroy();

  Samples.VisitLive<dvCSoundSample>([this](dvCSoundSample& sample) {
    DV_ERROR("dvCPluginSoundManager::Shutdown", "Found not destroyed sound sample: %s\n",
             sample.Name);
    // A sample whose count already reached zero is reported but left alone.
    if (sample.ReferenceCount == 0) return;
    // Forces the count to one so that the single Destroy below frees the sample however many
    // holders it had; with 3 holders a plain Destroy would only bring it down to 2.
    sample.ReferenceCount = 1;
    dvCSoundSample* pointer = &sample;
    Destroy(&pointer);
  });
  Samples.Destroy();

  Music.VisitLive<dvCSoundMusic>([this](dvCSoundMusic& music) {
    DV_ERROR("dvCPluginSoundManager::Shutdown", "Found not closed music stream: %s\n", music.Name);
    dvCSoundMusic* pointer = &music;
    CloseMusic(&pointer);
  });
  Music.Destroy();
  if (Listener) Listener->Release();
  if (Primary) Primary->Release();

  if (DirectSound) DirectSound->Release();
  // Another manager may have been set up since and taken the global pointer; it is then left in
  // place.
  if (g_pSoundManager == this) g_pSoundManager = nullptr;
  Clear();
}

// ---- loading samples --------------------------------------------------------

dvSoundPlay dvSoundPlayDefaults() {
  dvSoundPlay how;
  how.Volume = 1.0f;
  how.Pan = 0.0f;
  how.Pitch = 1.0f;
  how.Loop = false;
  how.MinDistance = DS3D_DEFAULTMINDISTANCE;
  how.MaxDistance = DS3D_DEFAULTMAXDISTANCE;
  return how;
}

namespace {

// A file may be as large as a sample can be when decoded to 16-bit stereo.
const uint64_t kMaxSoundFileBytes = 512ull << 20;

// Decodes the whole file (WAV or Ogg Vorbis) into a Data block; null with
// *reason set.
dvSoundData* Decode(const uint8_t* bytes, uint64_t size, uint32_t maxFrames, const char** reason) {
  if (dvIsOgg(bytes, static_cast<size_t>(size))) {
    dvVorbisInfo info;
    uint32_t frames = 0;
    // The decoder is asked to keep sizeof(dvSoundData) bytes free at the front of its block, so
    // the header is written there and the PCM follows it directly, where dvSoundPcm looks for it.
    uint8_t* block = dvVorbisDecodeAll(bytes, static_cast<size_t>(size), sizeof(dvSoundData),
                                       maxFrames, &info, &frames, reason);
    if (!block) return nullptr;
    dvSoundData* data = reinterpret_cast<dvSoundData*>(block);
    memset(data, 0, sizeof(*data));
    data->Rate = info.Rate;
    data->Channels = info.Channels;
    data->Bits = 16;
    data->Frames = frames;
    // Two bytes per 16-bit sample: 48000 stereo frames give 192000 bytes. At the limit of
    // kMaxSampleFrames, 28800000 stereo frames give 115200000 bytes, well within 32 bits.
    data->Bytes = frames * info.Channels * 2u;
    CopyString(data->Codec, sizeof(data->Codec), "Vorbis");
    return data;
  }
  dvWaveInfo* wave = static_cast<dvWaveInfo*>(malloc(sizeof(dvWaveInfo)));
  if (!wave) {
    *reason = "out of memory";
    return nullptr;
  }
  if (!dvReadWaveInfo(bytes, static_cast<size_t>(size), wave, reason)) {
    // Data that does not begin with RIFF gets this clearer reason; a damaged RIFF file keeps the
    // one the reader gave. The size is tested first so that memcmp never reads past a file shorter
    // than four bytes.
    if (size < 4 || memcmp(bytes, "RIFF", 4) != 0) *reason = "not a sound file (neither RIFF WAVE nor Ogg)";
    free(wave);
    return nullptr;
  }
  // Checked before the size is computed below, so an excessive frame count in a header can neither
  // overflow the multiplication nor ask for a huge block.
  if (wave->Frames > maxFrames) {
    free(wave);
    *reason = "too long to be held as a sample (stream it instead)";
    return nullptr;
  }
  const uint32_t pcmBytes = wave->Frames * dvWaveOutFrameBytes(*wave);
  dvSoundData* data = static_cast<dvSoundData*>(malloc(sizeof(dvSoundData) + pcmBytes));
  if (!data) {
    free(wave);
    *reason = "out of memory";
    return nullptr;
  }
  memset(data, 0, sizeof(*data));
  uint8_t* pcm = reinterpret_cast<uint8_t*>(data + 1);
  // The count the conversion returns, not the one in the header, goes into Frames and Bytes. If
  // fewer frames come out than were announced, the rest of the block is simply not counted as
  // sound.
  const uint32_t frames = dvConvertWaveBlocks(*wave, bytes + wave->DataOffset, wave->DataBytes, pcm,
                                              wave->Frames);
  data->Rate = wave->Rate;
  data->Channels = wave->Channels;
  data->Bits = wave->OutBits;
  data->Frames = frames;
  data->Bytes = frames * dvWaveOutFrameBytes(*wave);
  CopyString(data->Codec, sizeof(data->Codec), dvWaveCodecName(*wave));
  free(wave);
  // An empty sample is refused here, because MakeMaster would otherwise ask DirectSound for a
  // buffer of zero bytes.
  if (frames == 0) {
    free(data);
    *reason = "no sound data";
    return nullptr;
  }
  return data;
}

// Only the header fields are read, so OpenMusic can pass a dvSoundData with no PCM behind it. For
// 16-bit stereo at 44100 frames per second the block is 2 x 16 / 8 = 4 bytes and the rate 176400
// bytes per second.
void FormatOf(const dvSoundData* data, WAVEFORMATEX* format) {
  memset(format, 0, sizeof(*format));
  format->wFormatTag = WAVE_FORMAT_PCM;
  format->nChannels = data->Channels;
  format->nSamplesPerSec = data->Rate;
  format->wBitsPerSample = data->Bits;
  format->nBlockAlign = static_cast<WORD>(data->Channels * data->Bits / 8);
  format->nAvgBytesPerSec = data->Rate * format->nBlockAlign;
}

bool ValidName(const char* location, const char* what, const char* name) {
  if (!name || !name[0]) {
    SetLogLocation(__FILE__, location, __LINE__);
    LogError("Failed to create %s: empty name\n", what);
    return false;
  }
  // The Name arrays hold 255 characters and a terminator. A longer name is refused rather than
  // cut, since a cut name would no longer match the full one in FindByName.
  if (strlen(name) >= 256) {
    SetLogLocation(__FILE__, location, __LINE__);
    LogError("Failed to create %s: name longer than 255 characters: %.255s\n", what, name);
    return false;
  }
  return true;
}

}  // namespace

dvCSoundSample* dvCPluginSoundManager::Create(const char* name) {
  if (!Samples.ElementsPerArray) return nullptr;  // no device: Init said so
  if (!ValidName("dvCPluginSoundManager::Create", "sound sample", name)) return nullptr;
  // A live name is shared without touching the file again. Each successful Create therefore needs
  // its own Destroy, including those that return the same pointer.
  if (dvCSoundSample* shared = Samples.FindByName<dvCSoundSample>(name)) {
    ++shared->ReferenceCount;
    return shared;
  }
  dvSoundFile file;
  if (!dvFindSoundFile(name, &file)) {
    DV_ERROR("dvCPluginSoundManager::Create",
             "Failed to load sound: %s (no such file on disk or in the archives)\n", name);
    return nullptr;
  }
  uint8_t* bytes = dvReadWholeSoundFile(&file, kMaxSoundFileBytes);
  if (!bytes) {
    DV_ERROR("dvCPluginSoundManager::Create", "Failed to load sound: %s (%s)\n", file.Where,
             file.Size > kMaxSoundFileBytes ? "larger than 512 MB" : "cannot be read");
    dvReleaseSoundFile(&file);
    return nullptr;
  }
  dvCSoundSample* sample = Make(name, bytes, file.Size, file.Where);
  // Decoding wrote the PCM to a block of its own, so the raw file bytes are no longer needed,
  // whether Make succeeded or not.
  free(bytes);
  dvReleaseSoundFile(&file);
  return sample;
}

dvCSoundSample* dvCPluginSoundManager::CreateFromMemory(const char* name, const void* data,
                                                        uint32_t size) {
  if (!Samples.ElementsPerArray) return nullptr;  // no device: Init said so
  if (!ValidName("dvCPluginSoundManager::CreateFromMemory", "sound sample", name)) return nullptr;
  if (dvCSoundSample* shared = Samples.FindByName<dvCSoundSample>(name)) {
    ++shared->ReferenceCount;
    return shared;
  }
  // Tested after the lookup, so a name that is already live is shared even when the caller passes
  // no data.
  if (!data || size == 0) {
    DV_ERROR("dvCPluginSoundManager::CreateFromMemory", "Failed to load sound: %s (no data)\n", name);
    return nullptr;
  }
  return Make(name, static_cast<const uint8_t*>(data), size, name);
}

dvCSoundSample* dvCPluginSoundManager::Make(const char* name, const uint8_t* bytes, uint64_t size,
                                            const char* where) {
  if (!Samples.ElementsPerArray) return nullptr;  // no device: Init said so, the program goes on silent
  const char* reason = "unknown";
  // Decoding comes before TakeSlot, so a file that cannot be decoded never occupies a slot.
  dvSoundData* data = Decode(bytes, size, kMaxSampleFrames, &reason);
  if (!data) {
    DV_ERROR("dvCPluginSoundManager::Create", "Failed to load sound: %s (%s)\n", where, reason);
    return nullptr;
  }
  dvCSoundSample* sample = Samples.TakeSlot<dvCSoundSample>();
  if (!sample) {  // the container wrote the error line
    free(data);
    return nullptr;
  }
  DV_LOG("dvCPluginSoundManager::Create", " Creating sound sample: %s\n", name);
  CopyString(sample->Name, sizeof(sample->Name), name);
  sample->Data = data;
  sample->ReferenceCount = 1;
  if (DirectSound) MakeMaster(sample, false);  // a failure is reported; Play tries again
  return sample;
}

bool dvCPluginSoundManager::MakeMaster(dvCSoundSample* sample, bool in3D) {
  const dvSoundData* data = static_cast<const dvSoundData*>(sample->Data);
  WAVEFORMATEX format;
  FormatOf(data, &format);
  DSBUFFERDESC desc = {};
  desc.dwSize = sizeof(desc);
  // DirectSound does not allow pan and 3D control on the same buffer, and a duplicate has the
  // controls of its original; this is why a sample can need two masters. DSBCAPS_GLOBALFOCUS keeps
  // the sound audible when the window loses focus.
  desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY | DSBCAPS_GETCURRENTPOSITION2 |
                 DSBCAPS_GLOBALFOCUS | (in3D ? DSBCAPS_CTRL3D : DSBCAPS_CTRLPAN);
  desc.dwBufferBytes = data->Bytes;
  desc.lpwfxFormat = &format;
  if (in3D) desc.guid3DAlgorithm = DS3DALG_DEFAULT;
  IDirectSoundBuffer* buffer = nullptr;
  void* part[2] = {nullptr, nullptr};
  DWORD size[2] = {0, 0};
  if (FAILED(DirectSound->CreateSoundBuffer(&desc, &buffer, nullptr)) || !buffer ||
      FAILED(buffer->Lock(0, data->Bytes, &part[0], &size[0], &part[1], &size[1], 0))) {
    if (buffer) buffer->Release();
    DV_ERROR("dvCPluginSoundManager::Create", "Failed to create the sound buffer: %s\n", sample->Name);
    return false;
  }
  const uint8_t* pcm = dvSoundPcm(data);
  memcpy(part[0], pcm, size[0]);
  // Lock can hand back the range in two parts when it wraps round the end of the buffer; the
  // second pointer is null when it does not.
  if (part[1]) memcpy(part[1], pcm + size[0], size[1]);
  buffer->Unlock(part[0], size[0], part[1], size[1]);
  (in3D ? sample->Master3D : sample->Master) = buffer;
  return true;
}

// ---- playing ----------------------------------------------------------------

namespace {

LONG PanOf(float pan) {
  // Only NaN differs from itself; it becomes the centre, since the two range tests below would let
  // it through.
  if (!(pan == pan)) pan = 0.0f;
  if (pan > 1.0f) pan = 1.0f;
  if (pan < -1.0f) pan = -1.0f;
  // The far side is attenuated to 1 - |pan| of its level.
  const LONG farSide = dvGainToVolume(1.0f - fabsf(pan));
  // A positive DirectSound pan turns the left channel down, a negative one the right. For pan 0.5
  // the left side gets the attenuation of gain 0.5, negated to make it positive; for -0.5 the same
  // attenuation is passed as it is.
  return pan >= 0.0f ? -farSide : farSide;
}

DWORD FrequencyOf(uint32_t rate, float ratio) {
  // Written as a negated comparison so that NaN is caught along with zero and negative ratios; all
  // of them, and ratios above 10000, play at the sample's own rate.
  if (!(ratio > 0.0f) || ratio > 1e4f) ratio = 1.0f;
  double frequency = rate * static_cast<double>(ratio);
  // A rate of 44100 with ratio 2 gives 88200; results outside DirectSound's range are held at its
  // limits rather than refused.
  if (frequency < DSBFREQUENCY_MIN) frequency = DSBFREQUENCY_MIN;
  if (frequency > DSBFREQUENCY_MAX) frequency = DSBFREQUENCY_MAX;
  return static_cast<DWORD>(frequency + 0.5);
}

// The engine's right-handed coordinates in DirectSound's left-handed ones.
D3DVECTOR ToDirectSound(const dvCVector3& v) {
  D3DVECTOR out;
  out.x = v.x;
  out.y = v.y;
  // Used for places, directions and velocities alike, so they stay consistent: a forward of (0, 0,
  // -1) becomes (0, 0, 1), DirectSound's default front.
  out.z = -v.z;
  return out;
}

float Distance(float value, float fallback) {
  // Zero, negative, infinite and NaN distances all fail this test and give the fallback.
  return value > 0.0f && value < 3.0e38f ? value : fallback;
}

}  // namespace

dvSoundVoice dvCPluginSoundManager::Play(dvCSoundSample* sample, const dvSoundPlay& how) {
  return Start(sample, how, nullptr);
}

dvSoundVoice dvCPluginSoundManager::Play3D(dvCSoundSample* sample, const dvCVector3& position,
                                           const dvSoundPlay& how) {
  return Start(sample, how, &position);
}

dvSoundVoice dvCPluginSoundManager::Start(dvCSoundSample* sample, const dvSoundPlay& how,
                                          const dvCVector3* position) {
  dvSoundVoice voice = {nullptr, 0};
  if (!DirectSound || !Buffers.ElementsPerArray) return voice;  // silent: Init said why
  if (!sample || !sample->Name[0] || !sample->Data || !Samples.FindArrayOf(sample)) {
    DV_ERROR("dvCPluginSoundManager::Play", "Failed to play sound: %s (not a loaded sample)\n",
             sample && sample->Name[0] ? sample->Name : "(none)");
    return voice;
  }
  const dvSoundData* data = static_cast<const dvSoundData*>(sample->Data);
  const bool in3D = position != nullptr;
  // Refused before a 3D master is attempted, since 3D positioning works on a single channel.
  if (in3D && data->Channels != 1) {
    DV_ERROR("dvCPluginSoundManager::Play3D",
             "Failed to play sound: %s (3D takes mono samples; this one is stereo)\n", sample->Name);
    return voice;
  }
  IDirectSoundBuffer* master = in3D ? sample->Master3D : sample->Master;
  // The 3D master is built on the first 3D play, and a 2D master that failed at load is tried
  // again here.
  if (!master) {
    if (!MakeMaster(sample, in3D)) return voice;
    master = in3D ? sample->Master3D : sample->Master;
  }
  IDirectSoundBuffer* buffer = nullptr;
  if (FAILED(DirectSound->DuplicateSoundBuffer(master, &buffer)) || !buffer) {
    DV_ERROR("dvCPluginSoundManager::Play", "Failed to play sound: %s (no buffer)\n", sample->Name);
    return voice;
  }
  dvCSoundBuffer* record = Buffers.TakeSlot<dvCSoundBuffer>(dvSoundBufferInUse());
  if (!record) {  // the container wrote the error line
    // The duplicate is not yet owned by any record, so it has to be released here.
    buffer->Release();
    return voice;
  }
  record->Buffer = buffer;
  CopyString(record->Name, sizeof(record->Name), sample->Name);
  // Zero is skipped when the counter wraps, because Live takes serial 0 as an empty voice: after
  // 4294967295 comes 1.
  if (++NextSerial == 0) NextSerial = 1;
  record->Serial = NextSerial;
  // Kept so that SetPitch multiplies the sample's own rate. Setting pitch 2 twice on a 44100 Hz
  // sound gives 88200 both times, not 176400.
  record->BaseRate = data->Rate;
  if (in3D) {
    if (FAILED(buffer->QueryInterface(kIDirectSound3DBuffer,
                                      reinterpret_cast<void**>(&record->Buffer3D))))
      record->Buffer3D = nullptr;
    if (record->Buffer3D) {
      const D3DVECTOR at = ToDirectSound(*position);
      // Set at once rather than deferred, so that the sound is already in place when it starts
      // below.
      record->Buffer3D->SetPosition(at.x, at.y, at.z, DS3D_IMMEDIATE);
      const float minimum = Distance(how.MinDistance, DS3D_DEFAULTMINDISTANCE);
      record->Buffer3D->SetMinDistance(minimum, DS3D_IMMEDIATE);
      record->Buffer3D->SetMaxDistance(Distance(how.MaxDistance, DS3D_DEFAULTMAXDISTANCE), DS3D_IMMEDIATE);
    }
  } else {
    buffer->SetPan(PanOf(how.Pan));
  }
  buffer->SetVolume(dvGainToVolume(how.Volume));
  buffer->SetFrequency(FrequencyOf(data->Rate, how.Pitch));
  buffer->SetCurrentPosition(0);
  if (FAILED(buffer->Play(0, 0, how.Loop ? DSBPLAY_LOOPING : 0))) {
    DV_ERROR("dvCPluginSoundManager::Play", "Failed to play sound: %s (refused)\n", sample->Name);
    if (record->Buffer3D) record->Buffer3D->Release();
    record->Buffer3D = nullptr;
    // A refused play gives its slot back, and the caller receives the empty voice.
    StopAndRelease(record);
    return voice;
  }
  voice.Record = record;
  voice.Serial = record->Serial;
  return voice;
}

dvCSoundBuffer* dvCPluginSoundManager::Live(dvSoundVoice voice) const {
  // If a voice holds serial 7 and its slot now plays serial 8, the mismatch gives null, so the old
  // voice cannot stop or change the newer sound.
  if (!voice.Record || voice.Serial == 0 || !voice.Record->Buffer ||
      voice.Record->Serial != voice.Serial)
    return nullptr;
  return voice.Record;
}

bool dvCPluginSoundManager::IsPlaying(dvSoundVoice voice) const {
  return IsPlaying(Live(voice));
}

void dvCPluginSoundManager::Stop(dvSoundVoice voice) {
  dvCSoundBuffer* record = Live(voice);
  if (!record) return;
  if (record->Buffer3D) record->Buffer3D->Release();
  record->Buffer3D = nullptr;
  StopAndRelease(record);
}

void dvCPluginSoundManager::StopAll() {
  Buffers.VisitLive<dvCSoundBuffer>(
      [](dvCSoundBuffer& buffer) {
        if (buffer.Buffer3D) buffer.Buffer3D->Release();
        buffer.Buffer3D = nullptr;
        StopAndRelease(&buffer);
      },
      dvSoundBufferInUse());
}

bool dvCPluginSoundManager::SetVolume(dvSoundVoice voice, float gain) {
  dvCSoundBuffer* record = Live(voice);
  return record && SUCCEEDED(record->Buffer->SetVolume(dvGainToVolume(gain)));
}

bool dvCPluginSoundManager::SetPan(dvSoundVoice voice, float pan) {
  dvCSoundBuffer* record = Live(voice);
  // 3D voices are refused because their master was made without pan control.
  return record && !record->Buffer3D && SUCCEEDED(record->Buffer->SetPan(PanOf(pan)));
}

bool dvCPluginSoundManager::SetPitch(dvSoundVoice voice, float ratio) {
  dvCSoundBuffer* record = Live(voice);
  return record && SUCCEEDED(record->Buffer->SetFrequency(FrequencyOf(record->BaseRate, ratio)));
}

bool dvCPluginSoundManager::SetPosition(dvSoundVoice voice, const dvCVector3& position,
                                        const dvCVector3& velocity) {
  dvCSoundBuffer* record = Live(voice);
  if (!record || !record->Buffer3D) return false;
  const D3DVECTOR at = ToDirectSound(position), speed = ToDirectSound(velocity);
  // Deferred to Update's one commit, when there is a listener to commit through.
  const DWORD when = Listener ? DS3D_DEFERRED : DS3D_IMMEDIATE;
  CommitPending = CommitPending || Listener != nullptr;
  // The velocity is set only if the position was accepted; either failure gives false.
  return SUCCEEDED(record->Buffer3D->SetPosition(at.x, at.y, at.z, when)) &&
         SUCCEEDED(record->Buffer3D->SetVelocity(speed.x, speed.y, speed.z, when));
}

bool dvCPluginSoundManager::SetDistances(dvSoundVoice voice, float minDistance, float maxDistance) {
  dvCSoundBuffer* record = Live(voice);
  if (!record || !record->Buffer3D) return false;
  return SUCCEEDED(record->Buffer3D->SetMinDistance(Distance(minDistance, DS3D_DEFAULTMINDISTANCE),
                                                    DS3D_IMMEDIATE)) &&
         SUCCEEDED(record->Buffer3D->SetMaxDistance(Distance(maxDistance, DS3D_DEFAULTMAXDISTANCE),
                                                    DS3D_IMMEDIATE));
}

// ---- the listener -----------------------------------------------------------

void dvCPluginSoundManager::PlaceListener(const dvCVector3& position, const dvCVector3& forward,
                                          const dvCVector3& up) {
  if (!Listener) return;
  const D3DVECTOR at = ToDirectSound(position), front = ToDirectSound(forward), top = ToDirectSound(up);
  Listener->SetPosition(at.x, at.y, at.z, DS3D_DEFERRED);
  Listener->SetOrientation(front.x, front.y, front.z, top.x, top.y, top.z, DS3D_DEFERRED);
  // Both settings above are deferred and stay unheard until Update commits them.
  CommitPending = true;
}

void dvCPluginSoundManager::SetListener(const dvCVector3& position, const dvCVector3& forward,
                                        const dvCVector3& up) {
  // Without this, the next Update would put the listener back at the followed camera.
  ListenerCamera = nullptr;
  PlaceListener(position, forward, up);
}

// Only the pointer is kept. Update reads the camera through it, including the Name that tells
// whether it was destroyed, so its memory must stay readable while it is followed.
void dvCPluginSoundManager::FollowCamera(const dvCCamera* camera) { ListenerCamera = camera; }

void dvCPluginSoundManager::SetRolloff(float factor) {
  if (!Listener) return;
  // The negated test sends NaN to the minimum as well as values below it.
  if (!(factor >= DS3D_MINROLLOFFFACTOR)) factor = DS3D_MINROLLOFFFACTOR;
  if (factor > DS3D_MAXROLLOFFFACTOR) factor = DS3D_MAXROLLOFFFACTOR;
  Listener->SetRolloffFactor(factor, DS3D_IMMEDIATE);
}

// ---- music ------------------------------------------------------------------

namespace {

// Finds the file and opens its decoder, with where it was found in where
// (sizeof(dvSoundFile::Where) bytes); null after one error line.
dvSoundMusicSource* OpenSource(const char* location, const char* name, bool loop, char* where) {
  dvSoundFile file;
  if (!dvFindSoundFile(name, &file)) {
    SetLogLocation(__FILE__, location, __LINE__);
    LogError("Failed to load sound: %s (no such file on disk or in the archives)\n", name);
    return nullptr;
  }
  // The file record is local to this function, so its location is copied out for the caller's
  // later messages.
  CopyString(where, sizeof(file.Where), file.Where);
  const char* reason = "unknown";
  dvSoundMusicSource* source = dvOpenMusicSource(&file, loop, &reason);
  if (!source) {
    SetLogLocation(__FILE__, location, __LINE__);
    LogError("Failed to load sound: %s (%s)\n", where, reason);
  }
  return source;
}

}  // namespace

dvCSoundMusic* dvCPluginSoundManager::OpenMusic(const char* name, bool loop) {
  if (!ValidName("dvCPluginSoundManager::OpenMusic", "music stream", name)) return nullptr;
  // Music is not reference-counted: a second open returns the same stream, its loop setting
  // unchanged, and a single CloseMusic closes it for every holder.
  if (dvCSoundMusic* open = Music.FindByName<dvCSoundMusic>(name)) return open;
  if (!DirectSound || !Music.ElementsPerArray) return nullptr;  // silent: Init said why
  char where[sizeof(dvSoundFile::Where)];
  dvSoundMusicSource* source = OpenSource("dvCPluginSoundManager::OpenMusic", name, loop, where);
  if (!source) return nullptr;
  dvSoundData format;
  dvMusicSourceFormat(source, &format);
  WAVEFORMATEX wave;
  FormatOf(&format, &wave);
  dvCSoundMusic* music = Music.TakeSlot<dvCSoundMusic>();
  if (!music) {
    dvCloseMusicSource(&source);
    return nullptr;
  }
  // Two seconds: a frame that stalls for a quarter of one leaves most of it queued.
  if (!music->Stream.Init(DirectSound, wave, 2.0f, dvReadMusicSource, source, where)) {
    dvCloseMusicSource(&source);
    Music.ReleaseSlot(music);
    return nullptr;
  }
  DV_LOG("dvCPluginSoundManager::OpenMusic", " Opening music stream: %s\n", name);
  CopyString(music->Name, sizeof(music->Name), name);
  // The record owns the source from here on; until this point each failure path closes it itself.
  music->Source = source;
  music->Loop = loop;
  return music;
}

bool dvCPluginSoundManager::DescribeFile(const char* name, dvSoundData* format) {
  // Done before the name is checked, so a failed call leaves an all-zero description; format
  // itself must not be null.
  memset(format, 0, sizeof(*format));
  if (!ValidName("dvCPluginSoundManager::DescribeFile", "sound description", name)) return false;
  char where[sizeof(dvSoundFile::Where)];
  dvSoundMusicSource* source = OpenSource("dvCPluginSoundManager::DescribeFile", name, false, where);
  if (!source) return false;
  dvMusicSourceFormat(source, format);
  dvCloseMusicSource(&source);
  return true;
}

void dvCPluginSoundManager::CloseMusic(dvCSoundMusic** music) {
  if (!music || !*music) return;
  dvCSoundMusic* record = *music;
  *music = nullptr;
  if (!record->Name[0] || !Music.FindArrayOf(record)) return;
  DV_LOG("dvCPluginSoundManager::CloseMusic", " Closing music stream: %s\n", record->Name);
  // The stream reads from the source through dvReadMusicSource, so it is shut down before the
  // source is closed.
  record->Stream.Shutdown();
  dvCloseMusicSource(&record->Source);
  memset(record->Name, 0, sizeof(record->Name));
  record->Loop = record->Finished = false;
  Music.ReleaseSlot(record);
}

bool dvCSoundMusic::Play() {
  if (!Stream.Buffer) return false;
  if (Finished || (Stream.Ended && !Stream.Playing)) {
    // The source goes back to its start before the stream is restarted, so that whatever the
    // stream reads next comes from the beginning.
    dvRewindMusicSource(Source);
    Stream.Restart();
    Finished = false;
  }
  // Playing stays true while paused, so calling Play on a paused stream continues it where it was.
  if (Stream.Playing) {
    Stream.Resume();
    return true;
  }
  return Stream.Play();
}

void dvCSoundMusic::Pause() { Stream.Pause(); }
void dvCSoundMusic::Resume() { Stream.Resume(); }

void dvCSoundMusic::Stop() {
  if (!Stream.Buffer) return;
  Stream.Stop();
  dvRewindMusicSource(Source);
  Stream.Restart();
  // Cleared so that the next Play does not rewind a second time.
  Finished = false;
}

void dvCSoundMusic::SetVolume(float gain) { Stream.SetVolume(gain); }
void dvCSoundMusic::SetPan(float pan) {
  if (Stream.Buffer) Stream.Buffer->SetPan(PanOf(pan));
}
void dvCSoundMusic::SetPitch(float ratio) {
  // The rate comes from the stream's own format, so repeated calls do not compound.
  if (Stream.Buffer) Stream.Buffer->SetFrequency(FrequencyOf(Stream.Format.nSamplesPerSec, ratio));
}
void dvCSoundMusic::Fade(float gain, float seconds, bool stopAtEnd) {
  Stream.Fade(gain, seconds, stopAtEnd);
}
bool dvCSoundMusic::IsPlaying() const { return Stream.Playing; }
