/// \file
/// Reading one catalogued archive member into memory: the portable half of
/// dvCFileSystem::ReadFile (standard C I/O, zlib through function pointers),
/// so that it can be built natively and fed hostile archives.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <zlib.h>

#include "dvZipWalk.h"

/// zlib's inflateInit2_.
typedef int(ZEXPORT* dvInflateInit2Proc)(z_streamp stream, int windowBits, const char* version,
                                         int streamSize);
/// zlib's inflate.
typedef int(ZEXPORT* dvInflateProc)(z_streamp stream, int flush);
/// zlib's inflateEnd.
typedef int(ZEXPORT* dvInflateEndProc)(z_streamp stream);

/// zlib's inflate entry points as the caller found them; any of them null
/// means zlib is not there, and only stored members can be read.
struct dvInflateFunctions {
  dvInflateInit2Proc Init2;  ///< inflateInit2_, or null
  dvInflateProc Inflate;     ///< inflate, or null
  dvInflateEndProc End;      ///< inflateEnd, or null
};

/// CRC-32 (the zip polynomial) of size bytes, continued from crc (0 to start).
uint32_t dvCrc32(uint32_t crc, const void* data, size_t size);

/// Checks what can be known about the member before reading it: a method
/// that can be read (deflate needs zlib), a declared size its data can give
/// (stored: exactly the data's size; deflated: at most 1032 times it) and
/// data that lies wholly inside the archive, opened for reading (binary).
/// False after one error line; when true, the declared size is safe to allocate.
bool dvCheckZipEntry(const dvCZipEntry* entry, FILE* archive, const dvInflateFunctions& zlib);

/// Reads the member from its archive, opened for reading (binary), into
/// buffer, which holds size bytes (at least the member's UncompressedSize).
/// Stored data is read as it is, deflated data inflated (raw deflate); the
/// result must have exactly the declared size and the CRC-32 of the local
/// header. The buffer's size is checked first, then dvCheckZipEntry's checks.
/// Every failure writes one error line and returns false; nothing is ever
/// written past UncompressedSize bytes.
bool dvReadZipEntry(const dvCZipEntry* entry, FILE* archive, void* buffer, size_t size,
                    const dvInflateFunctions& zlib);
