// The walk reads only local file headers, one after the other from the start
// of the archive, and seeks over the member data; the central directory's
// first header ends it. Everything it takes from the archive is checked before
// use: a member name that does not fit is skipped with an error line rather
// than cut, and each step moves strictly forward and stays inside
// the 2 GB that a 32-bit offset can address, so a hostile archive can neither
// write past a buffer nor keep the walk going forever.
#include "dvZipWalk.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "dvLog.h"

namespace {

const char* const kLocation = "dvCFileSystem::ScanZips";
const int64_t kMaxOffset = INT32_MAX;  // DataOffset is a signed 32-bit field
const int kLocalHeaderSize = 30;
const size_t kEndRecordSize = 22;  // end of central directory, without a comment
const uint32_t kFlagDataDescriptor = 8;  // sizes and CRC follow the data

uint32_t ReadU16(const uint8_t* bytes) { return bytes[0] | (bytes[1] << 8); }

uint32_t ReadU32(const uint8_t* bytes) {
  return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) |
         (uint32_t(bytes[3]) << 24);
}

// 'P', 'K' and the two record-type bytes.
bool HasSignature(const uint8_t* bytes, uint8_t first, uint8_t second) {
  return bytes[0] == 'P' && bytes[1] == 'K' && bytes[2] == first && bytes[3] == second;
}

// Bytes read at the offset; none beyond the 2 GB that the offsets can address.
size_t ReadUpTo(FILE* file, int64_t offset, void* buffer, size_t size) {
  if (offset > kMaxOffset) return 0;
  if (fseek(file, long(offset), SEEK_SET) != 0) return 0;
  return fread(buffer, 1, size, file);
}

bool ReadAt(FILE* file, int64_t offset, void* buffer, size_t size) {
  return ReadUpTo(file, offset, buffer, size) == size;
}

// Reads the member name that follows the header into name (at most 255
// bytes, terminated); *last receives the name's last byte even when the name
// is too long to keep, so that long directory names are still recognised.
// The file stands at offset, just after the header that was read whole: the
// name is read on from there without a seek, which would throw away the
// stream's buffer holding it.
bool ReadMemberName(FILE* file, int64_t offset, uint32_t length, char (&name)[256],
                    char* last) {
  name[0] = 0;
  *last = 0;
  if (length == 0) return true;
  const uint32_t kept = length < sizeof(name) ? length : uint32_t(sizeof(name) - 1);
  if (fread(name, 1, kept, file) != kept) return false;
  name[kept] = 0;
  *last = name[kept - 1];
  if (kept == length) return true;
  return ReadAt(file, offset + length - 1, last, 1);
}

}  // namespace

bool dvIsZipFileName(const char* fileName) {
  const char* extension = strrchr(fileName, '.');
  if (!extension) return false;
  const char* zip = ".zip";
  for (int i = 0; i < 4; ++i) {
    if (tolower((unsigned char)extension[i]) != zip[i]) return false;
  }
  return true;
}

void dvCatalogueZipFile(const char* dirPrefix, const char* fileName, dvCZipEntry** files) {
  char zipPath[256];
  const int length = snprintf(zipPath, sizeof(zipPath), "%s%s", dirPrefix, fileName);
  if (length < 0 || length >= int(sizeof(zipPath))) {
    DV_ERROR(kLocation, "Zip file path too long: %s%s\n", dirPrefix, fileName);
    return;
  }
  DV_LOG(kLocation, "Found zip: %s\n", zipPath);
  FILE* file = fopen(zipPath, "rb");
  if (!file) return;
  dvWalkZip(file, dirPrefix, zipPath, files);
  fclose(file);
}

void dvWalkZip(FILE* file, const char* dirPrefix, const char* zipPath, dvCZipEntry** files) {
  const size_t prefixLength = strlen(dirPrefix);
  int64_t headerOffset = 0;
  for (;;) {
    uint8_t header[kLocalHeaderSize];
    const size_t got = ReadUpTo(file, headerOffset, header, sizeof(header));
    if (got < sizeof(header)) {
      // A lone end record (an archive without members) is 22 bytes and a
      // comment: it reads as broken, whatever the comment's length. Anything
      // else cut short is a read error, whatever its first bytes, so that a
      // cut-off central directory is no clean end.
      if (got >= kEndRecordSize && HasSignature(header, 5, 6))
        DV_ERROR(kLocation, "Something broken about files in zip file: %s\n", zipPath);
      else
        DV_ERROR(kLocation, "Failed to read from zip file: %s\n", zipPath);
      return;
    }
    if (HasSignature(header, 1, 2)) return;  // the central directory
    if (!HasSignature(header, 3, 4)) {
      DV_ERROR(kLocation, "Something broken about files in zip file: %s\n", zipPath);
      return;
    }
    const uint32_t method = ReadU16(header + 8);
    if (method != 0 && method != 8) {
      DV_ERROR(kLocation, "Bad compression type in zip file: %s\n", zipPath);
      return;
    }
    if (ReadU16(header + 6) & kFlagDataDescriptor) {
      DV_ERROR(kLocation, "Something broken about flags in zip file: %s\n", zipPath);
      return;
    }

    const uint32_t nameLength = ReadU16(header + 26);
    const uint32_t extraLength = ReadU16(header + 28);
    const uint32_t compressedSize = ReadU32(header + 18);
    const int64_t nameOffset = headerOffset + kLocalHeaderSize;
    const int64_t dataOffset = nameOffset + nameLength + extraLength;
    // Always beyond this header, so the walk can only move forward.
    const int64_t nextOffset = dataOffset + compressedSize;

    char name[256];
    char last;
    if (!ReadMemberName(file, nameOffset, nameLength, name, &last) || dataOffset > kMaxOffset) {
      DV_ERROR(kLocation, "Failed to read from zip file: %s\n", zipPath);
      return;
    }
    headerOffset = nextOffset;
    if (nameLength > 0 && last == '/') continue;  // a directory member
    if (name[0] == 0) {
      DV_ERROR(kLocation, "Empty file name in zip file: %s\n", zipPath);
      continue;
    }
    if (nameLength >= sizeof(name) || prefixLength + strlen(name) >= sizeof(name)) {
      DV_ERROR(kLocation, "File name too long in zip file: %s\n", zipPath);
      continue;
    }

    dvCZipEntry* entry = (dvCZipEntry*)calloc(1, sizeof(dvCZipEntry));
    if (!entry) {
      DV_ERROR(kLocation, "Failed to allocate an entry for zip file: %s\n", zipPath);
      return;
    }
    snprintf(entry->Name, sizeof(entry->Name), "%s%s", dirPrefix, name);
    snprintf(entry->ZipFile, sizeof(entry->ZipFile), "%s", zipPath);
    entry->DataOffset = int32_t(dataOffset);
    entry->CompressedSize = compressedSize;
    entry->UncompressedSize = ReadU32(header + 22);
    entry->CompressionMethod = method;
    entry->Crc32 = ReadU32(header + 14);
    entry->Next = *files;
    *files = entry;
    DV_LOG(kLocation, "Found file: %s\n", entry->Name);
  }
}

void dvFreeZipEntries(dvCZipEntry** files) {
  dvCZipEntry* entry = *files;
  while (entry) {
    dvCZipEntry* next = entry->Next;
    free(entry);
    entry = next;
  }
  *files = nullptr;
}
