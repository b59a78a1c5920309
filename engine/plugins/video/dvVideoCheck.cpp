// The RIFF walk in front of the AVIFile services. Only chunk headers and the
// few stream header fields the refusal needs are read; every size comes from
// the file, so each is held against the chunk around it before it is used.
#include "dvVideoCheck.h"

#include <stdio.h>
#include <string.h>

namespace {

// Decides whether an AVI file is complete enough to open, by reading chunk headers through the
// caller's function. The top-level walk looks for the header list, the movie data and an index;
// WalkHeader takes the header list and passes each stream list to WalkStream. All of them fill the
// same dvVideoCheck, and a false from any level comes with Reason set and is passed straight up.
// What is absent can be judged only once the walk is over.
const uint32_t kMaxChunks = 1u << 16;  // per list: a real file has a handful

// Built byte by byte, so it works at any alignment and on any byte order. Each byte is widened
// before its shift, which keeps the top one out of the sign bit of an int.
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool Is(const uint8_t* p, const char* code) { return memcmp(p, code, 4) == 0; }

struct Walk {
  dvVideoReadFunc Read;
  void* Context;
  dvVideoCheck* Result;
  bool InVideo;  // the stream list being walked is the first video stream's
};

// Always returns false, so a caller can set the reason and leave in one statement.
bool Refuse(dvVideoCheck* result, const char* reason) {
  snprintf(result->Reason, sizeof(result->Reason), "%s", reason);
  return false;
}

// needed is the file offset just past the bytes that were required, which makes it the smallest
// size the file would need.
bool CutShort(dvVideoCheck* result, uint64_t needed) {
  snprintf(result->Reason, sizeof(result->Reason), "it is cut short: %llu of its %llu bytes are there",
           (unsigned long long)result->FileSize, (unsigned long long)needed);
  return false;
}

// One stream list: its header says the kind, its format the picture's size.
bool WalkStream(Walk* walk, uint64_t offset, uint64_t end) {
  dvVideoCheck* result = walk->Result;
  bool video = false;
  for (uint32_t n = 0; offset + 8 <= end && n < kMaxChunks; ++n) {
    uint8_t head[8];
    if (!walk->Read(walk->Context, offset, head, 8)) return CutShort(result, offset + 8);
    // Kept in 64 bits, so adding a size near 4 GB to the offset does not wrap before the test
    // against end.
    const uint64_t size = Le32(head + 4);
    const uint64_t body = offset + 8;
    if (body + size > end) return CutShort(result, body + size);
    if (Is(head, "strh") && size >= 36) {
      uint8_t strh[36];
      if (!walk->Read(walk->Context, body, strh, sizeof(strh))) return CutShort(result, body + 36);
      // Only the first video stream sets video, so the format of a later one cannot overwrite the
      // picture size.
      if (Is(strh, "vids") && !result->HasVideo) {
        video = result->HasVideo = true;
        dvFourCCText(Le32(strh + 4), result->VideoCodec);
        result->VideoFrames = Le32(strh + 32);
      } else if (Is(strh, "auds")) {
        result->HasAudio = true;
      }
    } else if (Is(head, "strf") && video && size >= 20) {
      // The format counts only when the stream's header came before it in this list, because that
      // is what sets video.
      uint8_t strf[20];
      if (!walk->Read(walk->Context, body, strf, sizeof(strf))) return CutShort(result, body + 20);
      const int32_t width = int32_t(Le32(strf + 4));
      // INT32_MIN has no positive counterpart in 32 bits, so it is stored as 0 and refused at the
      // end, like a width that is not positive.
      const int32_t height = int32_t(Le32(strf + 8));
      result->VideoWidth = width > 0 ? uint32_t(width) : 0;
      // A top-down picture says so with a negative height.
      result->VideoHeight = height == INT32_MIN ? 0 : uint32_t(height < 0 ? -height : height);
      // The handler may be left empty; the format's compression names the codec then.
      const uint32_t compression = Le32(strf + 16);
      if (compression > 3)
        dvFourCCText(compression, result->VideoCodec);
      else if (strcmp(result->VideoCodec, "????") == 0)
        strcpy(result->VideoCodec, "DIB ");
    } else if (Is(head, "indx")) {
      result->HasIndex = true;
    }
    // RIFF pads chunks to an even length: a body of 5 bytes takes up 6, and the padding is not
    // part of size.
    offset = body + size + (size & 1);
  }
  return true;
}

bool WalkHeader(Walk* walk, uint64_t offset, uint64_t end) {
  for (uint32_t n = 0; offset + 8 <= end && n < kMaxChunks; ++n) {
    // Eight bytes for the chunk's code and size, four more for a list's type, read only when the
    // chunk is a list.
    uint8_t head[12];
    if (!walk->Read(walk->Context, offset, head, 8)) return CutShort(walk->Result, offset + 8);
    const uint64_t size = Le32(head + 4);
    const uint64_t body = offset + 8;
    if (body + size > end) return CutShort(walk->Result, body + size);
    if (Is(head, "LIST") && size >= 4) {
      if (!walk->Read(walk->Context, body, head + 8, 4)) return CutShort(walk->Result, body + 4);
      if (Is(head + 8, "strl")) {
        ++walk->Result->NumStreams;
        // The list's type takes the first four bytes of its body, so the stream's own chunks begin
        // at body + 4.
        if (!WalkStream(walk, body + 4, body + size)) return false;
      }
    }
    offset = body + size + (size & 1);
  }
  return true;
}

}  // namespace

// Takes the lowest byte first, which matches Le32: file bytes "cvid" read as 0x64697663 come out
// as "cvid" again.
void dvFourCCText(uint32_t code, char text[5]) {
  for (int i = 0; i < 4; ++i) {
    const char c = char((code >> (8 * i)) & 0xFF);
    text[i] = c >= 0x20 && c < 0x7F ? c : '?';
  }
  text[4] = 0;
}

bool dvCheckVideoFile(dvVideoReadFunc read, void* context, uint64_t fileSize, dvVideoCheck* result) {
  memset(result, 0, sizeof(*result));
  result->FileSize = fileSize;
  // WalkStream compares against this text to learn that no readable handler was found.
  strcpy(result->VideoCodec, "????");
  uint8_t riff[12];
  if (fileSize < 12 || !read(context, 0, riff, 12) || !Is(riff, "RIFF") || !Is(riff + 8, "AVI "))
    return Refuse(result, "it is not an AVI file");
  // The RIFF size leaves out the first 8 bytes: a size of 1000 needs a file of 1008. Bytes beyond
  // that are not walked.
  const uint64_t end = 8 + uint64_t(Le32(riff + 4));
  if (end > fileSize) return CutShort(result, end);

  Walk walk = {read, context, result, false};
  bool hasHeader = false, hasMovie = false;
  uint64_t offset = 12;
  for (uint32_t n = 0; offset + 8 <= end && n < kMaxChunks; ++n) {
    uint8_t head[12];
    if (!read(context, offset, head, 8)) return CutShort(result, offset + 8);
    const uint64_t size = Le32(head + 4);
    const uint64_t body = offset + 8;
    if (body + size > end) return CutShort(result, body + size);
    if (Is(head, "LIST") && size >= 4) {
      if (!read(context, body, head + 8, 4)) return CutShort(result, body + 4);
      // Only the first header list is walked, so a second one cannot add to the stream count.
      if (Is(head + 8, "hdrl") && !hasHeader) {
        hasHeader = true;
        if (!WalkHeader(&walk, body + 4, body + size)) return false;
      } else if (Is(head + 8, "movi")) {
        // The contents are not looked at; the size test above has already shown that the list
        // fits.
        hasMovie = true;
      }
    } else if (Is(head, "idx1")) {
      result->HasIndex = true;
    }
    offset = body + size + (size & 1);
  }
  // The first test that fails gives the reason, so the broader faults come before the finer ones.
  if (!hasHeader) return Refuse(result, "it has no header list");
  if (!result->HasVideo) return Refuse(result, "it has no video stream");
  if (!hasMovie) return Refuse(result, "it has no movie data");
  if (!result->HasIndex) return Refuse(result, "it has no index");
  if (result->VideoFrames == 0) return Refuse(result, "its video stream has no frames");
  if (result->VideoWidth == 0 || result->VideoHeight == 0)
    return Refuse(result, "its video format gives no picture size");
  return true;
}
