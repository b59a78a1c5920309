/// \file
/// A decoded video frame as the codecs hand it over (a packed device-
/// independent bitmap: its header, its colour table or masks, its rows)
/// copied into 32-bit XRGB rows, top row first. Plain C++ with no platform
/// header (it is fuzzed natively).
#pragma once

#include <stddef.h>
#include <stdint.h>

/// Copies the frame in dib (size bytes, starting with its 40-byte header)
/// into rows of width x height 32-bit pixels (0xXXRRGGBB), the first at out,
/// each pitch bytes after the one before. False, with out untouched, when the
/// header is not a frame of that size in a layout this reads: 8-bit with a
/// colour table, 16-bit 5-5-5 or 5-6-5 (masks), 24-bit or 32-bit, uncompressed,
/// bottom-up or top-down; or when size is too small for what the header says.
bool dvCopyVideoFrame(const void* dib, size_t size, uint32_t width, uint32_t height, void* out,
                      uint32_t pitch);

/// The bytes a frame's header says it needs (header, table, rows), or 0 when
/// the header is not one dvCopyVideoFrame reads; at most size bytes are read,
/// which must hold the header and its table (the rows need not be there).
/// rowsAt, when given, gets where the rows begin.
size_t dvVideoFrameBytes(const void* dib, size_t size, size_t* rowsAt = nullptr);
