#include "dvCFileSystem.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dvLog.h"

dvInflateInit2Proc g_pInflateInit2 = nullptr;
dvInflateProc g_pInflate = nullptr;
dvInflateEndProc g_pInflateEnd = nullptr;

namespace {

template <class T>
T ProcAddress(HMODULE module, const char* name) {
  return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// A missing library is not an error: the catalogue does not need it, and
// deflated members are catalogued all the same.
void LoadZlib(HMODULE* module) {
  *module = LoadLibraryA("zlib1.dll");
  if (!*module) return;
  g_pInflateInit2 = ProcAddress<dvInflateInit2Proc>(*module, "inflateInit2_");
  g_pInflate = ProcAddress<dvInflateProc>(*module, "inflate");
  g_pInflateEnd = ProcAddress<dvInflateEndProc>(*module, "inflateEnd");
}

void UnloadZlib(HMODULE* module) {
  if (!*module) return;
  FreeLibrary(*module);
  *module = nullptr;
  g_pInflateInit2 = nullptr;
  g_pInflate = nullptr;
  g_pInflateEnd = nullptr;
}

// Lists prefix*.zip and catalogues every match whose extension begins with
// ".zip"; a missing directory lists nothing.
void ScanDataDir(const char* prefix, dvCZipEntry** files) {
  DV_LOG("dvCFileSystem::ScanZips", "Scanning DataDir: %s\n", prefix);
  char pattern[256];
  const int length = snprintf(pattern, sizeof(pattern), "%s*.zip", prefix);
  if (length < 0 || length >= int(sizeof(pattern))) {
    DV_ERROR("dvCFileSystem::ScanZips", "Zip file path too long: %s*.zip\n", prefix);
    return;
  }
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (dvIsZipFileName(found.cFileName)) dvCatalogueZipFile(prefix, found.cFileName, files);
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

}  // namespace

void dvCFileSystem::Clear() { memset(this, 0, sizeof(*this)); }

bool dvCFileSystem::Init() {
  DV_LOG("dvCFileSystem::Init", "Initializing dvCFileSystem\n");
  Clear();
  LoadZlib(&ZlibModule);
  SetDataDirs("", "data/");
  return true;
}

void dvCFileSystem::Shutdown() {
  DV_LOG("dvCFileSystem::Shutdown", "Shutting down dvCFileSystem\n");
  CloseZip();
  UnloadZlib(&ZlibModule);
  dvFreeZipEntries(&Files);
  Clear();
}

// Each prefix is cut to 255 characters. Both are copied aside first, so that
// the current prefixes may be passed back in (swapped, for instance).
void dvCFileSystem::SetDataDirs(const char* first, const char* second) {
  char prefixes[2][256];
  snprintf(prefixes[0], sizeof(prefixes[0]), "%s", first);
  snprintf(prefixes[1], sizeof(prefixes[1]), "%s", second);
  memcpy(DataDir, prefixes, sizeof(DataDir));
  ScanZips();
}

void dvCFileSystem::ScanZips() {
  CloseZip();
  dvFreeZipEntries(&Files);
  for (const char* prefix : DataDir) ScanDataDir(prefix, &Files);
}

dvCZipEntry* dvCFileSystem::FindFile(const char* name) const {
  if (!name) return nullptr;
  for (dvCZipEntry* entry = Files; entry; entry = entry->Next)
    if (strcmp(entry->Name, name) == 0) return entry;
  return nullptr;
}

void dvCFileSystem::CloseZip() {
  if (OpenZip) fclose(OpenZip);
  OpenZip = nullptr;
  OpenZipPath[0] = 0;
}

bool dvCFileSystem::ReadFile(const dvCZipEntry* entry, void* buffer, size_t size) {
  if (!entry) {
    DV_ERROR("dvCFileSystem::ReadFile", "Failed to read a file: no catalogue entry\n");
    return false;
  }
  if (!OpenZip || strcmp(OpenZipPath, entry->ZipFile) != 0) {
    CloseZip();
    OpenZip = fopen(entry->ZipFile, "rb");
    if (!OpenZip) {
      DV_ERROR("dvCFileSystem::ReadFile", "Failed to read %s: cannot open %s\n", entry->Name,
               entry->ZipFile);
      return false;
    }
    snprintf(OpenZipPath, sizeof(OpenZipPath), "%s", entry->ZipFile);
  }
  const dvInflateFunctions zlib = {g_pInflateInit2, g_pInflate, g_pInflateEnd};
  return dvReadZipEntry(entry, OpenZip, buffer, size, zlib);
}

uint8_t* dvCFileSystem::LoadFile(const dvCZipEntry* entry, uint32_t* size) {
  if (size) *size = 0;
  if (!entry) {
    DV_ERROR("dvCFileSystem::ReadFile", "Failed to read a file: no catalogue entry\n");
    return nullptr;
  }
  const uint64_t bytes = uint64_t(entry->UncompressedSize) + 1;
  uint8_t* data = bytes <= SIZE_MAX ? static_cast<uint8_t*>(malloc(size_t(bytes))) : nullptr;
  if (!data) {
    DV_ERROR("dvCFileSystem::ReadFile", "Failed to allocate %llu bytes for %s\n",
             (unsigned long long)bytes, entry->Name);
    return nullptr;
  }
  if (!ReadFile(entry, data, entry->UncompressedSize)) {
    free(data);
    return nullptr;
  }
  data[entry->UncompressedSize] = 0;
  if (size) *size = entry->UncompressedSize;
  return data;
}

void dvCFileSystem::FreeFile(uint8_t** data) const {
  if (!data) return;
  free(*data);
  *data = nullptr;
}
