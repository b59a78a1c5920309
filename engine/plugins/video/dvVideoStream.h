/// \file
/// What dvCPluginVideo's playing operations do to one stream record: open
/// it from a file, keep its clock, decode its due frame into its texture.
#pragma once

#include "dvCPluginVideo.h"

/// Fills a record that holds only its Name (the file's name) from the file;
/// false after one error line, with whatever was made released again.
bool dvOpenVideoStream(IDirectSound8* device, dvCVideoStream* stream);
/// Gives back what opening made beyond the record's AVIFile and DirectSound
/// handles (which Destroy releases): the texture, the converter, the archive
/// member's copy.
void dvReleaseVideoExtras(dvCVideoStream* stream);
/// Releases the stream's dynamic texture before a device reset (its record stays).
void dvReleaseVideoTexture(dvCVideoStream* stream);
/// Makes it again after the reset and shows the frame it showed; false after an error line.
bool dvRemakeVideoTexture(dvCVideoStream* stream);
/// Decodes frame (counted from 0) into the texture unless it is shown.
bool dvShowVideoFrame(dvCVideoStream* stream, int32_t frame);
/// The frame due at seconds (floor of seconds times the frame rate), held within the stream.
int32_t dvVideoFrameAt(const dvCVideoStream* stream, double seconds);
/// Seconds on the high-resolution counter.
double dvVideoNow();
