/// \file
/// Sound manager: a DirectSound 8 device bound to the main window, a table of
/// named, reference-counted samples and a table of the buffers that are
/// playing. Owned by the application, which calls Update once per frame (after
/// the console's) to release buffers that have finished playing; Shutdown
/// reports and cleans up whatever is still playing or was never destroyed.
#pragma once

#include <windows.h>
#include <mmsystem.h>  // the wave format, left out by WIN32_LEAN_AND_MEAN
#include <dsound.h>
#include <stdint.h>

#include "dvCLinkedArrays.h"

/// DirectSoundCreate8 unless a test wraps the real device in a recording
/// proxy; both the sound manager and the video plug-in create through it.
typedef HRESULT(WINAPI* dvDirectSoundCreateFunc)(LPCGUID, LPDIRECTSOUND8*, LPUNKNOWN);
extern dvDirectSoundCreateFunc g_pDirectSoundCreate8;  ///< DirectSoundCreate8 by default

/// One named sound sample, shared by reference count.
struct dvCSoundSample {
  void* Data;               ///< heap block owned by the sample (malloc), may be null
  char Name[256];           ///< empty: free slot
  uint32_t ReferenceCount;  ///< holders of the sample
};

/// One playing DirectSound buffer.
struct dvCSoundBuffer {
  IDirectSoundBuffer* Buffer;  ///< null: free slot
  char Name[256];              ///< what is playing, for messages
};

/// The buffer table's slots are in use while they hold a buffer, not a name.
struct dvSoundBufferInUse {
  /// True while the record holds a buffer.
  bool operator()(const dvCSoundBuffer& record) const { return record.Buffer != nullptr; }
};

/// \copydoc dvCPluginSoundManager.h
class dvCPluginSoundManager {
 public:
  IDirectSound8* DirectSound;  ///< null when creation failed
  dvCLinkedArrays Samples;     ///< dvCSoundSample records
  dvCLinkedArrays Buffers;     ///< dvCSoundBuffer records

  /// Sets every field to zero.
  void Clear();
  /// Sets the manager up as g_pSoundManager, creates the DirectSound device with
  /// priority on the core's window and sets up both tables. False after an error
  /// line when the device cannot be created or takes no cooperative level.
  bool Init(uint32_t samplesPerArray, uint32_t buffersPerArray);
  /// Stops and releases every buffer still playing and destroys every sample
  /// still alive (each after an error line), releases the device and clears.
  void Shutdown();
  /// Releases every buffer that has finished playing; once per frame.
  void Update();
  /// Gives back one reference and sets *sample to null; the last one frees the
  /// sample. A record the manager does not hold loses its name after an error line.
  void Destroy(dvCSoundSample** sample);

  /// True while the buffer plays; false for null, an empty record or a failed status query.
  static bool IsPlaying(const dvCSoundBuffer* buffer);
  /// Stops and releases the buffer and frees its slot in the table.
  static void StopAndRelease(dvCSoundBuffer* buffer);
};

/// The sound manager set up by Init, null after Shutdown.
extern dvCPluginSoundManager* g_pSoundManager;
