/// \file
/// Video plug-in: named, reference-counted AVI streams read through the
/// AVIFile services, and a DirectSound 8 device of its own for their sound.
/// Owned by the application, created last and shut down first. Init opens the
/// AVIFile library and Shutdown closes it, also after a failed Init.
///
/// Create opens a file's first video stream and its first audio stream, from
/// disk or from the archives the file system catalogued; Play, Pause, Stop,
/// Seek and SetSpeed drive it, and Update, once a frame, keeps its sound fed
/// and puts the frame that is due into the stream's Texture (a texture
/// manager record, drawn like any other texture). While the stream has sound
/// its picture follows the sound's play position; without, the
/// high-resolution counter.
#pragma once

#include <windows.h>
#include <mmsystem.h>  // the wave format, left out by WIN32_LEAN_AND_MEAN
#include <mmreg.h>
#include <msacm.h>
#include <dsound.h>
#include <vfw.h>
#include <stdint.h>

#include "dvCLinkedArrays.h"

struct dvCTexture;
struct dvCMaterial;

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
  bool Started;                     ///< the clock runs (not paused); cleared by StopStream
  bool Playing;                     ///< played or paused, not stopped; StopStream acts only while set

  // What playing needs, beside the fields above.
  dvCTexture* Texture;              ///< the picture: a texture manager record of the stream's name
  char FileName[MAX_PATH];          ///< the file as opened: on disk, or the archive member's copy
  char TempFileName[MAX_PATH];      ///< that copy in the temporary folder, deleted with the stream; or empty
  uint32_t Width;                   ///< of a frame, pixels
  uint32_t Height;                  ///< of a frame, pixels
  char Codec[5];                    ///< the video codec's four characters ('?' for what is not printable)
  uint16_t AudioFormat;             ///< the audio stream's format tag (1: PCM); 0 without audio
  uint16_t AudioChannels;           ///< its channels
  uint32_t AudioRate;               ///< its samples per second
  bool DynamicTexture;              ///< Texture is a dynamic one of the default pool (else managed)
  uint32_t TextureWidth;            ///< of Texture: the frame's width, or the power of two above it
  uint32_t TextureHeight;           ///< of Texture: the frame's height, or the power of two above it
  uint32_t RateNumerator;           ///< frames per second = RateNumerator / RateDenominator
  uint32_t RateDenominator;         ///< never 0
  int32_t FirstFrame;               ///< the video stream's first sample
  int32_t NumFrames;                ///< frames in the video stream, at least 1
  int32_t ShownFrame;               ///< in Texture, counted from 0; -1 before the first
  double Duration;                  ///< NumFrames / frames per second, seconds
  double Speed;                     ///< 1 plays in real time; 0.25 .. 4
  bool Loop;                        ///< starts again at its end
  bool Ended;                       ///< reached its end without Loop; the last frame stays shown
  bool DecodeFailed;                ///< a frame failed to decode: said once
  // An uncompressed stream is read frame by frame into a block of its own
  // (its format, then the frame's rows), not through GetFrame.
  void* FrameData;                  ///< heap block (malloc), freed with the stream; null for a codec's stream
  uint32_t FrameHeaderBytes;        ///< the format at its start
  uint32_t FrameDataBytes;          ///< the whole block
  bool SoundRunning;                ///< the clock comes from the sound's play position
  bool ResumeAfterReset;            ///< paused by OnLostDevice, played again by OnResetDevice
  double LastUpdate;                ///< the counter's seconds at the clock's last reading
  // The sound: the audio stream's data, converted by ACM unless it is PCM,
  // streamed through SoundBuffer (also held, for its release, as Object).
  HACMSTREAM Converter;             ///< null for PCM
  ACMSTREAMHEADER Conversion;       ///< prepared over StreamData's two parts
  WAVEFORMATEX SoundFormat;         ///< the PCM played
  uint32_t SourceBytes;             ///< StreamData's first part: the audio stream's data as read
  uint32_t SourceBlock;             ///< bytes of one audio stream sample
  uint32_t PcmBytes;                ///< StreamData's second part: converted data (PCM: unused)
  uint32_t PendingOffset;           ///< the next converted byte not yet written to the buffer
  uint32_t PendingBytes;            ///< converted bytes at hand
  int32_t NextSample;               ///< the next audio stream sample to read
  int32_t EndSample;                ///< one past its last
  uint32_t SoundBytes;              ///< of SoundBuffer
  uint32_t LastPlayCursor;          ///< its play cursor at the last update
  uint64_t WrittenBytes;            ///< written into SoundBuffer since the sound (re)started
  uint64_t PlayedBytes;             ///< of those, played
  uint64_t TrackEndBytes;           ///< WrittenBytes where the track's data ended; silence after
  bool TrackEnded;                  ///< TrackEndBytes is set
  double SoundStart;                ///< position at PlayedBytes 0, seconds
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

  /// Shares the stream of that name (one more reference), or opens the AVI
  /// file of that name, on disk or else in the archives the file system
  /// catalogued, as a stopped stream showing its first frame. Its sound is
  /// optional: a file whose audio cannot be converted plays silent after a
  /// warning. Null after one error line naming the file and the reason: no
  /// such file, cut short, no index, no frames, no decoder for its codec
  /// (named by its four characters), frames larger than the device's
  /// largest texture, no device.
  dvCVideoStream* Create(const char* fileName);
  /// Plays from the position (from the start after its end); loop: again
  /// from the start at each end. False for null.
  bool Play(dvCVideoStream* stream, bool loop);
  /// Holds the clock and the sound, and shows the frame where it stopped;
  /// Play goes on from there.
  void Pause(dvCVideoStream* stream);
  /// Stops and rewinds; the first frame is shown at the next Update.
  void Stop(dvCVideoStream* stream);
  /// Moves to seconds (held within the stream) and shows the frame there at
  /// once; a playing stream goes on from there.
  void Seek(dvCVideoStream* stream, double seconds);
  /// Playback speed, held within 0.25 .. 4 (the sound's pitch follows it).
  void SetSpeed(dvCVideoStream* stream, double speed);
  /// The position, seconds from the start.
  double GetPosition(const dvCVideoStream* stream) const;
  /// Once a frame: moves every playing stream's clock, refills its sound,
  /// ends or loops it at its end, and decodes the frame that is due when it
  /// is not the one shown (one decode a stream; late frames are skipped).
  void Update();
  /// Pauses every playing stream for a device reset: the frame loop stops
  /// meanwhile (a display mode change takes a second or more), and a sound
  /// left looping in its buffer would run away from the picture. Releases
  /// the streams' dynamic textures (the reset fails while they exist).
  void OnLostDevice();
  /// Makes the streams' textures again, showing the frames they showed, and
  /// plays again what OnLostDevice paused, picture and sound from where they were.
  void OnResetDevice();
  /// Puts the stream's picture into a material's base colour slot (one more
  /// reference; the slot's texture before is given back): a screen in a level.
  void ShowOnMaterial(dvCVideoStream* stream, dvCMaterial* material);

 private:
  void UpdateStream(dvCVideoStream* stream);
  bool ShowFrame(dvCVideoStream* stream, int32_t frame);
  void ReleaseExtras(dvCVideoStream* stream);
};
