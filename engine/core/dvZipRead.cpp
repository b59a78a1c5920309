// Member reading trusts nothing in the entry: the data must lie inside the
// archive and the declared size must be one its data can give (64-bit
// arithmetic, checked before anything is read or allocated), inflating
// stops at the declared size whatever the stream holds (a deflate bomb ends
// there with an error), and the result must match both the declared size and
// the local header's CRC-32 before the caller may use it.
#include "dvZipRead.h"

#include <stdio.h>
#include <string.h>

#include "dvLog.h"

namespace {

const char* const kLocation = "dvCFileSystem::ReadFile";
const uint32_t kStored = 0;
const uint32_t kDeflated = 8;
const size_t kChunkSize = 64 * 1024;  // compressed bytes fed to inflate at a time
const uint64_t kMaxDeflateRatio = 1032;

// ---- CRC-32, eight bytes per step (slicing by 8) ----------------------------

struct CrcTables {
  uint32_t Table[8][256];
};

constexpr CrcTables MakeCrcTables() {
  CrcTables tables = {};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    tables.Table[0][i] = crc;
  }
  for (uint32_t i = 0; i < 256; ++i)
    for (int t = 1; t < 8; ++t)
      tables.Table[t][i] = (tables.Table[t - 1][i] >> 8) ^ tables.Table[0][tables.Table[t - 1][i] & 0xFF];
  return tables;
}

constexpr CrcTables kCrc = MakeCrcTables();

// ---- archive access -----------------------------------------------------------

// Archive size in bytes, or -1. The one platform difference: a 64-bit seek.
int64_t FileSize(FILE* file) {
#if defined(_WIN32)
  if (_fseeki64(file, 0, SEEK_END) != 0) return -1;
  return _ftelli64(file);
#else
  if (fseeko(file, 0, SEEK_END) != 0) return -1;
  return ftello(file);
#endif
}

bool SeekTo(FILE* file, int64_t offset) {
#if defined(_WIN32)
  return _fseeki64(file, offset, SEEK_SET) == 0;
#else
  return fseeko(file, offset, SEEK_SET) == 0;
#endif
}

bool ReadStored(const dvCZipEntry* entry, FILE* file, uint8_t* out) {
  if (fread(out, 1, entry->UncompressedSize, file) != entry->UncompressedSize) {
    DV_ERROR(kLocation, "Failed to read %s from %s\n", entry->Name, entry->ZipFile);
    return false;
  }
  return true;
}

// Feeds the compressed data in chunks; output goes into out up to the
// declared size, and one more byte of output past it is an error.
bool Inflate(const dvCZipEntry* entry, FILE* file, uint8_t* out, z_stream* stream,
             const dvInflateFunctions& zlib) {
  uint8_t chunk[kChunkSize];
  uint8_t beyond;  // where inflate may put a byte past the declared size
  uint64_t left = entry->CompressedSize;
  stream->next_out = out;
  stream->avail_out = entry->UncompressedSize;
  for (;;) {
    if (stream->avail_in == 0 && left > 0) {
      const size_t want = left < kChunkSize ? size_t(left) : kChunkSize;
      if (fread(chunk, 1, want, file) != want) {
        DV_ERROR(kLocation, "Failed to read %s from %s\n", entry->Name, entry->ZipFile);
        return false;
      }
      stream->next_in = chunk;
      stream->avail_in = uInt(want);
      left -= want;
    }
    if (stream->avail_out == 0) {
      stream->next_out = &beyond;
      stream->avail_out = 1;
    }
    const int result = zlib.Inflate(stream, Z_NO_FLUSH);
    if (stream->next_out == &beyond + 1) {
      DV_ERROR(kLocation, "Failed to read %s: it inflates to more than the declared %u bytes\n",
               entry->Name, entry->UncompressedSize);
      return false;
    }
    if (result == Z_STREAM_END) break;
    if (result == Z_BUF_ERROR && stream->avail_in == 0 && left == 0) {
      DV_ERROR(kLocation, "Failed to read %s: its deflated data ends early\n", entry->Name);
      return false;
    }
    if (result != Z_OK && result != Z_BUF_ERROR) {
      DV_ERROR(kLocation, "Failed to read %s: broken deflated data (%d)\n", entry->Name, result);
      return false;
    }
  }
  if (stream->total_out != entry->UncompressedSize) {
    DV_ERROR(kLocation, "Failed to read %s: it inflates to %lu bytes, not the declared %u\n",
             entry->Name, (unsigned long)stream->total_out, entry->UncompressedSize);
    return false;
  }
  return true;
}

bool ReadDeflated(const dvCZipEntry* entry, FILE* file, uint8_t* out,
                  const dvInflateFunctions& zlib) {
  z_stream stream;
  memset(&stream, 0, sizeof(stream));
  const int result = zlib.Init2(&stream, -MAX_WBITS, ZLIB_VERSION, int(sizeof(stream)));
  if (result != Z_OK) {
    DV_ERROR(kLocation, "Failed to read %s: inflateInit2_ gave %d\n", entry->Name, result);
    return false;
  }
  const bool inflated = Inflate(entry, file, out, &stream, zlib);
  zlib.End(&stream);
  return inflated;
}

// The declared size must be one the data can give: stored data is exactly
// its size, and deflate's longest match (258 bytes for two bits at best) caps
// the inflated size at 1032 times the deflated one.
bool SizesArePossible(const dvCZipEntry* entry) {
  if (entry->CompressionMethod == kStored && entry->CompressedSize != entry->UncompressedSize) {
    DV_ERROR(kLocation, "Failed to read %s: stored size %u differs from the declared %u\n",
             entry->Name, entry->CompressedSize, entry->UncompressedSize);
    return false;
  }
  if (entry->CompressionMethod == kDeflated &&
      uint64_t(entry->UncompressedSize) > uint64_t(entry->CompressedSize) * kMaxDeflateRatio) {
    DV_ERROR(kLocation, "Failed to read %s: %u deflated bytes cannot hold the declared %u\n",
             entry->Name, entry->CompressedSize, entry->UncompressedSize);
    return false;
  }
  return true;
}

// The member's data must lie wholly inside the archive.
bool DataIsInside(const dvCZipEntry* entry, FILE* file) {
  const int64_t archiveSize = FileSize(file);
  const int64_t end = int64_t(entry->DataOffset) + int64_t(entry->CompressedSize);
  if (entry->DataOffset < 0 || archiveSize < 0 || end > archiveSize) {
    DV_ERROR(kLocation, "Failed to read %s: its data runs past the end of %s\n", entry->Name,
             entry->ZipFile);
    return false;
  }
  return true;
}

bool SeekToData(const dvCZipEntry* entry, FILE* file) {
  if (!SeekTo(file, entry->DataOffset)) {
    DV_ERROR(kLocation, "Failed to read %s from %s\n", entry->Name, entry->ZipFile);
    return false;
  }
  return true;
}

}  // namespace

uint32_t dvCrc32(uint32_t crc, const void* data, size_t size) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  crc = ~crc;
  for (; size >= 8; size -= 8, bytes += 8) {
    const uint32_t low = crc ^ (uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) |
                                (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24));
    crc = kCrc.Table[7][low & 0xFF] ^ kCrc.Table[6][(low >> 8) & 0xFF] ^
          kCrc.Table[5][(low >> 16) & 0xFF] ^ kCrc.Table[4][low >> 24] ^
          kCrc.Table[3][bytes[4]] ^ kCrc.Table[2][bytes[5]] ^ kCrc.Table[1][bytes[6]] ^
          kCrc.Table[0][bytes[7]];
  }
  for (; size > 0; --size, ++bytes) crc = (crc >> 8) ^ kCrc.Table[0][(crc ^ *bytes) & 0xFF];
  return ~crc;
}

bool dvCheckZipEntry(const dvCZipEntry* entry, FILE* archive, const dvInflateFunctions& zlib) {
  if (entry->CompressionMethod != kStored && entry->CompressionMethod != kDeflated) {
    DV_ERROR(kLocation, "Failed to read %s: compression method %u\n", entry->Name,
             entry->CompressionMethod);
    return false;
  }
  if (entry->CompressionMethod == kDeflated && (!zlib.Init2 || !zlib.Inflate || !zlib.End)) {
    DV_ERROR(kLocation, "Failed to read %s: zlib1.dll is not loaded\n", entry->Name);
    return false;
  }
  return SizesArePossible(entry) && DataIsInside(entry, archive);
}

bool dvReadZipEntry(const dvCZipEntry* entry, FILE* archive, void* buffer, size_t size,
                    const dvInflateFunctions& zlib) {
  if (size < entry->UncompressedSize) {
    DV_ERROR(kLocation, "Failed to read %s: a buffer of %llu bytes for %u\n", entry->Name,
             (unsigned long long)size, entry->UncompressedSize);
    return false;
  }
  if (!dvCheckZipEntry(entry, archive, zlib) || !SeekToData(entry, archive)) return false;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  const bool read = entry->CompressionMethod == kStored ? ReadStored(entry, archive, out)
                                                        : ReadDeflated(entry, archive, out, zlib);
  if (!read) return false;
  const uint32_t crc = dvCrc32(0, out, entry->UncompressedSize);
  if (crc != entry->Crc32) {
    DV_ERROR(kLocation, "Failed to read %s: CRC-32 %08X where the archive says %08X\n",
             entry->Name, crc, entry->Crc32);
    return false;
  }
  return true;
}
