// Decoded frames into XRGB rows. What a codec hands over is read through its
// header only after every size it names has been held against the block.
#include "dvVideoPixels.h"

#include <string.h>

namespace {

// Converts a packed bitmap into opaque 32-bit rows. Read turns the header into a Frame and holds
// its sizes against the block; both public functions start with it. dvVideoFrameBytes calls it
// without the rows, to learn how large a frame is, while dvCopyVideoFrame demands the rows and
// passes them one by one to CopyRow. CopyRow checks nothing but palette indices, so it must get a
// Frame that Read accepted with withRows set.
const uint32_t kRgb = 0, kBitFields = 3;
const uint32_t kLargestSide = 1u << 15;

uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// The 24-bit and 32-bit names give the order of the bytes in memory, blue first.
enum Layout { kPalette8, kRgb555, kRgb565, kBgr24, kBgrx32 };

struct Frame {
  uint32_t Width, Height;
  bool TopDown;
  Layout Kind;
  // Points into the caller's block, so a Frame is good only as long as that block is.
  const uint8_t* Table;  // colour table of kPalette8
  uint32_t TableSize;    // its entries
  size_t Stride;         // bytes a row
  size_t Bits;           // offset of the first row from the header's start
  size_t Bytes;          // everything the header says is there
};

// With withRows false the block may end after the colour table or masks. On a false return the
// Frame may be half filled.
bool Read(const uint8_t* dib, size_t size, Frame* frame, bool withRows) {
  if (!dib || size < 40) return false;
  const uint32_t headerSize = Le32(dib);
  if (headerSize < 40 || headerSize > 1024 || headerSize > size) return false;
  const int32_t width = int32_t(Le32(dib + 4));
  const int32_t height = int32_t(Le32(dib + 8));
  const uint16_t bits = Le16(dib + 14);
  const uint32_t compression = Le32(dib + 16);
  uint32_t used = Le32(dib + 32);
  // INT32_MIN is ruled out before the negation, which would overflow on it.
  if (width <= 0 || uint32_t(width) > kLargestSide || height == 0 || height == INT32_MIN ||
      uint32_t(height < 0 ? -height : height) > kLargestSide)
    return false;
  frame->Width = uint32_t(width);
  frame->Height = uint32_t(height < 0 ? -height : height);
  // A negative height means that the top row is stored first.
  frame->TopDown = height < 0;
  frame->Table = nullptr;
  frame->TableSize = 0;
  size_t extra = 0;  // masks or colour table after a 40-byte header
  // Both branches give dib + 40: the masks follow a 40-byte header directly, and a longer header
  // holds them at the same offset.
  const uint8_t* masks = headerSize > 40 ? dib + 40 : dib + headerSize;
  // Only masks behind the header push the rows back. Inside a longer header they are already part
  // of headerSize, which must then reach 40 + 12 = 52.
  if (compression == kBitFields && headerSize == 40) extra = 12;
  if (compression == kBitFields && headerSize < 52 && headerSize != 40) return false;
  if (compression == kBitFields && 40 + 12 > size) return false;
  if (bits == 8 && compression == kRgb) {
    // Zero stands for the full table of 256 colours.
    if (used == 0) used = 256;
    if (used > 256) return false;
    frame->Kind = kPalette8;
    frame->TableSize = used;
    extra = size_t(used) * 4;
  } else if (bits == 16 && compression == kRgb) {
    frame->Kind = kRgb555;
  } else if (bits == 16 && compression == kBitFields) {
    const uint32_t r = Le32(masks), g = Le32(masks + 4), b = Le32(masks + 8);
    if (r == 0x7C00 && g == 0x03E0 && b == 0x001F)
      frame->Kind = kRgb555;
    else if (r == 0xF800 && g == 0x07E0 && b == 0x001F)
      frame->Kind = kRgb565;
    else
      return false;
  } else if (bits == 24 && compression == kRgb) {
    frame->Kind = kBgr24;
  } else if (bits == 32 && (compression == kRgb || compression == kBitFields)) {
    // Other masks would put the colours in a different byte order from the one CopyRow copies.
    if (compression == kBitFields &&
        (Le32(masks) != 0xFF0000 || Le32(masks + 4) != 0xFF00 || Le32(masks + 8) != 0xFF))
      return false;
    frame->Kind = kBgrx32;
  } else {
    return false;
  }
  // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 15 bytes, and (120 + 31) /
  // 32 * 4 gives 16.
  frame->Stride = (size_t(frame->Width) * bits + 31) / 32 * 4;
  // With a 40-byte header and 256 colours the rows begin at 40 + 1024 = 1064.
  frame->Bits = headerSize + extra;
  frame->Bytes = frame->Bits + frame->Stride * frame->Height;
  if (frame->Bits > size || (withRows && frame->Bytes > size)) return false;
  // Set only after the test above has shown that the whole table lies inside the block.
  if (frame->Kind == kPalette8) frame->Table = dib + headerSize;
  return true;
}

// Repeats the top bits at the bottom so that the full range is reached: 31 becomes 248 | 7 = 255,
// where a plain shift would stop at 248.
inline uint32_t Expand5(uint32_t v) { return (v << 3) | (v >> 2); }
inline uint32_t Expand6(uint32_t v) { return (v << 2) | (v >> 4); }

void CopyRow(const Frame& frame, const uint8_t* in, uint32_t* out) {
  const uint32_t width = frame.Width;
  switch (frame.Kind) {
    case kPalette8:
      for (uint32_t x = 0; x < width; ++x) {
        const uint32_t i = in[x];
        // An index past a short table shows black rather than what lies behind it.
        out[x] = i < frame.TableSize ? (Le32(frame.Table + 4 * i) & 0xFFFFFF) | 0xFF000000 : 0xFF000000;
      }
      break;
    case kRgb555:
      for (uint32_t x = 0; x < width; ++x) {
        const uint32_t v = Le16(in + 2 * x);
        out[x] = 0xFF000000 | Expand5((v >> 10) & 31) << 16 | Expand5((v >> 5) & 31) << 8 | Expand5(v & 31);
      }
      break;
    case kRgb565:
      for (uint32_t x = 0; x < width; ++x) {
        const uint32_t v = Le16(in + 2 * x);
        // v has 16 bits, so v >> 11 is at most 31 and needs no mask.
        out[x] = 0xFF000000 | Expand5(v >> 11) << 16 | Expand6((v >> 5) & 63) << 8 | Expand5(v & 31);
      }
      break;
    case kBgr24:
      for (uint32_t x = 0; x < width; ++x, in += 3)
        out[x] = 0xFF000000 | uint32_t(in[2]) << 16 | uint32_t(in[1]) << 8 | in[0];
      break;
    case kBgrx32:
      // The fourth byte of the source is overridden, so the pixel is opaque whatever the codec
      // left there.
      for (uint32_t x = 0; x < width; ++x) out[x] = Le32(in + 4 * x) | 0xFF000000;
      break;
  }
}

}  // namespace

size_t dvVideoFrameBytes(const void* dib, size_t size, size_t* rowsAt) {
  Frame frame;
  if (!Read(static_cast<const uint8_t*>(dib), size, &frame, false)) return 0;
  // Written only on success; after a return of 0 the caller's value is unchanged.
  if (rowsAt) *rowsAt = frame.Bits;
  return frame.Bytes;
}

bool dvCopyVideoFrame(const void* dib, size_t size, uint32_t width, uint32_t height, void* out,
                      uint32_t pitch) {
  Frame frame;
  const uint8_t* bytes = static_cast<const uint8_t*>(dib);
  // Read must come first, as the Frame has no values before it succeeds. All the tests precede the
  // first write to out.
  if (!Read(bytes, size, &frame, true) || frame.Width != width || frame.Height != height || !out ||
      pitch < width * 4)
    return false;
  for (uint32_t y = 0; y < height; ++y) {
    // The output starts at the top, so a bottom-up frame is read from its end: at height 240, y =
    // 0 takes row 239.
    const uint32_t row = frame.TopDown ? y : height - 1 - y;
    CopyRow(frame, bytes + frame.Bits + frame.Stride * row,
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out) + size_t(pitch) * y));
  }
  return true;
}
