// Video plug-in: AVI streams and their sound device. Nothing in the engine
// opens a stream yet; whatever a loader puts into the table is shared by
// count, stopped and released on its last Destroy and reported at shut-down.
#include "dvCPluginVideo.h"

#include <stdlib.h>
#include <string.h>

#include "dvCCore.h"
#include "dvCPluginSoundManager.h"
#include "dvLog.h"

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
