// Sound manager speed. Usage:
//   SoundBench SAMPLE.wav MUSIC.ogg FRAMES ROUNDS
// Plays 64 voices of SAMPLE (a mono WAV file) at once, looping, 16 of them
// in 3D and moving every frame, and MUSIC (an Ogg Vorbis file) as a looping
// stream, for FRAMES frames of an otherwise empty frame loop, in three modes,
// each once per round (the first mode changes every round):
//   engine  the sound manager: per frame SetPosition of the 16 moving voices,
//           SetListener, then Update (which releases ended buffers, commits
//           the 3D settings and refills the stream)
//   raw     the same DirectSound calls with no engine code: one buffer filled
//           with the same PCM and duplicated 64 times (16 with 3D control),
//           per frame GetStatus of every buffer, the 16 deferred moves and
//           the listener's, one commit, and the stream's ring refilled behind
//           its play cursor from the same decoder (stb_vorbis) into Lock's
//           memory
//   music   the manager with the stream alone: the streaming cost
// A frame sleeps 2 ms after its sound calls (the mixer moves on meanwhile);
// only the sound calls are timed. Prints one line per figure, "NAME VALUE..."
// with one value per round:
//   MODE_us         wall-clock microseconds of the sound calls per frame
//   MODE_cpu_us     the thread's processor time in them per frame
//   MODE_allocs     heap allocations per frame (engine and music modes)
//   music_cpu_per_audio_s  processor seconds of streaming per second of
//                   music streamed (the capture of this machine takes sound
//                   faster than real time, so this is the figure to scale
//                   to a 60 Hz frame: it times 1/60 s of music)
// Allocations are counted at the program's imports of malloc, calloc and
// realloc from the C runtime (as bench/Animation.cpp does): the engine and
// the decoder are linked in, so theirs pass there; DirectSound's own inside
// Wine are not seen.
#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "BenchAllocations.h"
#include "dvCCore.h"
#include "dvCPluginSoundManager.h"

#define STB_VORBIS_HEADER_ONLY
#include "stb/stb_vorbis.h"

namespace {

const int kVoices = 64, kVoices3D = 16;

double Now() {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return double(count.QuadPart) / double(frequency.QuadPart);
}
double ThreadCpu() {
  FILETIME created, ended, kernel, user;
  GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user);
  auto seconds = [](const FILETIME& t) {
    return double((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) * 1e-7;
  };
  return seconds(kernel) + seconds(user);
}

struct Timing {
  double Wall = 0, Cpu = 0, WallStart = 0, CpuStart = 0;
  void Start() {
    WallStart = Now();
    CpuStart = ThreadCpu();
  }
  void Stop() {
    Wall += Now() - WallStart;
    Cpu += ThreadCpu() - CpuStart;
  }
};

dvCVector3 Orbit(int voice, int frame) {
  const float angle = 0.01f * frame + voice * 0.4f;
  return dvCVector3{5.0f * cosf(angle), 0.5f * voice, 5.0f * sinf(angle)};
}

struct Result {
  double Us, CpuUs, Allocs, CpuPerAudioSecond;
};

// ---- the engine ------------------------------------------------------------------

Result RunEngine(const char* sampleFile, const char* musicFile, int frames, bool voices) {
  dvCPluginSoundManager* sound = new dvCPluginSoundManager;
  sound->Clear();
  Result result = {0, 0, 0, 0};
  if (!sound->Init(8, 16)) {
    fprintf(stderr, "no sound device\n");
    exit(1);
  }
  dvCSoundSample* sample = voices ? sound->Create(sampleFile) : nullptr;
  dvCSoundMusic* music = sound->OpenMusic(musicFile, true);
  if ((voices && !sample) || !music) {
    fprintf(stderr, "could not load %s or %s\n", sampleFile, musicFile);
    exit(1);
  }
  dvSoundVoice moving[kVoices3D];
  if (voices) {
    dvSoundPlay how = dvSoundPlayDefaults();
    how.Loop = true;
    how.Volume = 0.05f;
    for (int i = 0; i < kVoices - kVoices3D; ++i) sound->Play(sample, how);
    for (int i = 0; i < kVoices3D; ++i) moving[i] = sound->Play3D(sample, Orbit(i, 0), how);
  }
  music->Play();
  const dvCVector3 origin = {0, 0, 0}, forward = {0, 0, -1}, up = {0, 1, 0}, still = {0, 0, 0};
  for (int warm = 0; warm < 10; ++warm) {
    sound->Update();
    Sleep(2);
  }
  const double played = music->Stream.PlayedSeconds();
  Timing timing;
  const LONG allocations = g_Allocations;
  for (int frame = 0; frame < frames; ++frame) {
    timing.Start();
    if (voices) {
      for (int i = 0; i < kVoices3D; ++i) sound->SetPosition(moving[i], Orbit(i, frame), still);
      sound->SetListener(origin, forward, up);
    }
    sound->Update();
    timing.Stop();
    Sleep(2);
  }
  result.Allocs = double(g_Allocations - allocations) / frames;
  result.Us = timing.Wall / frames * 1e6;
  result.CpuUs = timing.Cpu / frames * 1e6;
  const double streamed = music->Stream.PlayedSeconds() - played;
  result.CpuPerAudioSecond = streamed > 0 ? timing.Cpu / streamed : 0;
  sound->StopAll();
  sound->CloseMusic(&music);
  sound->Destroy(&sample);
  sound->Shutdown();
  delete sound;
  return result;
}

// ---- the same DirectSound calls, no engine code ------------------------------------

struct RawStream {
  IDirectSoundBuffer* Buffer;
  stb_vorbis* Decoder;
  int Channels;
  DWORD Bytes, Written, LastPlay;
  void Fill(DWORD offset, DWORD bytes) {
    void* part[2];
    DWORD size[2];
    if (FAILED(Buffer->Lock(offset, bytes, &part[0], &size[0], &part[1], &size[1], 0))) return;
    for (int i = 0; i < 2; ++i) {
      if (!part[i]) continue;
      short* out = static_cast<short*>(part[i]);
      int want = int(size[i] / 2);
      while (want > 0) {
        int got = stb_vorbis_get_samples_short_interleaved(Decoder, Channels, out, want) * Channels;
        if (got == 0) {
          stb_vorbis_seek_start(Decoder);
          continue;
        }
        out += got;
        want -= got;
      }
    }
    Buffer->Unlock(part[0], size[0], part[1], size[1]);
  }
};

Result RunRaw(const char* sampleFile, const char* musicFile, int frames) {
  IDirectSound8* device = nullptr;
  DirectSoundCreate8(nullptr, &device, nullptr);
  device->SetCooperativeLevel(g_pCore->WindowHandle, DSSCL_PRIORITY);
  DSBUFFERDESC desc = {};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
  IDirectSoundBuffer* primary = nullptr;
  device->CreateSoundBuffer(&desc, &primary, nullptr);
  IDirectSound3DListener* listener = nullptr;
  const GUID listenerId = {0x279AFA84, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
  const GUID buffer3DId = {0x279AFA86, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
  primary->QueryInterface(listenerId, reinterpret_cast<void**>(&listener));

  // The sample's PCM: the data chunk of a 16-bit mono WAV file, as it is.
  FILE* file = fopen(sampleFile, "rb");
  std::vector<uint8_t> bytes;
  if (file) {
    fseek(file, 0, SEEK_END);
    bytes.resize(size_t(ftell(file)));
    fseek(file, 0, SEEK_SET);
    if (fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) bytes.clear();
    fclose(file);
  }
  size_t at = 12, dataAt = 0, dataBytes = 0;
  while (at + 8 <= bytes.size()) {
    uint32_t size;
    memcpy(&size, &bytes[at + 4], 4);
    if (memcmp(&bytes[at], "data", 4) == 0) {
      dataAt = at + 8;
      dataBytes = std::min<size_t>(size, bytes.size() - dataAt);
      break;
    }
    at += 8 + size + (size & 1);
  }
  WAVEFORMATEX format = {WAVE_FORMAT_PCM, 1, 48000, 96000, 2, 16, 0};
  memcpy(&format.nSamplesPerSec, &bytes[24], 4);
  format.nAvgBytesPerSec = format.nSamplesPerSec * 2;
  IDirectSoundBuffer* masters[2] = {nullptr, nullptr};
  for (int k = 0; k < 2; ++k) {
    DSBUFFERDESC d = {};
    d.dwSize = sizeof(d);
    d.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY | DSBCAPS_GETCURRENTPOSITION2 |
                DSBCAPS_GLOBALFOCUS | (k ? DSBCAPS_CTRL3D : DSBCAPS_CTRLPAN);
    d.dwBufferBytes = DWORD(dataBytes);
    d.lpwfxFormat = &format;
    device->CreateSoundBuffer(&d, &masters[k], nullptr);
    void* p1;
    void* p2;
    DWORD s1, s2;
    masters[k]->Lock(0, d.dwBufferBytes, &p1, &s1, &p2, &s2, 0);
    memcpy(p1, &bytes[dataAt], s1);
    masters[k]->Unlock(p1, s1, p2, s2);
  }
  IDirectSoundBuffer* voices[kVoices];
  IDirectSound3DBuffer* voices3D[kVoices3D];
  for (int i = 0; i < kVoices; ++i) {
    const bool in3D = i >= kVoices - kVoices3D;
    device->DuplicateSoundBuffer(masters[in3D ? 1 : 0], &voices[i]);
    voices[i]->SetVolume(-2600);
    if (in3D) {
      IDirectSound3DBuffer*& b = voices3D[i - (kVoices - kVoices3D)];
      voices[i]->QueryInterface(buffer3DId, reinterpret_cast<void**>(&b));
      const dvCVector3 p = Orbit(i - (kVoices - kVoices3D), 0);
      b->SetPosition(p.x, p.y, -p.z, DS3D_IMMEDIATE);
    }
    voices[i]->Play(0, 0, DSBPLAY_LOOPING);
  }
  // The stream: a two-second ring refilled behind the play cursor.
  FILE* ogg = fopen(musicFile, "rb");
  int error = 0;
  RawStream stream = {};
  stream.Decoder = stb_vorbis_open_file(ogg, 1, &error, nullptr);
  const stb_vorbis_info info = stb_vorbis_get_info(stream.Decoder);
  stream.Channels = info.channels > 1 ? 2 : 1;
  WAVEFORMATEX streamFormat = {WAVE_FORMAT_PCM, WORD(stream.Channels), info.sample_rate,
                               info.sample_rate * 2u * stream.Channels, WORD(2 * stream.Channels), 16, 0};
  DSBUFFERDESC sd = {};
  sd.dwSize = sizeof(sd);
  sd.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY |
               DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS;
  stream.Bytes = sd.dwBufferBytes = info.sample_rate * 2 * streamFormat.nBlockAlign;
  sd.lpwfxFormat = &streamFormat;
  device->CreateSoundBuffer(&sd, &stream.Buffer, nullptr);
  stream.Fill(0, stream.Bytes);
  stream.Buffer->Play(0, 0, DSBPLAY_LOOPING);

  auto frameCalls = [&](int frame) {
    for (int i = 0; i < kVoices; ++i) {
      DWORD status = 0;
      voices[i]->GetStatus(&status);
    }
    for (int i = 0; i < kVoices3D; ++i) {
      const dvCVector3 p = Orbit(i, frame);
      voices3D[i]->SetPosition(p.x, p.y, -p.z, DS3D_DEFERRED);
      voices3D[i]->SetVelocity(0, 0, 0, DS3D_DEFERRED);
    }
    listener->SetPosition(0, 0, 0, DS3D_DEFERRED);
    listener->SetOrientation(0, 0, 1, 0, 1, 0, DS3D_DEFERRED);
    listener->CommitDeferredSettings();
    DWORD play = 0, write = 0;
    stream.Buffer->GetCurrentPosition(&play, &write);
    play -= play % streamFormat.nBlockAlign;
    const DWORD done = (play + stream.Bytes - stream.LastPlay) % stream.Bytes;
    if (done) stream.Fill(stream.LastPlay, done);
    stream.LastPlay = play;
  };
  for (int warm = 0; warm < 10; ++warm) {
    frameCalls(0);
    Sleep(2);
  }
  Timing timing;
  for (int frame = 0; frame < frames; ++frame) {
    timing.Start();
    frameCalls(frame);
    timing.Stop();
    Sleep(2);
  }
  Result result = {timing.Wall / frames * 1e6, timing.Cpu / frames * 1e6, 0, 0};
  for (int i = 0; i < kVoices3D; ++i) voices3D[i]->Release();
  for (int i = 0; i < kVoices; ++i) {
    voices[i]->Stop();
    voices[i]->Release();
  }
  stream.Buffer->Stop();
  stream.Buffer->Release();
  stb_vorbis_close(stream.Decoder);
  masters[0]->Release();
  masters[1]->Release();
  listener->Release();
  primary->Release();
  device->Release();
  return result;
}

void Print(const char* name, const std::vector<double>& values) {
  printf("%s", name);
  for (double v : values) printf(" %.6g", v);
  printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: SoundBench SAMPLE.wav MUSIC.ogg FRAMES ROUNDS\n");
    return 2;
  }
  const int frames = atoi(argv[3]), rounds = atoi(argv[4]);
  AllocationCounter counter;
  if (!counter.Ready()) return 1;  // it said why
  dvCCore* core = new dvCCore;
  core->Clear();
  g_pCore = core;
  core->WindowHandle = CreateWindowExA(0, "STATIC", "SoundBench", WS_POPUP, 0, 0, 64, 64, nullptr,
                                       nullptr, nullptr, nullptr);
  std::vector<double> engineUs, engineCpu, engineAllocs, rawUs, rawCpu, musicUs, musicCpu,
      musicAllocs, musicPerSecond;
  for (int round = 0; round < rounds; ++round) {
    for (int k = 0; k < 3; ++k) {
      const int mode = (k + round) % 3;
      if (mode == 0) {
        const Result r = RunEngine(argv[1], argv[2], frames, true);
        engineUs.push_back(r.Us);
        engineCpu.push_back(r.CpuUs);
        engineAllocs.push_back(r.Allocs);
      } else if (mode == 1) {
        const Result r = RunRaw(argv[1], argv[2], frames);
        rawUs.push_back(r.Us);
        rawCpu.push_back(r.CpuUs);
      } else {
        const Result r = RunEngine(argv[1], argv[2], frames, false);
        musicUs.push_back(r.Us);
        musicCpu.push_back(r.CpuUs);
        musicAllocs.push_back(r.Allocs);
        musicPerSecond.push_back(r.CpuPerAudioSecond);
      }
    }
  }
  Print("engine_us", engineUs);
  Print("engine_cpu_us", engineCpu);
  Print("engine_allocs", engineAllocs);
  Print("raw_us", rawUs);
  Print("raw_cpu_us", rawCpu);
  Print("music_us", musicUs);
  Print("music_cpu_us", musicCpu);
  Print("music_allocs", musicAllocs);
  Print("music_cpu_per_audio_s", musicPerSecond);
  DestroyWindow(core->WindowHandle);
  delete core;
  g_pCore = nullptr;
  return 0;
}
