/// \file
/// A DirectSound streaming buffer: a looping secondary buffer of one to a few
/// seconds, refilled from a PCM source whenever its owner calls Update (once
/// per frame, on the thread that made it; no timers, no threads). It works
/// with any IDirectSound8 (the sound manager's, the video plug-in's) and any
/// source that hands out PCM in the buffer's format through a function
/// pointer. The part of the buffer ahead of the play cursor always holds data,
/// so a frame that stalls for less than the buffer's length does not run it
/// dry. When the source ends, the buffer is filled with silence after the
/// last byte and stops once the play cursor has passed it; a looping source
/// rewinds itself inside its read function and so never ends.
/// Nothing is allocated on the heap after Init.
#pragma once

#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>
#include <stdint.h>

/// Fills up to bytes bytes at out (always a whole number of the format's
/// frames) and returns how many it wrote, a whole number of frames too;
/// fewer than asked means the source has ended. user is the pointer given
/// to dvCSoundStream::Init. Called from Init, Update and Rewind only.
typedef uint32_t (*dvSoundStreamRead)(void* user, void* out, uint32_t bytes);

/// \copydoc dvCSoundStream.h
class dvCSoundStream {
 public:
  IDirectSoundBuffer* Buffer;  ///< the looping buffer, owned; null before Init
  WAVEFORMATEX Format;         ///< PCM, as the source hands it out
  dvSoundStreamRead Read;      ///< the source
  void* User;                  ///< passed to Read
  uint32_t BufferBytes;        ///< size of Buffer, a whole number of frames
  uint32_t LastPlayCursor;     ///< Buffer's play cursor at the last Update
  uint64_t Written;            ///< bytes put into Buffer since Init (silence after the end included)
  uint64_t Played;             ///< bytes the play cursor has passed since Init
  uint64_t SourceEnd;          ///< value of Written where the source's data ended; valid once Ended
  uint64_t RestartAt;          ///< value of Played (and Written) at Init or the last Restart
  bool Ended;                  ///< the source said it has no more data
  bool Playing;                ///< started and not stopped (also while paused)
  bool Paused;                 ///< stopped by Pause, resumed by Resume
  float Volume;                ///< linear gain, 0 to 1, as last set
  float FadeFrom;              ///< gain at the start of the fade
  float FadeTo;                ///< gain at its end
  uint64_t FadeStart;          ///< Played when the fade began
  uint64_t FadeBytes;          ///< its length in bytes of play; 0: no fade
  bool StopAfterFade;          ///< stop when the fade ends

  /// Sets every field to zero.
  void Clear();
  /// Makes a buffer of seconds (clamped to 0.25 .. 8) of format on device,
  /// with volume control (and pan and frequency control), and fills it from
  /// read. The format must be integer PCM, 8 or 16 bits, 1 or 2 channels.
  /// False after an error line naming name; nothing is then held.
  bool Init(IDirectSound8* device, const WAVEFORMATEX& format, float seconds,
            dvSoundStreamRead read, void* user, const char* name);
  /// Stops and releases the buffer and clears the record.
  void Shutdown();

  /// Starts playing (looping the ring) from where it stands; false when the
  /// buffer refuses or there is none.
  bool Play();
  /// Stops where it is; Resume goes on from there.
  void Pause();
  /// Goes on after Pause.
  void Resume();
  /// Stops; Update then does nothing until Play.
  void Stop();
  /// Throws away what is queued and refills from the source, which the
  /// caller has rewound (or moved) first; the play position goes to the
  /// buffer's start. Keeps playing if it was.
  void Restart();

  /// Linear gain (1: the source's own level, 0: silent; clamped to 0 .. 1).
  /// Ends a fade.
  void SetVolume(float gain);
  /// Moves the gain from where it is to gain over seconds of play (a paused
  /// stream's fade waits); with stopAtEnd the stream stops when it ends.
  void Fade(float gain, float seconds, bool stopAtEnd);

  /// Once per frame: notes how far the play cursor went, refills the part
  /// already played, moves a fade on, and stops the buffer once all of the
  /// source's data has been played. False when the stream is not playing
  /// (stopped, ended, or no buffer); true while it plays or is paused.
  bool Update();
  /// Seconds of the source's data played since Init or Restart.
  double PlayedSeconds() const;

 private:
  void Fill(uint32_t bytes);
  uint32_t WriteOffset() const;
};

/// DirectSound's volume (hundredths of a decibel, DSBVOLUME_MIN .. 0) for a
/// linear gain; 0 and below give DSBVOLUME_MIN, 1 and above give 0.
LONG dvGainToVolume(float gain);
