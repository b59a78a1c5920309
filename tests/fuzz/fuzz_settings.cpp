// Fuzzes the settings reader: the input becomes Settings.ini and every key
// the program reads is looked up in it.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "Settings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The reader opens "Settings.ini" in the working directory.
  char dir[] = "/dev/shm/dvfuzz-settings.XXXXXX";
  if (!mkdtemp(dir) || chdir(dir) != 0) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* file = fopen("Settings.ini", "wb");
  if (!file) abort();
  fwrite(data, 1, size, file);
  fclose(file);
  const char* keys[] = {"Width", "Height", "FullScreen", "EnableVSync", "RefreshRate",
                        "MultiSampleQuality"};
  for (const char* key : keys) {
    int32_t value = 0;
    ReadSetting(key, &value);
  }
  return 0;
}
