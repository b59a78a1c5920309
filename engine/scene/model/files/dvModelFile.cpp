// Finding and reading model files (dvModelFile.h).
#include "dvModelFile.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <new>

#include "dvCCore.h"
#include "dvCFileSystem.h"
#include "dvCTextureManager.h"
#include "dvGltfReader.h"


void dvCloseModelFile(dvModelFile* file) {
  if (file->View) UnmapViewOfFile(file->View);
  if (file->Mapping) CloseHandle(file->Mapping);
  if (file->File != INVALID_HANDLE_VALUE) CloseHandle(file->File);
  file->View = nullptr;
  file->Mapping = nullptr;
  file->File = INVALID_HANDLE_VALUE;
  file->Data = nullptr;
  file->Size = 0;
}

static bool MapDiskFile(const std::string& path, dvModelFile* out) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  out->File = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (out->File == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(out->File, &size) || uint64_t(size.QuadPart) > SIZE_MAX / 2) {
    dvCloseModelFile(out);
    return false;
  }
  if (size.QuadPart == 0) return true;  // nothing to map; the reader says it is empty
  out->Mapping = CreateFileMappingA(out->File, nullptr, PAGE_READONLY, 0, 0, nullptr);
  out->View = out->Mapping ? MapViewOfFile(out->Mapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
  if (!out->View) {
    dvCloseModelFile(out);
    return false;
  }
  out->Data = static_cast<const uint8_t*>(out->View);
  out->Size = size_t(size.QuadPart);
  return true;
}

// A block of the size a file or a catalogue entry claims: a lying archive
// header must not end the program when the memory is not there.
static bool Resize(std::vector<uint8_t>* bytes, size_t size) {
  try {
    bytes->resize(size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Text in a code page as the wide file functions take it; empty when it
// does not convert (MB_ERR_INVALID_CHARS for UTF-8: bytes that are no UTF-8).
static std::wstring Widened(const std::string& text, UINT codePage) {
  const DWORD flags = codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
  const int length = MultiByteToWideChar(codePage, flags, text.data(), int(text.size()), nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring wide(size_t(length), L'\0');
  if (MultiByteToWideChar(codePage, flags, text.data(), int(text.size()), &wide[0], length) != length)
    return std::wstring();
  return wide;
}

// A file a model names, read whole through the wide file functions. The
// model's folder came from the program, which names files in the ANSI code
// page (the model itself was opened so); the name is the model's, UTF-8
// (glTF's URIs, decoded), or read in the ANSI code page when it is no UTF-8.
// Each part is widened from its own code page, so that a model in a folder
// named outside ASCII still finds "\u00fc.bin" beside it.
static bool ReadDiskFile(const std::string& folder, const std::string& name, std::vector<uint8_t>* bytes) {
  std::wstring wideName = Widened(name, CP_UTF8);
  if (wideName.empty()) wideName = Widened(name, CP_ACP);
  const std::wstring wideFolder = Widened(folder, CP_ACP);
  if (wideName.empty() || (!folder.empty() && wideFolder.empty())) return false;
  const std::wstring wide = wideFolder + wideName;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  bool ok = GetFileSizeEx(file, &size) && uint64_t(size.QuadPart) <= SIZE_MAX / 2 && Resize(bytes, size_t(size.QuadPart));
  for (size_t done = 0; ok && done < bytes->size();) {
    DWORD read = 0;
    const size_t left = bytes->size() - done;
    const DWORD want = DWORD(left < (1u << 30) ? left : (1u << 30));
    ok = ReadFile(file, bytes->data() + done, want, &read, nullptr) && read > 0;
    done += read;
  }
  CloseHandle(file);
  return ok;
}

// A member beside a model from the catalogue.
static bool ReadArchiveFile(const std::string& name, std::vector<uint8_t>* bytes) {
  dvCFileSystem* files = g_pCore ? g_pCore->FileSystem : nullptr;
  const dvCZipEntry* entry = files ? files->FindFile(name.c_str()) : nullptr;
  if (!entry || !Resize(bytes, entry->UncompressedSize)) return false;
  return files->ReadFile(entry, bytes->data(), bytes->size());
}

static std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

namespace {

// A model found by the texture manager's search walk: a file on disk is
// mapped, a catalogued member read; one that cannot be opened or read is
// passed over and the walk goes on.
bool OpenFoundModel(void* context, const dvCSearchHit& hit) {
  dvModelFile* out = static_cast<dvModelFile*>(context);
  out->Path = hit.Path;
  out->InArchive = hit.Entry != nullptr;
  if (!hit.Entry) {
    if (!MapDiskFile(out->Path, out)) return false;
  } else {
    dvCFileSystem* files = g_pCore->FileSystem;
    if (!Resize(&out->Bytes, hit.Entry->UncompressedSize) ||
        !files->ReadFile(hit.Entry, out->Bytes.data(), out->Bytes.size()))
      return false;
    out->Data = out->Bytes.data();
    out->Size = out->Bytes.size();
  }
  out->Folder = FolderOf(out->Path);
  return true;
}

}  // namespace

// Where textures are looked for (dvCTextureManager::Search); without a
// texture manager, the name as given on disk and in the catalogue.
bool dvFindModelFile(const char* name, dvModelFile* out) {
  const dvCTextureManager* textures = g_pCore ? g_pCore->TextureManager : nullptr;
  if (textures) return textures->Search(name, &OpenFoundModel, out);
  dvCTextureManager noFolders;
  noFolders.Clear();
  return noFolders.Search(name, &OpenFoundModel, out);
}

// A file the model names, beside it: on disk for a model from disk, in the
// catalogue for one from an archive. The readers hand over clean relative
// names only; checked again here, since this is what opens files.
bool dvFetchBesideModel(void* context, const char* relativeName, std::vector<uint8_t>* bytes,
                      std::string* reason) {
  const dvModelFile* model = static_cast<const dvModelFile*>(context);
  std::string clean;
  if (!dvCleanRelativeName(relativeName, &clean)) {
    *reason = "it names the file \"" + dvEscapedName(relativeName) + "\" outside its folder";
    return false;
  }
  const std::string path = model->Folder + clean;
  if (model->InArchive ? ReadArchiveFile(path, bytes) : ReadDiskFile(model->Folder, clean, bytes)) return true;
  *reason = "cannot find " + dvEscapedName(path);
  return false;
}

bool dvEndsWith(const char* name, const char* suffix) {
  const size_t length = strlen(name), suffixLength = strlen(suffix);
  if (length < suffixLength) return false;
  for (size_t i = 0; i < suffixLength; ++i)
    if (tolower((unsigned char)name[length - suffixLength + i]) != suffix[i]) return false;
  return true;
}
