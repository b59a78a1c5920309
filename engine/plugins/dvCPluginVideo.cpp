// Video plug-in: AVI streams and their sound device. Create puts a stream
// into the table (video/dvVideoStream.cpp opens it); it is shared by count,
// stopped and released on its last Destroy and reported at shut-down.
#include "dvCPluginVideo.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "dvCCore.h"
#include "dvCMesh.h"
#include "dvCPluginSoundManager.h"
#include "dvCTextureManager.h"
#include "dvLog.h"
#include "dvString.h"
#include "dvVideoSound.h"
#include "dvVideoStream.h"

dvAVIFileLibraryFunc g_pAVIFileInit = AVIFileInit;
dvAVIFileLibraryFunc g_pAVIFileExit = AVIFileExit;

namespace {

const LONG kStoppedVolume = -5000;  // hundredths of a decibel: -50 dB

}  // namespace

void dvCPluginVideo::Clear() { memset(this, 0, sizeof(*this)); }

// The AVIFile library is opened first so that every Init, failed or not,
// pairs with the AVIFileExit in Shutdown.
bool dvCPluginVideo::Init(uint32_t streamsPerArray) {
  DV_LOG("dvCPluginVideo::Init", "Initializing dvCPluginVideo\n");
  Clear();
  g_pAVIFileInit();

  if (FAILED(g_pDirectSoundCreate8(nullptr, &DirectSound, nullptr))) {
    DirectSound = nullptr;
    DV_ERROR("dvCPluginVideo::Init", "Failed to create DirectSound8\n");
    return false;
  }
  HWND window = g_pCore ? g_pCore->WindowHandle : nullptr;
  if (FAILED(DirectSound->SetCooperativeLevel(window, DSSCL_PRIORITY))) {
    DV_ERROR("dvCPluginVideo::Init", "Failed to set the cooperative level\n");
    return false;
  }
  Streams.Init(sizeof(dvCVideoStream), streamsPerArray);
  return true;
}

void dvCPluginVideo::StopStream(dvCVideoStream* stream) {
  if (!stream || !stream->Playing) return;
  stream->Started = false;
  stream->Playing = false;
  stream->StartTime = 0.0;
  stream->Position = 0.0;
  if (!stream->SoundBuffer) return;
  stream->SoundBuffer->SetVolume(kStoppedVolume);
  stream->SoundBuffer->Stop();
  stream->SoundBuffer->SetCurrentPosition(0);
}

void dvCPluginVideo::Destroy(dvCVideoStream** stream) {
  if (!stream) return;
  dvCVideoStream* record = *stream;
  if (!record || record->Name[0] == 0 || record->ReferenceCount == 0) {
    *stream = nullptr;
    return;
  }
  if (--record->ReferenceCount > 0) {
    *stream = nullptr;
    return;
  }
  // A stream that is not ours keeps its handles; only its name is cleared.
  if (!Streams.FindArrayOf(record)) {
    DV_ERROR("dvCPluginVideo::Destroy", "Failed to destroy video stream: %s\n", record->Name);
    memset(record->Name, 0, sizeof(record->Name));
    return;
  }
  DV_LOG("dvCPluginVideo::Destroy", " Destroying video stream: %s\n", record->Name);
  StopStream(record);
  // The texture and the converter (which works in StreamData) go first.
  ReleaseExtras(record);

  if (record->SecondStream) {
    AVIStreamRelease(record->SecondStream);
    record->SecondStream = nullptr;
  }
  if (record->FirstStream) {
    AVIStreamRelease(record->FirstStream);
    record->FirstStream = nullptr;
  }
  free(record->StreamData);  // owned with FirstStream; never left behind
  record->StreamData = nullptr;
  if (record->File) {
    AVIFileRelease(record->File);
    record->File = nullptr;
  }
  if (record->GetFrame) {
    AVIStreamGetFrameClose(record->GetFrame);
    record->GetFrame = nullptr;
  }
  if (record->Object) {
    record->Object->Release();
    record->Object = nullptr;
  }
  // An archive member's copy, closed by now.
  if (record->TempFileName[0]) DeleteFileA(record->TempFileName);
  record->TempFileName[0] = 0;
  memset(record->Name, 0, sizeof(record->Name));
  Streams.ReleaseSlot(record);
  *stream = nullptr;
}

void dvCPluginVideo::Shutdown() {
  DV_LOG("dvCPluginVideo::Shutdown", "Shutting down dvCPluginVideo\n");
  Streams.VisitLive<dvCVideoStream>([this](dvCVideoStream& stream) {
    DV_ERROR("dvCPluginVideo::Shutdown", "Found not destroyed video stream: %s\n",
             stream.Name);
    // A stream whose count already reached zero is reported but left alone.
    if (stream.ReferenceCount == 0) return;
    stream.ReferenceCount = 1;
    dvCVideoStream* pointer = &stream;
    Destroy(&pointer);
  });
  Streams.Destroy();
  g_pAVIFileExit();
  if (DirectSound) DirectSound->Release();
  Clear();
}

// ---- playing -------------------------------------------------------------------

void dvCPluginVideo::ReleaseExtras(dvCVideoStream* stream) { dvReleaseVideoExtras(stream); }

dvCVideoStream* dvCPluginVideo::Create(const char* fileName) {
  if (!fileName || !fileName[0] || strlen(fileName) >= sizeof(dvCVideoStream::Name)) {
    DV_ERROR("dvCPluginVideo::Create", "Failed to open video: %s: the name is empty or too long\n",
             fileName ? fileName : "(null)");
    return nullptr;
  }
  if (!Streams.FirstArray && Streams.ElementSize == 0) {
    DV_ERROR("dvCPluginVideo::Create", "Failed to open video: %s: the video plug-in is not initialised\n",
             fileName);
    return nullptr;
  }
  dvCVideoStream* stream = Streams.FindByName<dvCVideoStream>(fileName);
  if (stream) {
    ++stream->ReferenceCount;
    return stream;
  }
  stream = Streams.TakeSlot<dvCVideoStream>();
  if (!stream) {
    DV_ERROR("dvCPluginVideo::Create", "Failed to open video: %s: there is no memory for its record\n", fileName);
    return nullptr;
  }
  CopyString(stream->Name, sizeof(stream->Name), fileName);
  if (!dvOpenVideoStream(DirectSound, stream)) {
    memset(stream->Name, 0, sizeof(stream->Name));
    Streams.ReleaseSlot(stream);
    return nullptr;
  }
  stream->ReferenceCount = 1;
  return stream;
}

namespace {

// Where the clock stands now, the sound's cursor read when it leads.
const double kStalled = 1.0;  // seconds without a clock reading: the sound's cursor may have gone round

void StartAt(dvCVideoStream* stream, double seconds, bool running);

double CurrentPosition(dvCVideoStream* stream) {
  if (!stream->Playing || !stream->Started) return stream->Position;
  const double now = dvVideoNow();
  const double since = now - stream->LastUpdate;
  stream->LastUpdate = now;
  if (stream->SoundRunning && since > kStalled) {
    // The frame loop stood still: the picture's clock goes on from where it
    // was by the counter, and the sound is started again there.
    const double position = stream->Position + since * stream->Speed;
    StartAt(stream, position < stream->Duration ? position : stream->Duration, true);
    return position;
  }
  if (stream->SoundRunning) {
    bool ended = false;
    const double position = dvFeedVideoSound(stream, &ended);
    if (!ended) return position;
    // The track is over: the counter takes the clock over from where it ended.
    stream->SoundRunning = false;
    stream->SoundBuffer->Stop();
    stream->StartTime = dvVideoNow() - position / stream->Speed;
    return position;
  }
  return (dvVideoNow() - stream->StartTime) * stream->Speed;
}

// Restarts clock and sound at seconds.
void StartAt(dvCVideoStream* stream, double seconds, bool running) {
  stream->Position = seconds;
  stream->LastUpdate = dvVideoNow();
  stream->StartTime = stream->LastUpdate - seconds / stream->Speed;
  stream->SoundRunning = false;
  if (stream->SoundBuffer) dvStartVideoSound(stream, seconds, running);
}

}  // namespace

bool dvCPluginVideo::Play(dvCVideoStream* stream, bool loop) {
  if (!stream || !stream->Name[0]) return false;
  stream->Loop = loop;
  if (stream->Playing && stream->Started) return true;
  if (stream->Ended || stream->Position >= stream->Duration) stream->Position = 0.0;
  stream->Ended = false;
  stream->Playing = stream->Started = true;
  StartAt(stream, stream->Position, true);
  return true;
}

void dvCPluginVideo::Pause(dvCVideoStream* stream) {
  if (!stream || !stream->Playing || !stream->Started) return;
  stream->Position = CurrentPosition(stream);
  stream->Started = false;
  stream->SoundRunning = false;
  if (stream->SoundBuffer) stream->SoundBuffer->Stop();
  // The clock may have moved past the frame the last Update showed: the
  // paused picture is the frame of the paused position.
  dvShowVideoFrame(stream, dvVideoFrameAt(stream, stream->Position));
}

void dvCPluginVideo::Stop(dvCVideoStream* stream) {
  if (!stream) return;
  StopStream(stream);
  // A stream that was only sought is rewound too.
  stream->Position = stream->StartTime = 0.0;
  stream->Ended = false;
  stream->SoundRunning = false;
  dvShowVideoFrame(stream, 0);
}

void dvCPluginVideo::Seek(dvCVideoStream* stream, double seconds) {
  if (!stream || !stream->Name[0]) return;
  if (!(seconds > 0.0)) seconds = 0.0;  // NaN too
  if (seconds > stream->Duration) seconds = stream->Duration;
  stream->Ended = false;
  StartAt(stream, seconds, stream->Playing && stream->Started);
  dvShowVideoFrame(stream, dvVideoFrameAt(stream, seconds));
}

void dvCPluginVideo::SetSpeed(dvCVideoStream* stream, double speed) {
  if (!stream) return;
  if (!(speed >= 0.25)) speed = 0.25;
  if (speed > 4.0) speed = 4.0;
  stream->Position = CurrentPosition(stream);
  stream->Speed = speed;
  stream->StartTime = dvVideoNow() - stream->Position / speed;
  dvSetVideoSoundSpeed(stream, speed);
}

double dvCPluginVideo::GetPosition(const dvCVideoStream* stream) const { return stream ? stream->Position : 0.0; }

void dvCPluginVideo::UpdateStream(dvCVideoStream* stream) {
  double position = CurrentPosition(stream);
  if (position >= stream->Duration) {
    if (stream->Loop && stream->Duration > 0.0) {
      position = fmod(position, stream->Duration);
      StartAt(stream, position, true);
    } else {
      // The last frame stays; Play starts again from the beginning.
      position = stream->Duration;
      stream->Ended = true;
      stream->Playing = stream->Started = stream->SoundRunning = false;
      if (stream->SoundBuffer) stream->SoundBuffer->Stop();
    }
  }
  stream->Position = position;
  ShowFrame(stream, dvVideoFrameAt(stream, position));
}

bool dvCPluginVideo::ShowFrame(dvCVideoStream* stream, int32_t frame) { return dvShowVideoFrame(stream, frame); }

void dvCPluginVideo::Update() {
  Streams.VisitLive<dvCVideoStream>([this](dvCVideoStream& stream) {
    if (stream.Playing && stream.Started) UpdateStream(&stream);
  });
}

void dvCPluginVideo::OnLostDevice() {
  Streams.VisitLive<dvCVideoStream>([this](dvCVideoStream& stream) {
    dvReleaseVideoTexture(&stream);
    if (!stream.Playing || !stream.Started) return;
    Pause(&stream);
    stream.ResumeAfterReset = true;
  });
}

void dvCPluginVideo::OnResetDevice() {
  Streams.VisitLive<dvCVideoStream>([this](dvCVideoStream& stream) {
    dvRemakeVideoTexture(&stream);
    if (!stream.ResumeAfterReset) return;
    stream.ResumeAfterReset = false;
    Play(&stream, stream.Loop);
  });
}

void dvCPluginVideo::ShowOnMaterial(dvCVideoStream* stream, dvCMaterial* material) {
  if (!stream || !stream->Texture || !material) return;
  dvCTexture*& slot = material->Textures[dvSlotBaseColour];
  if (slot == stream->Texture) return;
  ++stream->Texture->ReferenceCount;
  if (slot && g_pCore && g_pCore->TextureManager) g_pCore->TextureManager->Destroy(&slot);
  slot = stream->Texture;
}
