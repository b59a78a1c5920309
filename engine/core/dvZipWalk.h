/// \file
/// The zip catalogue's portable half: the archive-name test, and the walk of
/// an archive's local file headers that turns its members into dvCZipEntry
/// records. Standard C I/O only (no Windows headers), so that it can be built
/// natively and fed hostile archives; the directory listing lives in
/// dvCFileSystem.cpp.
#pragma once

#include <stdint.h>
#include <stdio.h>

/// One catalogued archive member, owned by the file system's list.
struct dvCZipEntry {
  dvCZipEntry* Next;           ///< the entry catalogued before this one, or null
  char Name[256];              ///< directory prefix + member name as stored
  char ZipFile[256];           ///< directory prefix + archive file name
  int32_t DataOffset;          ///< bytes from the archive start to the member data
  uint32_t CompressedSize;     ///< from the local header
  uint32_t UncompressedSize;   ///< from the local header
  uint32_t CompressionMethod;  ///< 0 stored, 8 deflated
  uint32_t Crc32;              ///< of the uncompressed data, from the local header
};

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(dvCZipEntry) == 536, "dvCZipEntry is 536 bytes in the 32-bit build");
#endif

/// True when the text from the file name's last '.' begins with ".zip" in any
/// case ("a.ZIP", "b.zipx"); a name without a '.' is no archive.
bool dvIsZipFileName(const char* fileName);

/// Forms the archive path from the prefix and the file name, opens it and
/// walks it into the list at *files (new entries at the head). An archive that
/// cannot be opened is skipped silently; a path that does not fit the
/// 256-character buffers is skipped with an error line.
void dvCatalogueZipFile(const char* dirPrefix, const char* fileName, dvCZipEntry** files);

/// Walks the local headers of an open archive from its start until the first
/// central directory header or the first error; entries found before an error
/// stay in the list.
void dvWalkZip(FILE* file, const char* dirPrefix, const char* zipPath, dvCZipEntry** files);

/// Frees every entry of the list and sets *files to null.
void dvFreeZipEntries(dvCZipEntry** files);
