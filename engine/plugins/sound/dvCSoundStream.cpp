// The streaming buffer: a ring that is refilled behind the play cursor.
// Bytes are counted from Init (Written, Played) rather than as ring offsets,
// so that "how much is queued" never has to tell a full ring from an empty one.
#include "dvCSoundStream.h"

#include <math.h>
#include <string.h>

#include "dvLog.h"

// Streams PCM through a looping DirectSound buffer that the owner tops up by polling. Init fills
// the whole ring, Play starts it, and Update turns the play cursor's movement into Played, refills
// the gap through Fill and moves a fade on. Written minus Played is what is still queued, at most
// BufferBytes. The cursor's movement is known only modulo the ring's size, so Update has to run
// more often than once per buffer length.
LONG dvGainToVolume(float gain) {
  if (!(gain > 0.0f)) return DSBVOLUME_MIN;
  if (gain >= 1.0f) return DSBVOLUME_MAX;
  // Amplitude to hundredths of a decibel: a gain of 0.5 gives 2000 * -0.30103, rounded to -602.
  const double volume = 2000.0 * log10(static_cast<double>(gain));
  if (volume <= DSBVOLUME_MIN) return DSBVOLUME_MIN;
  return static_cast<LONG>(lround(volume));
}

void dvCSoundStream::Clear() { memset(this, 0, sizeof(*this)); }

bool dvCSoundStream::Init(IDirectSound8* device, const WAVEFORMATEX& format, float seconds,
                          dvSoundStreamRead read, void* user, const char* name) {
  Clear();
  if (!name) name = "";
  if (!device || !read) {
    DV_ERROR("dvCSoundStream::Init", "Failed to stream sound: %s (no sound device)\n", name);
    return false;
  }
  if (format.wFormatTag != WAVE_FORMAT_PCM || (format.wBitsPerSample != 8 &&
      format.wBitsPerSample != 16) || format.nChannels < 1 || format.nChannels > 2 ||
      format.nSamplesPerSec < DSBFREQUENCY_MIN || format.nSamplesPerSec > DSBFREQUENCY_MAX) {
    DV_ERROR("dvCSoundStream::Init", "Failed to stream sound: %s (unsupported format)\n", name);
    return false;
  }
  Format = format;
  // Derived here rather than taken from the caller: 16-bit stereo gives 4 bytes a frame, and at
  // 44100 Hz 176400 bytes a second.
  Format.nBlockAlign = static_cast<WORD>(format.nChannels * format.wBitsPerSample / 8);
  Format.nAvgBytesPerSec = Format.nSamplesPerSec * Format.nBlockAlign;
  Format.cbSize = 0;
  if (!(seconds >= 0.25f)) seconds = 0.25f;  // NaN too
  if (seconds > 8.0f) seconds = 8.0f;
  // The cast drops a partial frame before the multiplication, so the ring holds whole frames: 0.25
  // s of 44100 Hz 16-bit stereo is 11025 frames, 44100 bytes.
  BufferBytes = static_cast<uint32_t>(Format.nSamplesPerSec * seconds) * Format.nBlockAlign;

  DSBUFFERDESC desc = {};
  desc.dwSize = sizeof(desc);
  // Global focus keeps the stream audible while another program's window is in front.
  desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY |
                 DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS;
  desc.dwBufferBytes = BufferBytes;
  desc.lpwfxFormat = &Format;
  if (FAILED(device->CreateSoundBuffer(&desc, &Buffer, nullptr)) || !Buffer) {
    Buffer = nullptr;
    DV_ERROR("dvCSoundStream::Init", "Failed to create the sound buffer: %s\n", name);
    Clear();
    return false;
  }
  // The source has to be in place before Fill, which calls Read.
  Read = read;
  User = user;
  Volume = 1.0f;
  Fill(BufferBytes);
  return true;
}

void dvCSoundStream::Shutdown() {
  if (Buffer) {
    Buffer->Stop();
    Buffer->Release();
  }
  Clear();
}

uint32_t dvCSoundStream::WriteOffset() const {
  // Restart puts the ring back to offset 0 while Written counts on, hence the subtraction. With a
  // ring of 44100 bytes, Written 100000 and RestartAt 50000 the offset is 5900.
  return static_cast<uint32_t>((Written - RestartAt) % BufferBytes);
}

// Writes bytes bytes at the ring's write offset: the source's data while it
// lasts, then silence (so that the ring never replays old data before it stops).
void dvCSoundStream::Fill(uint32_t bytes) {
  // A partial frame is left out and not counted in Written, so a later call picks it up.
  bytes -= bytes % Format.nBlockAlign;
  if (!Buffer || bytes == 0) return;
  void* part[2] = {nullptr, nullptr};
  DWORD size[2] = {0, 0};
  // A range that runs over the ring's end comes back in two parts: 8000 bytes at offset 40000 of
  // 44100 are 4100 and then 3900.
  HRESULT result = Buffer->Lock(WriteOffset(), bytes, &part[0], &size[0], &part[1], &size[1], 0);
  if (result == DSERR_BUFFERLOST) {
    Buffer->Restore();
    result = Buffer->Lock(WriteOffset(), bytes, &part[0], &size[0], &part[1], &size[1], 0);
  }
  if (FAILED(result)) return;
  const int silence = Format.wBitsPerSample == 8 ? 0x80 : 0;
  for (int i = 0; i < 2; ++i) {
    if (!part[i] || size[i] == 0) continue;
    uint32_t got = 0;
    if (!Ended) {
      got = Read(User, part[i], size[i]);
      if (got > size[i]) got = size[i];  // a source that claims more than it was asked for
      got -= got % Format.nBlockAlign;
      if (got < size[i]) {
        Ended = true;
        // Taken before the silence is counted, so it marks the last real byte even though Written
        // goes on past it.
        SourceEnd = Written + got;
      }
    }
    if (got < size[i]) memset(static_cast<uint8_t*>(part[i]) + got, silence, size[i] - got);
    Written += size[i];
  }
  Buffer->Unlock(part[0], size[0], part[1], size[1]);
}

bool dvCSoundStream::Play() {
  if (!Buffer) return false;
  // A stream played to its end starts again only after Restart has cleared Ended.
  if (Ended && Played >= SourceEnd) return false;
  Paused = false;
  if (FAILED(Buffer->Play(0, 0, DSBPLAY_LOOPING))) return false;
  Playing = true;
  return true;
}

void dvCSoundStream::Pause() {
  if (!Buffer || !Playing || Paused) return;
  Buffer->Stop();
  Paused = true;
}

void dvCSoundStream::Resume() {
  if (!Buffer || !Playing || !Paused) return;
  Paused = false;
  Buffer->Play(0, 0, DSBPLAY_LOOPING);
}

void dvCSoundStream::Stop() {
  if (Buffer) Buffer->Stop();
  Playing = Paused = false;
}

void dvCSoundStream::Restart() {
  if (!Buffer) return;
  const bool wasPlaying = Playing && !Paused;
  Buffer->Stop();
  Buffer->SetCurrentPosition(0);
  // Both counters carry on instead of returning to zero, so a fade measured from FadeStart
  // continues across the restart. RestartAt and Ended must be set before Fill, which otherwise
  // would write at the wrong offset or put in silence.
  Written = Played;
  RestartAt = Played;
  LastPlayCursor = 0;
  Ended = false;
  SourceEnd = 0;
  Fill(BufferBytes);
  if (wasPlaying) Buffer->Play(0, 0, DSBPLAY_LOOPING);
}

void dvCSoundStream::SetVolume(float gain) {
  if (!(gain > 0.0f)) gain = 0.0f;
  if (gain > 1.0f) gain = 1.0f;
  Volume = gain;
  FadeBytes = 0;
  StopAfterFade = false;
  if (Buffer) Buffer->SetVolume(dvGainToVolume(gain));
}

void dvCSoundStream::Fade(float gain, float seconds, bool stopAtEnd) {
  if (!(gain > 0.0f)) gain = 0.0f;
  if (gain > 1.0f) gain = 1.0f;
  // Measured in bytes played, which is why a pause holds the fade: 2 s at 176400 bytes a second is
  // 352800 bytes.
  const double bytes = seconds > 0.0f ? static_cast<double>(seconds) * Format.nAvgBytesPerSec : 0.0;
  if (!(bytes >= 1.0)) {  // no length (or NaN): at once
    SetVolume(gain);
    if (stopAtEnd) Stop();
    return;
  }
  FadeFrom = Volume;
  FadeTo = gain;
  FadeStart = Played;
  FadeBytes = static_cast<uint64_t>(bytes);
  StopAfterFade = stopAtEnd;
}

bool dvCSoundStream::Update() {
  if (!Buffer || !Playing) return false;
  if (Paused) return true;

  DWORD play = 0, write = 0;
  if (FAILED(Buffer->GetCurrentPosition(&play, &write))) return true;
  play -= play % Format.nBlockAlign;
  if (play >= BufferBytes) play = 0;
  // Adding the ring's size handles a wrap: from 40000 to 2000 in 44100 bytes is 6100 bytes played.
  Played += (play + BufferBytes - LastPlayCursor) % BufferBytes;
  LastPlayCursor = play;
  // Keeps Written - Played from wrapping below zero in the refill size.
  if (Played > Written) Played = Written;

  if (Ended && Played >= SourceEnd) {
    Stop();
    return false;
  }
  Fill(BufferBytes - static_cast<uint32_t>(Written - Played));

  if (FadeBytes) {
    const uint64_t done = Played - FadeStart;
    if (done >= FadeBytes) {
      // Copied first because SetVolume clears StopAfterFade.
      const bool stop = StopAfterFade;
      SetVolume(FadeTo);
      if (stop) {
        Stop();
        return false;
      }
    } else {
      const float t = static_cast<float>(static_cast<double>(done) / static_cast<double>(FadeBytes));
      Volume = FadeFrom + (FadeTo - FadeFrom) * t;
      Buffer->SetVolume(dvGainToVolume(Volume));
    }
  }
  return true;
}

double dvCSoundStream::PlayedSeconds() const {
  if (!Format.nAvgBytesPerSec) return 0.0;
  uint64_t played = Played - RestartAt;
  // Leaves out the silence played after the source's last byte.
  if (Ended && Played > SourceEnd) played = SourceEnd - RestartAt;
  return static_cast<double>(played) / Format.nAvgBytesPerSec;
}
