/// \file
/// Video plug-in: named, reference-counted AVI streams read through the
/// AVIFile services, and a DirectSound 8 device of its own for their sound.
/// Owned by the application, created last and shut down first. Init opens the
/// AVIFile library and Shutdown closes it, also after a failed Init.
#pragma once

#include <windows.h>
#include <mmsystem.h>  // the wave format, left out by WIN32_LEAN_AND_MEAN
#include <dsound.h>
#include <vfw.h>
#include <stdint.h>

#include "dvCLinkedArrays.h"

/// AVIFileInit and AVIFileExit unless a test wraps them to count the pairs.
typedef void(WINAPI* dvAVIFileLibraryFunc)(void);
extern dvAVIFileLibraryFunc g_pAVIFileInit;  ///< AVIFileInit by default
extern dvAVIFileLibraryFunc g_pAVIFileExit;  ///< AVIFileExit by default

/// One named AVI stream, shared by reference count.
struct dvCVideoStream {
  PAVIFILE File;                    ///< AVIFileRelease
  PAVISTREAM FirstStream;           ///< AVIStreamRelease; StreamData goes with it
  PAVISTREAM SecondStream;          ///< AVIStreamRelease
  void* StreamData;                 ///< heap block (malloc) owned with FirstStream
  IDirectSoundBuffer* SoundBuffer;  ///< the stream's sound; stopped, never released here
  IUnknown* Object;                 ///< released when the stream is destroyed
  PGETFRAME GetFrame;               ///< AVIStreamGetFrameClose
  char Name[256];                   ///< empty: free slot
  double StartTime;                 ///< seconds; 0 when stopped
  double Position;                  ///< seconds into the stream; 0 when stopped
  uint32_t ReferenceCount;          ///< holders of the stream
  bool Started;                     ///< cleared by StopStream
  bool Playing;                     ///< StopStream acts only while set
};

/// \copydoc dvCPluginVideo.h
class dvCPluginVideo {
 public:
  IDirectSound8* DirectSound;  ///< null when creation failed
  dvCLinkedArrays Streams;     ///< dvCVideoStream records

  /// Sets every field to zero.
  void Clear();
  /// Opens the AVIFile library, creates the DirectSound device with priority on
  /// the core's window and sets up the table. False after an error line when the
  /// device cannot be created or takes no cooperative level.
  bool Init(uint32_t streamsPerArray);
  /// Destroys every stream still alive (each after an error line), closes the
  /// AVIFile library, releases the device and clears.
  void Shutdown();
  /// Gives back one reference and sets *stream to null; the last one stops the
  /// stream and releases everything it holds. A record the plug-in does not hold
  /// loses its name after an error line.
  void Destroy(dvCVideoStream** stream);
  /// Stops a playing stream: rewinds it and silences and stops its sound; nothing
  /// for null or a stream that is not playing.
  void StopStream(dvCVideoStream* stream);
};
