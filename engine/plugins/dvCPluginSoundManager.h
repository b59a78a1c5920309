/// \file
/// Sound manager: a DirectSound 8 device bound to the main window, a table of
/// named, reference-counted samples, a table of the buffers that are
/// playing, and music streams. Owned by the application, which calls Update
/// once per frame (after the console's) to release buffers that have finished
/// playing, move 3D sounds' listener with its camera and refill the music;
/// Shutdown reports and cleans up whatever is still playing or was never
/// destroyed.
///
/// Samples come from RIFF WAVE files (PCM of 8, 16, 24 or 32-bit integers or
/// 32-bit floats, IMA or Microsoft ADPCM; mono or stereo; 100 to 200000 Hz)
/// and Ogg Vorbis files, found on disk or in the catalogued zip archives
/// (see Create). A sample is decoded once into its Data block; every Play
/// duplicates one DirectSound buffer made from it, so playing it many times
/// at once copies nothing. Music is decoded while it plays, into a looping
/// buffer of two seconds that Update refills.
///
/// 3D: DirectSound's coordinates are left-handed, the engine's right-handed
/// (+Y up, a camera looks along its local +Z): the manager negates Z on the
/// way in, so positions, the listener and velocities are given in the
/// engine's own coordinates. For a listener at the origin looking along -Z
/// with +Y up, +X is on the right.
///
/// Without a device (DirectSound creation failed) the manager holds nothing:
/// every call returns its failure (null, an empty voice, false) with no
/// error line of its own after Init's, and the program goes on silent;
/// DescribeFile still reads files.
#pragma once

#include <windows.h>
#include <mmsystem.h>  // the wave format, left out by WIN32_LEAN_AND_MEAN
#include <dsound.h>
#include <stdint.h>

#include "dvCLinkedArrays.h"
#include "dvCSoundStream.h"
#include "dvCVector3.h"

class dvCCamera;
struct dvSoundMusicSource;

/// DirectSoundCreate8 unless a test wraps the real device in a recording
/// proxy; both the sound manager and the video plug-in create through it.
typedef HRESULT(WINAPI* dvDirectSoundCreateFunc)(LPCGUID, LPDIRECTSOUND8*, LPUNKNOWN);
extern dvDirectSoundCreateFunc g_pDirectSoundCreate8;  ///< DirectSoundCreate8 by default

/// What a loaded sample's Data block begins with; its PCM follows
/// directly (dvSoundPcm), as DirectSound plays it: 8-bit unsigned or 16-bit
/// signed little-endian, channels interleaved.
struct dvSoundData {
  uint32_t Rate;       ///< frames per second
  uint16_t Channels;   ///< 1 or 2
  uint16_t Bits;       ///< 8 or 16
  uint32_t Frames;     ///< frames of PCM
  uint32_t Bytes;      ///< bytes of PCM: Frames x Channels x Bits / 8
  char Codec[24];      ///< what the file held: "PCM 16-bit", "IMA ADPCM", "Vorbis", ...
};

/// The PCM of a sample's Data block (null for null).
inline const uint8_t* dvSoundPcm(const dvSoundData* data) {
  return data ? reinterpret_cast<const uint8_t*>(data + 1) : nullptr;
}

/// One named sound sample, shared by reference count.
struct dvCSoundSample {
  void* Data;               ///< heap block owned by the sample (malloc), may be null; a dvSoundData and its PCM when loaded
  char Name[256];           ///< empty: free slot
  uint32_t ReferenceCount;  ///< holders of the sample
  IDirectSoundBuffer* Master;    ///< the buffer every 2D play duplicates; null without a device
  IDirectSoundBuffer* Master3D;  ///< the same with 3D control, for mono samples, made on the first 3D play
};

/// One playing DirectSound buffer.
struct dvCSoundBuffer {
  IDirectSoundBuffer* Buffer;  ///< null: free slot
  char Name[256];              ///< what is playing, for messages
  IDirectSound3DBuffer* Buffer3D;  ///< the buffer's 3D control when played in 3D, released with it
  uint32_t Serial;             ///< tells one use of the slot from the next (see dvSoundVoice)
  uint32_t BaseRate;           ///< the sample's own rate, which pitches multiply
};

/// A handle to one play of a sample. It stays safe after the sound has ended
/// and its slot has gone to another: every call then sees that the serial
/// no longer matches and does nothing.
struct dvSoundVoice {
  dvCSoundBuffer* Record;  ///< the slot in the buffer table, or null
  uint32_t Serial;         ///< the slot's Serial when it was started
};

/// How to play a sample; dvSoundPlayDefaults() gives the file's own sound.
struct dvSoundPlay {
  float Volume;       ///< linear gain, 0 to 1 (1: the file's own level)
  float Pan;          ///< -1 left only, 0 centre, 1 right only (2D only)
  float Pitch;        ///< frequency ratio (2: an octave up, twice as fast)
  bool Loop;          ///< loop until stopped
  float MinDistance;  ///< 3D: full volume up to this distance (1 by default)
  float MaxDistance;  ///< 3D: no further attenuation past it (1e9 by default)
};

/// Volume 1, centre, pitch 1, no loop, distances 1 and 1e9.
dvSoundPlay dvSoundPlayDefaults();

/// One music stream: a file decoded while it plays (see OpenMusic).
struct dvCSoundMusic {
  char Name[256];              ///< the file; empty: free slot
  dvCSoundStream Stream;       ///< the looping buffer
  dvSoundMusicSource* Source;  ///< the decoder's state, owned
  bool Loop;                   ///< starts over at its end
  bool Finished;               ///< played to its end (not looping); Play starts it over

  /// Starts (or, after Stop or the end, starts over) and plays; false when it cannot.
  bool Play();
  /// Stops where it is.
  void Pause();
  /// Goes on after Pause.
  void Resume();
  /// Stops and goes back to the start.
  void Stop();
  /// Linear gain, 0 to 1; ends a fade.
  void SetVolume(float gain);
  /// -1 left only, 0 centre, 1 right only.
  void SetPan(float pan);
  /// Frequency ratio (2: an octave up, twice as fast).
  void SetPitch(float ratio);
  /// Moves the gain to gain over seconds of play; with stopAtEnd it stops then.
  void Fade(float gain, float seconds, bool stopAtEnd);
  /// True while it plays (paused included), false once stopped or ended.
  bool IsPlaying() const;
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
  dvCLinkedArrays Music;       ///< dvCSoundMusic records, kMusicPerArray per array
  IDirectSoundBuffer* Primary;         ///< the primary buffer, for the listener; null when refused
  IDirectSound3DListener* Listener;    ///< the 3D listener; null without one
  const dvCCamera* ListenerCamera;     ///< followed by Update; null: set by SetListener alone
  uint32_t NextSerial;                 ///< the last dvCSoundBuffer::Serial handed out
  bool CommitPending;                  ///< 3D settings wait for Update's one commit

  static const uint32_t kMusicPerArray = 4;  ///< music records per array
  static const uint32_t kMaxSampleFrames = 48000u * 60u * 10u;  ///< a sample holds at most this many frames (10 minutes at 48 kHz)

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

  /// Shares a live sample of that name (one more reference) or loads the
  /// file: the name as given on disk, then the catalogued archive members
  /// named by each data directory followed by the name (so "jump.wav" finds
  /// data/jump.wav in an archive in data/, or jump.wav in one in the working
  /// directory). A WAV or Ogg Vorbis file is told by its first bytes, not its
  /// name. Null after one error line naming the file and the reason.
  dvCSoundSample* Create(const char* name);
  /// The same from a file's bytes held in memory (copied as needed).
  dvCSoundSample* CreateFromMemory(const char* name, const void* data, uint32_t size);

  /// Plays a sample once (or looping) as a new record of the buffer table;
  /// an empty voice (null Record) when there is no device or DirectSound
  /// refuses (after an error line for the latter).
  dvSoundVoice Play(dvCSoundSample* sample, const dvSoundPlay& how);
  /// Plays a mono sample at position (engine coordinates) through a 3D
  /// buffer; pan is ignored. A stereo sample is refused with an error line.
  dvSoundVoice Play3D(dvCSoundSample* sample, const dvCVector3& position, const dvSoundPlay& how);
  /// True while the voice plays.
  bool IsPlaying(dvSoundVoice voice) const;
  /// Stops the voice and frees its slot at once.
  void Stop(dvSoundVoice voice);
  /// Stops every voice.
  void StopAll();
  /// Changes a playing voice's volume (linear gain, 0 to 1).
  bool SetVolume(dvSoundVoice voice, float gain);
  /// Changes a playing 2D voice's pan (-1 to 1).
  bool SetPan(dvSoundVoice voice, float pan);
  /// Changes a playing voice's pitch (frequency ratio).
  bool SetPitch(dvSoundVoice voice, float ratio);
  /// Moves a playing 3D voice; velocity (units per second) gives the Doppler
  /// shift. Heard from the next Update on, which commits every move of the
  /// frame at once.
  bool SetPosition(dvSoundVoice voice, const dvCVector3& position, const dvCVector3& velocity);
  /// Sets a playing 3D voice's minimum and maximum distance.
  bool SetDistances(dvSoundVoice voice, float minDistance, float maxDistance);

  /// Places the listener (engine coordinates; forward and up need not be of
  /// unit length, and must not be parallel), heard from the next Update on.
  /// Stops following a camera.
  void SetListener(const dvCVector3& position, const dvCVector3& forward, const dvCVector3& up);
  /// Makes the listener follow the camera: at every Update it takes the
  /// camera's place and orientation (its Node's World as last updated: its
  /// local +Z forward, +Y up). Null stops following; so does destroying it.
  void FollowCamera(const dvCCamera* camera);
  /// Roll-off of every 3D sound with distance (DirectSound's factor: 1 as in
  /// the real world, 0 none, up to 10).
  void SetRolloff(float factor);

  /// Opens a WAV or Ogg Vorbis file (found as Create finds samples) for
  /// streaming and fills its buffer; it does not play until Play. A name
  /// already open gives its stream. Null after one error line.
  dvCSoundMusic* OpenMusic(const char* name, bool loop);
  /// Stops and closes a stream and sets *music to null.
  void CloseMusic(dvCSoundMusic** music);
  /// What a file holds (found as Create finds samples), from its headers
  /// alone, with no device needed: the rate, channels and bits it plays
  /// at, its length in frames (0 when an Ogg file does not say) and its
  /// encoding. False after one error line naming the file and the reason.
  bool DescribeFile(const char* name, dvSoundData* format);

  /// True while the buffer plays; false for null, an empty record or a failed status query.
  static bool IsPlaying(const dvCSoundBuffer* buffer);
  /// Stops and releases the buffer and frees its slot in the table.
  static void StopAndRelease(dvCSoundBuffer* buffer);

 private:
  void OpenListener();
  void PlaceListener(const dvCVector3& position, const dvCVector3& forward, const dvCVector3& up);
  dvCSoundSample* Make(const char* name, const uint8_t* bytes, uint64_t size, const char* where);
  bool MakeMaster(dvCSoundSample* sample, bool in3D);
  dvSoundVoice Start(dvCSoundSample* sample, const dvSoundPlay& how, const dvCVector3* position);
  dvCSoundBuffer* Live(dvSoundVoice voice) const;
};

/// The sound manager set up by Init, null after Shutdown.
extern dvCPluginSoundManager* g_pSoundManager;
