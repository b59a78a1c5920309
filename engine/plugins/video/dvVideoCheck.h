/// \file
/// The check an AVI file passes before the AVIFile services see it: its
/// RIFF chunks walked from their headers alone, so that a file that is cut
/// short, has no index, has no frames or is not an AVI file at all is
/// refused with its reason instead of whatever the platform makes of it.
/// Plain C++ with no platform header (it is fuzzed natively).
#pragma once

#include <stddef.h>
#include <stdint.h>

/// Reads size bytes at offset into buffer; false when they are not all there.
typedef bool (*dvVideoReadFunc)(void* context, uint64_t offset, void* buffer, uint32_t size);

/// What the walk found.
struct dvVideoCheck {
  uint64_t FileSize;          ///< bytes in the file
  uint32_t NumStreams;        ///< stream lists (strl) in the header list
  uint32_t VideoFrames;       ///< the first video stream's declared length; 0 without one
  uint32_t VideoWidth;        ///< its format's width, pixels
  uint32_t VideoHeight;       ///< its format's height, pixels (sign dropped)
  char VideoCodec[5];         ///< its handler's four characters, printable, zero-terminated
  bool HasVideo;              ///< a video stream header was found
  bool HasAudio;              ///< an audio stream header was found
  bool HasIndex;              ///< an idx1 chunk or an OpenDML index (indx) is there
  char Reason[128];           ///< why the file is refused; empty when it is not
};

/// Walks the file of fileSize bytes through read. True when the AVIFile
/// services may open it; false with result->Reason saying why not.
bool dvCheckVideoFile(dvVideoReadFunc read, void* context, uint64_t fileSize, dvVideoCheck* result);

/// The four characters of a code, with anything not printable as '?'.
void dvFourCCText(uint32_t code, char text[5]);
