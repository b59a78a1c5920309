// Data directories and the catalogue of the zip archives found in them.
// Owned by the core (created third, after the CPU information and the device
// wrapper); Init loads zlib, sets the working directory and "data/" as the
// two prefixes and catalogues every "*.zip" in them. Nothing here reads
// member data yet: the catalogue and the zlib entry points are kept for the
// loaders to come.
#pragma once

#include <windows.h>
#include <zlib.h>

#include "dvZipWalk.h"

typedef int(ZEXPORT* dvInflateInit2Proc)(z_streamp stream, int windowBits, const char* version,
                                         int streamSize);
typedef int(ZEXPORT* dvInflateProc)(z_streamp stream, int flush);
typedef int(ZEXPORT* dvInflateEndProc)(z_streamp stream);

// zlib's entry points, set while "zlib1.dll" is loaded, null otherwise.
extern dvInflateInit2Proc g_pInflateInit2;
extern dvInflateProc g_pInflate;
extern dvInflateEndProc g_pInflateEnd;

class dvCFileSystem {
 public:
  dvCZipEntry* Files;     // head of the catalogue: the last member found first
  char DataDir[2][256];   // scanned prefixes, each empty or ending in a slash
  HMODULE ZlibModule;     // "zlib1.dll", or null when it is missing

  void Clear();
  bool Init();
  void Shutdown();
  void SetDataDirs(const char* first, const char* second);
  void ScanZips();
};
