// Video plug-in: named, reference-counted AVI streams read through the
// AVIFile services, and a DirectSound 8 device of its own for their sound.
// Owned by the application, created last and shut down first. Init opens the
// AVIFile library and Shutdown closes it, also after a failed Init.
#pragma once

#include <windows.h>
#include <mmsystem.h>  // the wave format, left out by WIN32_LEAN_AND_MEAN
#include <dsound.h>
#include <vfw.h>
#include <stdint.h>

#include "dvCLinkedArrays.h"

// AVIFileInit and AVIFileExit unless a test wraps them to count the pairs.
typedef void(WINAPI* dvAVIFileLibraryFunc)(void);
extern dvAVIFileLibraryFunc g_pAVIFileInit;
extern dvAVIFileLibraryFunc g_pAVIFileExit;

struct dvCVideoStream {
  PAVIFILE File;                    // AVIFileRelease
  PAVISTREAM FirstStream;           // AVIStreamRelease; StreamData goes with it
  PAVISTREAM SecondStream;          // AVIStreamRelease
  void* StreamData;                 // heap block (malloc) owned with FirstStream
  IDirectSoundBuffer* SoundBuffer;  // the stream's sound; stopped, never released here
  IUnknown* Object;                 // released when the stream is destroyed
  PGETFRAME GetFrame;               // AVIStreamGetFrameClose
  char Name[256];                   // empty: free slot
  double StartTime;                 // seconds; 0 when stopped
  double Position;                  // seconds into the stream; 0 when stopped
  uint32_t ReferenceCount;          // holders of the stream
  bool Started;
  bool Playing;                     // StopStream acts only while set
};

class dvCPluginVideo {
 public:
  IDirectSound8* DirectSound;  // null when creation failed
  dvCLinkedArrays Streams;     // dvCVideoStream records

  void Clear();
  bool Init(uint32_t streamsPerArray);
  void Shutdown();
  void Destroy(dvCVideoStream** stream);
  void StopStream(dvCVideoStream* stream);
};
