// Sound manager: DirectSound device, samples and playing buffers.
// Nothing in the engine creates a sample or starts a buffer yet; whatever a
// loader puts into the tables is shared by count, released when finished and
// reported at shut-down.
#include "dvCPluginSoundManager.h"

#include <stdlib.h>
#include <string.h>

#include "dvCCore.h"
#include "dvLog.h"

dvDirectSoundCreateFunc g_pDirectSoundCreate8 = DirectSoundCreate8;
dvCPluginSoundManager* g_pSoundManager = nullptr;

void dvCPluginSoundManager::Clear() { memset(this, 0, sizeof(*this)); }

bool dvCPluginSoundManager::Init(uint32_t samplesPerArray, uint32_t buffersPerArray) {
  DV_LOG("dvCPluginSoundManager::Init", "Initializing dvCPluginSoundManager\n");
  Clear();
  g_pSoundManager = this;

  if (FAILED(g_pDirectSoundCreate8(nullptr, &DirectSound, nullptr))) {
    DirectSound = nullptr;
    DV_ERROR("dvCPluginSoundManager::Init", "Failed to create DirectSound8\n");
    return false;
  }
  // The device stays in DirectSound on failure: Shutdown releases it.
  HWND window = g_pCore ? g_pCore->WindowHandle : nullptr;
  if (FAILED(DirectSound->SetCooperativeLevel(window, DSSCL_PRIORITY))) {
    DV_ERROR("dvCPluginSoundManager::Init", "Failed to set the cooperative level\n");
    return false;
  }
  Samples.Init(sizeof(dvCSoundSample), samplesPerArray);
  Buffers.Init(sizeof(dvCSoundBuffer), buffersPerArray);
  return true;
}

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
}

void dvCPluginSoundManager::Destroy(dvCSoundSample** sample) {
  if (!sample) return;
  dvCSoundSample* record = *sample;
  *sample = nullptr;
  if (!record || record->Name[0] == 0 || record->ReferenceCount == 0) return;
  if (--record->ReferenceCount > 0) return;

  if (!Samples.FindArrayOf(record)) {
    DV_ERROR("dvCPluginSoundManager::Destroy", "Failed to destroy sound sample: %s\n",
             record->Name);
    memset(record->Name, 0, sizeof(record->Name));
    return;
  }
  DV_LOG("dvCPluginSoundManager::Destroy", " Destroying sound sample: %s\n", record->Name);
  free(record->Data);
  record->Data = nullptr;
  memset(record->Name, 0, sizeof(record->Name));
  Samples.ReleaseSlot(record);
}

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
    sample.ReferenceCount = 1;
    dvCSoundSample* pointer = &sample;
    Destroy(&pointer);
  });
  Samples.Destroy();

  if (DirectSound) DirectSound->Release();
  if (g_pSoundManager == this) g_pSoundManager = nullptr;
  Clear();
}
