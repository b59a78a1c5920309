// Fuzzes the walk of an archive's local headers and the reading of what it
// catalogues: the input becomes a zip file, walked as if found in "data/" and
// in the working directory; every entry must fit its buffers, and every member
// is read (inflated with the real zlib) into a buffer of exactly its declared
// size, with a guard behind it that must stay untouched.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dvZipRead.h"
#include "dvZipWalk.h"

namespace {

const size_t kGuard = 16;
const uint32_t kLargest = 1u << 16;  // members declared larger are read through a short buffer

void ReadMember(const dvCZipEntry* entry, const dvInflateFunctions& zlib) {
  FILE* archive = fopen(entry->ZipFile, "rb");
  if (!archive) abort();
  if (entry->UncompressedSize > kLargest) {
    uint8_t small[1];
    if (dvReadZipEntry(entry, archive, small, sizeof(small), zlib)) abort();  // too small
    fclose(archive);
    return;
  }
  const size_t size = entry->UncompressedSize;
  uint8_t* buffer = static_cast<uint8_t*>(malloc(size + kGuard));
  if (!buffer) abort();
  memset(buffer + size, 0xA5, kGuard);
  dvReadZipEntry(entry, archive, buffer, size, zlib);
  fclose(archive);
  for (size_t i = 0; i < kGuard; ++i)
    if (buffer[size + i] != 0xA5) abort();
  free(buffer);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char dir[] = "/dev/shm/dvfuzz-zip.XXXXXX";
  if (!mkdtemp(dir) || chdir(dir) != 0 || mkdir("data", 0700) != 0) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* file = fopen("input.zip", "wb");
  if (!file) abort();
  fwrite(data, 1, size, file);
  fclose(file);

  dvCZipEntry* files = nullptr;
  dvCatalogueZipFile("data/", "../input.zip", &files);
  dvCatalogueZipFile("", "input.zip", &files);
  const dvInflateFunctions zlib = {inflateInit2_, inflate, inflateEnd};
  for (dvCZipEntry* entry = files; entry; entry = entry->Next) {
    if (memchr(entry->Name, 0, sizeof(entry->Name)) == nullptr) abort();
    if (memchr(entry->ZipFile, 0, sizeof(entry->ZipFile)) == nullptr) abort();
    if (entry->Name[0] == 0) abort();
    ReadMember(entry, zlib);
  }
  dvFreeZipEntries(&files);
  return 0;
}
