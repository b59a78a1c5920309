// Sound manager: a DirectSound 8 device bound to the main window, a table of
// named, reference-counted samples and a table of the buffers that are
// playing. Owned by the application, which calls Update once per frame (after
// the console's) to release buffers that have finished playing; Shutdown
// reports and cleans up whatever is still playing or was never destroyed.
#pragma once

#include <windows.h>
#include <mmsystem.h>  // the wave format, left out by WIN32_LEAN_AND_MEAN
#include <dsound.h>
#include <stdint.h>

#include "dvCLinkedArrays.h"

// DirectSoundCreate8 unless a test wraps the real device in a recording
// proxy; both the sound manager and the video plug-in create through it.
typedef HRESULT(WINAPI* dvDirectSoundCreateFunc)(LPCGUID, LPDIRECTSOUND8*, LPUNKNOWN);
extern dvDirectSoundCreateFunc g_pDirectSoundCreate8;

struct dvCSoundSample {
  void* Data;               // heap block owned by the sample (malloc), may be null
  char Name[256];           // empty: free slot
  uint32_t ReferenceCount;  // holders of the sample
};

struct dvCSoundBuffer {
  IDirectSoundBuffer* Buffer;  // null: free slot
  char Name[256];              // what is playing, for messages
};

// The buffer table's slots are in use while they hold a buffer, not a name.
struct dvSoundBufferInUse {
  bool operator()(const dvCSoundBuffer& record) const { return record.Buffer != nullptr; }
};

class dvCPluginSoundManager {
 public:
  IDirectSound8* DirectSound;  // null when creation failed
  dvCLinkedArrays Samples;     // dvCSoundSample records
  dvCLinkedArrays Buffers;     // dvCSoundBuffer records

  void Clear();
  bool Init(uint32_t samplesPerArray, uint32_t buffersPerArray);
  void Shutdown();
  void Update();
  void Destroy(dvCSoundSample** sample);

  static bool IsPlaying(const dvCSoundBuffer* buffer);
  static void StopAndRelease(dvCSoundBuffer* buffer);
};

extern dvCPluginSoundManager* g_pSoundManager;
