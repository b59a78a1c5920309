/// \file
/// A video stream's sound: the audio stream read through AVIFile, converted
/// to PCM by the system's ACM codecs unless it is PCM already, and streamed
/// through a looping DirectSound buffer of two seconds that each update
/// refills behind its play cursor. The bytes played give the stream's clock.
#pragma once

#include "dvCPluginVideo.h"

/// Makes the stream's converter, buffers and sound buffer for its
/// SecondStream. False, with nothing made, when the sound cannot be played;
/// reason then says why (for the warning).
bool dvOpenVideoSound(IDirectSound8* device, dvCVideoStream* stream, char* reason, size_t reasonSize);
/// Gives back the converter; the buffer goes with Object, the memory with StreamData.
void dvCloseVideoSound(dvCVideoStream* stream);
/// Refills the buffer from seconds into the stream and starts it when play is set.
void dvStartVideoSound(dvCVideoStream* stream, double seconds, bool play);
/// Reads the play cursor, refills what was played, and gives the position of
/// the sound (seconds); ended is set once the track has been played to its end.
double dvFeedVideoSound(dvCVideoStream* stream, bool* ended);
/// The sound's pitch for a playback speed.
void dvSetVideoSoundSpeed(dvCVideoStream* stream, double speed);
