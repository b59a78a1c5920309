#include "dvCFileSystem.h"

#include <fcntl.h>
#include <io.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dvLog.h"
#include "dvString.h"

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

// One directory's archive names, in the order they are catalogued.
struct ZipNames {
  char (*Names)[MAX_PATH];
  size_t Count;
  size_t Capacity;
};

bool AddZipName(ZipNames* list, const char* name) {
  if (list->Count == list->Capacity) {
    const size_t capacity = list->Capacity ? list->Capacity * 2 : 16;
    void* grown = realloc(list->Names, capacity * sizeof(list->Names[0]));
    if (!grown) return false;
    list->Names = static_cast<char(*)[MAX_PATH]>(grown);
    list->Capacity = capacity;
  }
  snprintf(list->Names[list->Count++], MAX_PATH, "%s", name);
  return true;
}

// Names without regard to ASCII case, as Windows sees them; names that differ
// only in case (possible on other file systems) in byte order.
int CompareZipNames(const void* a, const void* b) {
  const char* left = static_cast<const char*>(a);
  const char* right = static_cast<const char*>(b);
  const int order = CompareNoCase(left, right);
  return order != 0 ? order : strcmp(left, right);
}

// Lists prefix*.zip and catalogues every match whose extension begins with
// ".zip", in the order of their names (CompareZipNames) rather than the
// directory's: a member that two archives hold comes from the one last in
// that order. A missing directory lists nothing.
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
  ZipNames list = {};
  bool listed = true;
  do {
    if (dvIsZipFileName(found.cFileName)) listed = AddZipName(&list, found.cFileName);
  } while (listed && FindNextFileA(search, &found));
  FindClose(search);
  if (!listed) {
    DV_ERROR("dvCFileSystem::ScanZips", "Failed to allocate the archive list of DataDir: %s\n",
             prefix);
  } else {
    qsort(list.Names, list.Count, sizeof(list.Names[0]), CompareZipNames);
    for (size_t i = 0; i < list.Count; ++i) dvCatalogueZipFile(prefix, list.Names[i], files);
  }
  free(list.Names);
}

// The archive opened with every kind of sharing, so that a user may replace,
// rename or delete it while the program holds it; the stream owns the handle.
FILE* OpenShared(const char* path) {
  const DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE file = CreateFileA(path, GENERIC_READ, sharing, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  const int descriptor = _open_osfhandle(intptr_t(file), _O_RDONLY | _O_BINARY);
  if (descriptor == -1) {
    CloseHandle(file);
    return nullptr;
  }
  FILE* stream = _fdopen(descriptor, "rb");
  if (!stream) _close(descriptor);
  return stream;
}

// The entry's archive as OpenZip: the one open already, or opened now.
bool OpenArchiveOf(dvCFileSystem* fileSystem, const dvCZipEntry* entry) {
  if (fileSystem->OpenZip && strcmp(fileSystem->OpenZipPath, entry->ZipFile) == 0) return true;
  fileSystem->CloseZip();
  fileSystem->OpenZip = OpenShared(entry->ZipFile);
  if (!fileSystem->OpenZip) {
    DV_ERROR("dvCFileSystem::ReadFile", "Failed to read %s: cannot open %s\n", entry->Name,
             entry->ZipFile);
    return false;
  }
  snprintf(fileSystem->OpenZipPath, sizeof(fileSystem->OpenZipPath), "%s", entry->ZipFile);
  return true;
}

dvInflateFunctions LoadedZlib() { return {g_pInflateInit2, g_pInflate, g_pInflateEnd}; }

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
    if (CompareNoCase(entry->Name, name) == 0) return entry;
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
  return OpenArchiveOf(this, entry) && dvReadZipEntry(entry, OpenZip, buffer, size, LoadedZlib());
}

// Nothing is allocated for a member whose declared size its data cannot give.
uint8_t* dvCFileSystem::LoadFile(const dvCZipEntry* entry, uint32_t* size) {
  if (size) *size = 0;
  if (!entry) {
    DV_ERROR("dvCFileSystem::ReadFile", "Failed to read a file: no catalogue entry\n");
    return nullptr;
  }
  if (!OpenArchiveOf(this, entry) || !dvCheckZipEntry(entry, OpenZip, LoadedZlib())) return nullptr;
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
