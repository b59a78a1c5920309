// Sound manager, loading and playing: files that are not what they claim,
// samples shared by name and found in archives, plays that duplicate one
// buffer, voice handles that outlive their sound, 3D and music streams on the
// real DirectSound device (the harness's ALSA null device), and a machine
// with no sound device. What is played is judged against outside decoders in
// tests/e2e/sound_player.sh; here the manager's bookkeeping and its errors.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "MediaTestSupport.h"
#include "ZipWriter.h"
#include "dvCFileSystem.h"
#include "dvCPluginSoundManager.h"

using namespace media_test;
using dvtest::SaveBytes;
using dvtest::ZipWriter;

namespace {

// Writes the low byte first, as RIFF fields require: 0x1234 goes out as 34 12. Bits above the low
// 16 are dropped, so Put32 can pass v >> 16 and callers can pass wider values.
void Put16(std::string* out, uint32_t v) { out->push_back(char(v & 0xFF)), out->push_back(char((v >> 8) & 0xFF)); }
void Put32(std::string* out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
// The size field holds the body's own length, without the 8 header bytes or the padding. An odd
// body gets one uncounted zero byte so that the next chunk starts on an even offset: 3 bytes give
// a size of 3 and 12 bytes in all.
std::string Chunk(const char* id, const std::string& body) {
  std::string out(id, 4);
  Put32(&out, uint32_t(body.size()));
  out += body;
  if (body.size() & 1) out.push_back(0);
  return out;
}
// Builds the 16-byte fmt body and checks nothing, so a test can ask for contradictions such as two
// 16-bit channels with a block of 2. Only the byte rate is derived: 22050 * 2 gives 44100.
std::string Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint16_t blockAlign) {
  std::string body;
  Put16(&body, tag);
  Put16(&body, channels);
  Put32(&body, rate);
  Put32(&body, rate * blockAlign);
  Put16(&body, blockAlign);
  Put16(&body, bits);
  return body;
}
// The RIFF size counts the four characters of WAVE and the chunks, but not the 8 bytes before
// them, hence the 4 added here.
std::string Riff(const std::string& chunks) {
  std::string out = "RIFF";
  Put32(&out, uint32_t(4 + chunks.size()));
  return out + "WAVE" + chunks;
}
// frames frames of 16-bit mono at rate, a ramp.
std::string Pcm16(uint32_t frames) {
  std::string data;
  // The mask wraps the ramp at 16 bits: sample 675 is 65475 and sample 676 is 65572 - 65536 = 36.
  // The values depend on i alone, so a test can build the same samples again and compare.
  for (uint32_t i = 0; i < frames; ++i) Put16(&data, (i * 97) & 0xFFFF);
  return data;
}
// Pcm16 is asked for frames * channels values because it knows nothing of channels: 441 stereo
// frames become 882 samples, 1764 bytes, in blocks of 4.
std::string Wave16(uint16_t channels, uint32_t rate, uint32_t frames) {
  return Riff(Chunk("fmt ", Fmt(1, channels, rate, 16, uint16_t(2 * channels))) +
              Chunk("data", Pcm16(frames * channels)));
}

// A proxy around the real device that counts the buffers made and duplicated.
class CountingDirectSound final : public IDirectSound8 {
 public:
  // The proxy made last, through which tests reach the counters. CreateCountingDirectSound sets it
  // and the fixture's TearDown deletes it.
  static CountingDirectSound* Last;
  // The proxy owns one reference to the real device and gives it back when its own count reaches
  // zero.
  IDirectSound8* Real;
  LONG References = 1;
  int Created = 0, Duplicated = 0;
  explicit CountingDirectSound(IDirectSound8* real) : Real(real) {}
  // Hands out the real device's interfaces, so calls made through a pointer obtained here pass the
  // counters by.
  STDMETHOD_(HRESULT, QueryInterface)(REFIID riid, void** object) override {
    return Real->QueryInterface(riid, object);
  }
  STDMETHOD_(ULONG, AddRef)() override { return (ULONG)++References; }
  // Unlike a usual COM object, the proxy does not delete itself at zero. It only lets go of the
  // real device, so Last and its counters stay readable until TearDown frees the object. No other
  // call may follow the last Release, since each one forwards to Real.
  STDMETHOD_(ULONG, Release)() override {
    LONG left = --References;
    if (left == 0) Real->Release();
    return (ULONG)left;
  }
  STDMETHOD(CreateSoundBuffer)(LPCDSBUFFERDESC desc, LPLPDIRECTSOUNDBUFFER buffer,
                               IUnknown* outer) override {
    // The primary buffer is left out, so Created counts sound buffers only. The count goes up
    // before the call is forwarded, so a failed attempt counts too.
    if (!(desc->dwFlags & DSBCAPS_PRIMARYBUFFER)) ++Created;
    return Real->CreateSoundBuffer(desc, buffer, outer);
  }
  STDMETHOD(GetCaps)(LPDSCAPS caps) override { return Real->GetCaps(caps); }
  STDMETHOD(DuplicateSoundBuffer)(LPDIRECTSOUNDBUFFER original,
                                  LPLPDIRECTSOUNDBUFFER duplicate) override {
    ++Duplicated;
    return Real->DuplicateSoundBuffer(original, duplicate);
  }
  STDMETHOD(SetCooperativeLevel)(HWND window, DWORD level) override {
    return Real->SetCooperativeLevel(window, level);
  }
  STDMETHOD(Compact)() override { return Real->Compact(); }
  STDMETHOD(GetSpeakerConfig)(LPDWORD config) override { return Real->GetSpeakerConfig(config); }
  STDMETHOD(SetSpeakerConfig)(DWORD config) override { return Real->SetSpeakerConfig(config); }
  STDMETHOD(Initialize)(LPCGUID guid) override { return Real->Initialize(guid); }
  STDMETHOD(VerifyCertification)(LPDWORD certified) override {
    return Real->VerifyCertification(certified);
  }
};
CountingDirectSound* CountingDirectSound::Last = nullptr;

// Has the signature of DirectSoundCreate8 so that it can stand in for it behind
// g_pDirectSoundCreate8. On failure neither *device nor Last is touched. On success the proxy
// takes over the one reference to the real device and starts with one reference of its own for the
// caller.
HRESULT WINAPI CreateCountingDirectSound(LPCGUID guid, LPDIRECTSOUND8* device, LPUNKNOWN outer) {
  IDirectSound8* real = nullptr;
  const HRESULT result = DirectSoundCreate8(guid, &real, outer);
  if (FAILED(result)) return result;
  CountingDirectSound::Last = new CountingDirectSound(real);
  *device = CountingDirectSound::Last;
  return result;
}

class SoundPlaying : public ::testing::Test {
 protected:
  TestCore core;
  dvCPluginSoundManager* manager = nullptr;

  // The creation hook must be in place before Init, or the manager would get a device that counts
  // nothing. The error file is removed last, so that each test sees only the lines it causes
  // itself.
  void SetUp() override {
    ASSERT_TRUE(core.Open(false));
    core.Core->FileSystem = new dvCFileSystem;
    core.Core->FileSystem->Clear();
    g_pDirectSoundCreate8 = CreateCountingDirectSound;
    manager = new dvCPluginSoundManager;
    manager->Clear();
    ASSERT_TRUE(manager->Init(4, 4));
    ASSERT_NE(manager->DirectSound, nullptr);
    remove("dvError.txt");
  }
  // The manager shuts down first, while the proxy and the file system still exist. The proxy can
  // be deleted only after that, because its Release does not free it. Putting the global hook back
  // keeps later tests in this process off the counting version.
  void TearDown() override {
    manager->Shutdown();
    delete manager;
    delete CountingDirectSound::Last;
    CountingDirectSound::Last = nullptr;
    g_pDirectSoundCreate8 = DirectSoundCreate8;
    core.Core->FileSystem->Shutdown();
    delete core.Core->FileSystem;
    core.Core->FileSystem = nullptr;
    core.Close();
  }
  dvCSoundSample* FromBytes(const char* name, const std::string& bytes) {
    return manager->CreateFromMemory(name, bytes.data(), uint32_t(bytes.size()));
  }
};

TEST_F(SoundPlaying, BadFilesGiveOneErrorLineNamingTheFileAndTheReason) {
  const std::string data = Chunk("data", Pcm16(64));
  const std::string fmt = Chunk("fmt ", Fmt(1, 1, 22050, 16, 2));
  std::string lyingData = Riff(fmt + data);
  // 12 bytes of RIFF header, 24 of fmt chunk and 4 of data id lead to byte 40, the low byte of the
  // data size. It was 0x80 for the 128 bytes present and now reads 240, while the RIFF size stays
  // right, so only the chunk check can object.
  lyingData[12 + fmt.size() + 4] = char(0xF0);  // the data chunk claims 240 bytes more
  // The explicit length of 6 keeps the zero byte inside the literal, which would otherwise end the
  // string after OggS.
  std::string ogg("OggS\0\x02", 6);
  // After 26 header bytes come a segment count of 1 and a segment length of 0x13 = 19, which is
  // the 8 characters of OpusHead plus 11 filler bytes. The page is thus framed as Ogg and fails on
  // its codec.
  ogg += std::string(20, '\0') + "\x01\x13" + "OpusHead" + std::string(11, '\x01');
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"cut off", Wave16(1, 22050, 64).substr(0, 30), "RIFF size past the end of the file"},
      {"lying chunk", lyingData, "a chunk size past the end of the file"},
      {"no fmt", Riff(data), "no fmt chunk"},
      {"no data", Riff(fmt), "no data chunk"},
      {"empty data", Riff(fmt + Chunk("data", "")), "no sound data"},
      {"zero channels", Riff(Chunk("fmt ", Fmt(1, 0, 22050, 16, 2)) + data), "zero channels"},
      {"six channels", Riff(Chunk("fmt ", Fmt(1, 6, 22050, 16, 12)) + data), "more than 2 channels"},
      {"rate 0", Riff(Chunk("fmt ", Fmt(1, 1, 0, 16, 2)) + data), "a rate of 0"},
      {"12-bit", Riff(Chunk("fmt ", Fmt(1, 1, 22050, 12, 2)) + data),
       "unsupported sample size (PCM takes 8, 16, 24 or 32 bits)"},
      {"block size lies", Riff(Chunk("fmt ", Fmt(1, 2, 22050, 16, 2)) + data),
       "a block size that does not match channels and sample size"},
      {"MP3 in WAV", Riff(Chunk("fmt ", Fmt(0x55, 1, 22050, 0, 1)) + data),
       "unsupported format (not PCM, float, IMA or Microsoft ADPCM)"},
      {"short fmt", Riff(Chunk("fmt ", "\x01\x00\x01\x00") + data), "fmt chunk shorter than 16 bytes"},
      {"Ogg not Vorbis", ogg, "not an Ogg Vorbis stream"},
      {"not sound", "Hello, I am a text file.\n", "not a sound file (neither RIFF WAVE nor Ogg)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removed for each case, so that the comparison below sees this case's line alone and a second
    // line would fail it.
    remove("dvError.txt");
    EXPECT_EQ(FromBytes("bad.wav", c.bytes), nullptr);
    EXPECT_EQ(PrefixedLines("dvError.txt"),
              std::vector<std::string>{std::string("dvCPluginSoundManager::Create - Failed to load sound: bad.wav (") +
                                       c.reason + ")"});
    // A failed load must not leave a record behind in the sample pool.
    EXPECT_EQ(manager->Samples.FirstArray->NumUsed, 0u);
  }
  // Everything else goes on: a good file loads and plays after them all.
  dvCSoundSample* good = FromBytes("good.wav", Wave16(1, 22050, 2205));
  ASSERT_NE(good, nullptr);
  EXPECT_NE(manager->Play(good, dvSoundPlayDefaults()).Record, nullptr);
  manager->StopAll();
  manager->Destroy(&good);
}

TEST_F(SoundPlaying, SamplesAreSharedByNameAndFoundOnDiskAndInArchives) {
  CreateDirectoryA("data", nullptr);
  ASSERT_TRUE(SaveBytes("disk.wav", Wave16(2, 44100, 441)));
  ASSERT_TRUE(ZipWriter().Stored("sfx/jump.wav", Wave16(1, 11025, 1102)).Finish().Save("data/sounds.zip"));
  // Init runs only now, after the archive has been saved, so that the archive is there to be
  // found; SetUp only cleared the file system.
  core.Core->FileSystem->Init();

  dvCSoundSample* disk = manager->Create("disk.wav");
  ASSERT_NE(disk, nullptr);
  const dvSoundData* data = static_cast<const dvSoundData*>(disk->Data);
  EXPECT_EQ(data->Channels, 2u);
  EXPECT_EQ(data->Rate, 44100u);
  EXPECT_EQ(data->Frames, 441u);
  EXPECT_STREQ(data->Codec, "PCM 16-bit");
  // 441 frames of 2 channels are 882 samples of 2 bytes. 16-bit PCM must come through loading byte
  // for byte.
  EXPECT_EQ(memcmp(dvSoundPcm(data), Pcm16(882).data(), 882 * 2), 0);

  dvCSoundSample* jump = manager->Create("sfx/jump.wav");  // data/sfx/jump.wav in data/sounds.zip
  ASSERT_NE(jump, nullptr);
  EXPECT_EQ(static_cast<const dvSoundData*>(jump->Data)->Frames, 1102u);
  // A second Create of the same name returns the same record and adds a reference, so each Create
  // needs its own Destroy. The record leaves the pool only with the last one.
  dvCSoundSample* again = manager->Create("sfx/jump.wav");
  EXPECT_EQ(again, jump);
  EXPECT_EQ(jump->ReferenceCount, 2u);

  EXPECT_EQ(manager->Create("missing.wav"), nullptr);
  EXPECT_EQ(PrefixedLines("dvError.txt"),
            std::vector<std::string>{"dvCPluginSoundManager::Create - Failed to load sound: missing.wav "
                                     "(no such file on disk or in the archives)"});
  manager->Destroy(&again);
  EXPECT_EQ(jump->ReferenceCount, 1u);
  manager->Destroy(&jump);
  manager->Destroy(&disk);
  EXPECT_EQ(manager->Samples.FirstArray->NumUsed, 0u);
}

TEST_F(SoundPlaying, PlaysDuplicateOneBufferAndVoicesOutliveTheirSound) {
  CountingDirectSound* device = CountingDirectSound::Last;
  dvCSoundSample* sample = FromBytes("hit.wav", Wave16(1, 22050, 22050));
  ASSERT_NE(sample, nullptr);
  EXPECT_EQ(device->Created, 1);  // the sample's own buffer, filled once

  dvSoundVoice voices[6];
  for (dvSoundVoice& voice : voices) {
    voice = manager->Play(sample, dvSoundPlayDefaults());
    ASSERT_NE(voice.Record, nullptr);
  }
  // Still the one buffer from loading: each play made a duplicate of it, and none created a buffer
  // of its own.
  EXPECT_EQ(device->Created, 1);
  EXPECT_EQ(device->Duplicated, 6);
  // The buffer pool is a chain of arrays and the six plays spill over into the second, so the used
  // records of both are added up.
  EXPECT_EQ(manager->Buffers.FirstArray->NumUsed + manager->Buffers.FirstArray->Next->NumUsed, 6u);
  for (const dvSoundVoice& voice : voices) EXPECT_TRUE(manager->IsPlaying(voice));
  EXPECT_TRUE(manager->SetVolume(voices[0], 0.25f));
  EXPECT_TRUE(manager->SetPan(voices[0], -0.5f));
  EXPECT_TRUE(manager->SetPitch(voices[0], 2.0f));
  DWORD frequency = 0;
  voices[0].Record->Buffer->GetFrequency(&frequency);
  // Pitch multiplies the sample's own rate: 22050 * 2.0 = 44100. The value is read from the
  // DirectSound buffer, not from the manager.
  EXPECT_EQ(frequency, 44100u);

  // A stopped voice's slot goes to the next play; the old handle no longer
  // reaches it.
  dvSoundVoice old = voices[0];
  manager->Stop(old);
  EXPECT_FALSE(manager->IsPlaying(old));
  dvSoundVoice next = {nullptr, 0};
  // The next play need not take the freed slot at once, as other slots may be free as well. Plays
  // are repeated until the record comes round again, and the limit of 8 keeps a slot that is never
  // reused from hanging the test.
  for (int i = 0; i < 8 && next.Record != old.Record; ++i) next = manager->Play(sample, dvSoundPlayDefaults());
  ASSERT_EQ(next.Record, old.Record);
  // Both handles now point to the same record, so the record pointer alone cannot tell them apart;
  // the handle's second field has to. Calls through the old handle must fail without touching the
  // new voice, as the Stop below also checks.
  EXPECT_FALSE(manager->SetVolume(old, 0.5f));
  manager->Stop(old);
  EXPECT_TRUE(manager->IsPlaying(next));

  manager->StopAll();
  for (const dvSoundVoice& voice : voices) EXPECT_FALSE(manager->IsPlaying(voice));
  manager->Destroy(&sample);
  // Using an outdated handle is no error to report: the refused calls above wrote nothing.
  EXPECT_TRUE(PrefixedLines("dvError.txt").empty());
}

TEST_F(SoundPlaying, ThreeDimensionalVoicesTakeMonoSamplesAndMove) {
  dvCSoundSample* mono = FromBytes("mono.wav", Wave16(1, 22050, 22050));
  dvCSoundSample* stereo = FromBytes("stereo.wav", Wave16(2, 22050, 22050));
  ASSERT_NE(mono, nullptr);
  ASSERT_NE(stereo, nullptr);
  const dvCVector3 right = {3.0f, 0.0f, 0.0f}, still = {0.0f, 0.0f, 0.0f};
  // A stereo sample is refused with an empty voice and one error line, and is not mixed down to
  // mono.
  EXPECT_EQ(manager->Play3D(stereo, right, dvSoundPlayDefaults()).Record, nullptr);
  EXPECT_EQ(PrefixedLines("dvError.txt"),
            std::vector<std::string>{"dvCPluginSoundManager::Play3D - Failed to play sound: stereo.wav "
                                     "(3D takes mono samples; this one is stereo)"});
  dvSoundVoice voice = manager->Play3D(mono, right, dvSoundPlayDefaults());
  ASSERT_NE(voice.Record, nullptr);
  ASSERT_NE(voice.Record->Buffer3D, nullptr);
  // The engine's +Z is DirectSound's -Z.
  const dvCVector3 behind = {0.0f, 1.0f, 5.0f};
  EXPECT_TRUE(manager->SetPosition(voice, behind, still));
  // Position changes are deferred until Update, so the buffer may be asked for its position only
  // after this call.
  manager->Update();  // commits the frame's 3D settings
  D3DVECTOR at;
  voice.Record->Buffer3D->GetPosition(&at);
  EXPECT_FLOAT_EQ(at.x, 0.0f);
  EXPECT_FLOAT_EQ(at.y, 1.0f);
  EXPECT_FLOAT_EQ(at.z, -5.0f);
  EXPECT_TRUE(manager->SetDistances(voice, 2.0f, 50.0f));
  EXPECT_FALSE(manager->SetPan(voice, 0.5f));  // 3D buffers have no pan
  manager->Stop(voice);
  manager->Destroy(&mono);
  manager->Destroy(&stereo);
}

// A stream of a 0.3 s WAV file on disk: it plays to its end and stops by
// itself, starts over on Play, loops when asked to, and a fade with a stop
// ends it.
TEST_F(SoundPlaying, MusicStreamsPlayToTheirEndLoopAndFade) {
  ASSERT_TRUE(SaveBytes("tune.wav", Wave16(2, 22050, 6615)));
  dvCSoundMusic* music = manager->OpenMusic("tune.wav", false);
  ASSERT_NE(music, nullptr);
  // Opening a name that is already open returns the same stream, and opens are not counted: the
  // single CloseMusic below undoes both, as the empty pool at the end of the test confirms.
  EXPECT_EQ(manager->OpenMusic("tune.wav", false), music);
  EXPECT_FALSE(music->IsPlaying());
  ASSERT_TRUE(music->Play());
  // Waits at most 1000 turns of 5 ms, far more than the 0.3 s tune needs, so a stream that never
  // ends fails the checks below and does not hang.
  for (int i = 0; i < 1000 && music->IsPlaying(); ++i) {
    Sleep(5);
    manager->Update();
  }
  EXPECT_FALSE(music->IsPlaying());
  EXPECT_TRUE(music->Finished);
  // 6615 frames / 22050 = 0.3 s. The tolerance of 0.001 s is about 22 frames, so the played time
  // has to stop with the sound's own end.
  EXPECT_NEAR(music->Stream.PlayedSeconds(), 0.3, 0.001);
  ASSERT_TRUE(music->Play());  // from the start again
  EXPECT_TRUE(music->IsPlaying());
  manager->CloseMusic(&music);
  EXPECT_EQ(music, nullptr);

  dvCSoundMusic* loop = manager->OpenMusic("tune.wav", true);
  ASSERT_NE(loop, nullptr);
  ASSERT_TRUE(loop->Play());
  // A second stream beside it, of another file: both play.
  ASSERT_TRUE(SaveBytes("ambience.wav", Wave16(1, 11025, 11025)));
  dvCSoundMusic* second = manager->OpenMusic("ambience.wav", true);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(second, loop);
  ASSERT_TRUE(second->Play());
  // PlayedSeconds keeps adding up over the loops and does not restart with each round: 1.0 s of a
  // 0.3 s tune means more than three rounds.
  for (int i = 0; i < 2000 && loop->Stream.PlayedSeconds() < 1.0; ++i) {
    Sleep(5);
    manager->Update();
  }
  EXPECT_TRUE(loop->IsPlaying());
  EXPECT_GE(loop->Stream.PlayedSeconds(), 1.0);  // three times round and more
  EXPECT_TRUE(second->IsPlaying());
  EXPECT_GE(second->Stream.PlayedSeconds(), 0.5);
  manager->CloseMusic(&second);
  loop->Pause();
  const double paused = loop->Stream.PlayedSeconds();
  Sleep(50);
  manager->Update();
  // Exact equality is meant: during a pause neither the passing time nor Update may move the
  // played position.
  EXPECT_EQ(loop->Stream.PlayedSeconds(), paused);
  loop->Resume();
  // The stream loops and would never end by itself, so only the fade's stop can finish the wait
  // below.
  loop->Fade(0.0f, 0.2f, true);
  for (int i = 0; i < 1000 && loop->IsPlaying(); ++i) {
    Sleep(5);
    manager->Update();
  }
  EXPECT_FALSE(loop->IsPlaying());
  EXPECT_EQ(loop->Stream.Volume, 0.0f);
  manager->CloseMusic(&loop);
  EXPECT_EQ(manager->Music.FirstArray->NumUsed, 0u);
}

// Does not use the fixture, whose SetUp insists on a working device. The hook is replaced before
// Init, and every later call runs on a manager whose Init failed.
TEST(SoundPlayingWithoutDevice, EveryCallFailsQuietlyAndNothingBreaks) {
  TestCore core;
  ASSERT_TRUE(core.Open(false));
  remove("dvError.txt");
  g_pDirectSoundCreate8 = CreateNoDirectSound;
  dvCPluginSoundManager manager;
  manager.Clear();
  EXPECT_FALSE(manager.Init(4, 4));
  // A valid file, so that the load below can fail only for want of a device.
  std::string wave = Wave16(1, 22050, 100);
  // Init's line said it all: the calls fail without one of their own.
  EXPECT_EQ(manager.CreateFromMemory("a.wav", wave.data(), uint32_t(wave.size())), nullptr);
  const dvCVector3 origin = {0.0f, 0.0f, 0.0f};
  // No sample can be loaded without a device, so null is what a caller would be holding here.
  EXPECT_EQ(manager.Play(nullptr, dvSoundPlayDefaults()).Record, nullptr);
  EXPECT_EQ(manager.Play3D(nullptr, origin, dvSoundPlayDefaults()).Record, nullptr);
  EXPECT_EQ(manager.OpenMusic("a.wav", true), nullptr);
  EXPECT_FALSE(manager.IsPlaying(dvSoundVoice{nullptr, 0}));
  manager.Stop(dvSoundVoice{nullptr, 0});
  manager.StopAll();
  manager.SetListener(origin, origin, origin);
  manager.SetRolloff(2.0f);
  manager.Update();
  // Shutdown has to cope with an Init that failed halfway, and Clear with a manager already shut
  // down.
  manager.Shutdown();
  manager.Clear();
  // Read after all the calls, so a line added by any one of them would show up here.
  EXPECT_EQ(PrefixedLines("dvError.txt"),
            std::vector<std::string>{"dvCPluginSoundManager::Init - Failed to create DirectSound8"});
  g_pDirectSoundCreate8 = DirectSoundCreate8;
  core.Close();
}

}  // namespace
