// Fuzzes the walk of an archive's local headers: the input becomes a zip
// file, walked as if found in "data/"; every entry must fit its buffers.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dvZipWalk.h"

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
  for (dvCZipEntry* entry = files; entry; entry = entry->Next) {
    if (memchr(entry->Name, 0, sizeof(entry->Name)) == nullptr) abort();
    if (memchr(entry->ZipFile, 0, sizeof(entry->ZipFile)) == nullptr) abort();
    if (entry->Name[0] == 0) abort();
  }
  dvFreeZipEntries(&files);
  return 0;
}
