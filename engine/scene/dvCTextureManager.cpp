// Texture manager: named Direct3D textures shared by reference count, and the
// search directories. Owned by the core (Init/Shutdown); textures live in the
// managed pool, so nothing needs doing around a device reset.
//
// Search order (Search, which model files are found by too): every search
// directory on disk first; then the archive catalogue under every search
// directory in the same order, each as a member of an archive in the working
// directory ("textures/a.dds") and then of one in "data/"
// ("data/textures/a.dds"). A loose file thus overrides a packed one, which
// lets a developer try a new texture without repacking.
#include "dvCTextureManager.h"

#include <d3dx9.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "dvCCore.h"
#include "dvCD3D.h"
#include "dvCFileSystem.h"
#include "dvString.h"

namespace {

IDirect3DDevice9* CurrentDevice() {
  if (!g_pCore || !g_pCore->D3D) return nullptr;
  return g_pCore->D3D->Device;
}

bool IsFile(const char* fileName) {
  DWORD attributes = GetFileAttributesA(fileName);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The file name under a search directory: "dir/name", or the name alone.
bool FormFileName(char (&fileName)[MAX_PATH], const char* prefix, const char* path,
                  const char* name) {
  const int written = path[0] ? snprintf(fileName, sizeof(fileName), "%s%s/%s", prefix, path, name)
                              : snprintf(fileName, sizeof(fileName), "%s%s", prefix, name);
  return written >= 0 && (size_t)written < sizeof(fileName);
}

// Ends the path being built: one trailing "/" goes, then the terminator.
void EndPath(char* path, size_t length) {
  if (length > 0 && path[length - 1] == '/') length--;
  path[length] = 0;
}

}  // namespace

void dvCTextureManager::Clear() { memset(this, 0, sizeof(*this)); }

bool dvCTextureManager::Init(uint32_t elementsPerArray) {
  DV_LOG("dvCTextureManager::Init", "Initializing dvCTextureManager\n");
  Clear();
  Textures.Init(sizeof(dvCTexture), elementsPerArray);
  return true;
}

void dvCTextureManager::Shutdown() {
  DV_LOG("dvCTextureManager::Shutdown", "Shutting down dvCTextureManager\n");
  for (uint32_t i = kNumHeldTextures; i-- > 0;)
    if (HeldTextures[i]) Destroy(&HeldTextures[i]);

  Textures.VisitLive<dvCTexture>([this](dvCTexture& texture) {
    DV_ERROR("dvCTextureManager::Shutdown",
             "Found not destroyed texture: %s, reference count: %d\n", texture.Name,
             (int)texture.ReferenceCount);
    dvCTexture* handle = &texture;
    ForceDestroy(&handle);
  });
  Textures.Destroy();
  Clear();
}

// The formatted text is cut to 255 characters, so no single path can overflow
// its 256-character entry.
void dvCTextureManager::SetPath(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format ? format : "", args);
  va_end(args);

  NumPaths = 0;
  size_t length = 0;
  for (const char* c = text; *c; ++c) {
    if (*c != ';') {
      Paths[NumPaths][length++] = *c;
      continue;
    }
    EndPath(Paths[NumPaths], length);
    NumPaths++;
    if (NumPaths > kMaxPaths - 1) {
      DV_ERROR("dvCTextureManager::SetPath", "To many texture paths, maximum is 32\n");
      return;
    }
    length = 0;
  }
  EndPath(Paths[NumPaths], length);
  NumPaths++;
}

// A picture (CreatePicture) keeps its file's own size and one level: D3DX's
// defaults round a size up to a power of two and resample the image, which
// moves every texel of a sprite sheet. Set only while CreatePicture loads.
static bool g_LoadAsPicture = false;

static HRESULT LoadTextureFile(IDirect3DDevice9* device, const char* fileName, IDirect3DTexture9** texture) {
  if (!g_LoadAsPicture) return D3DXCreateTextureFromFileA(device, fileName, texture);
  return D3DXCreateTextureFromFileExA(device, fileName, D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, 1, 0,
                                      D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_FILTER_NONE, 0,
                                      nullptr, nullptr, texture);
}

static HRESULT LoadTextureBytes(IDirect3DDevice9* device, const void* data, uint32_t size,
                                IDirect3DTexture9** texture) {
  if (!g_LoadAsPicture) return D3DXCreateTextureFromFileInMemory(device, data, size, texture);
  return D3DXCreateTextureFromFileInMemoryEx(device, data, size, D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, 1, 0,
                                             D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_FILTER_NONE, 0,
                                             nullptr, nullptr, texture);
}

bool dvCTextureManager::Search(const char* name, dvSearchVisit visit, void* context) const {
  if (!name || !visit) return false;
  const uint32_t numPaths = NumPaths ? NumPaths : 1;  // no list yet: the name as given
  for (uint32_t i = 0; i < numPaths; ++i) {
    char fileName[MAX_PATH];
    if (!FormFileName(fileName, "", NumPaths ? Paths[i] : "", name) || !IsFile(fileName)) continue;
    if (visit(context, {fileName, nullptr})) return true;
  }
  const dvCFileSystem* files = g_pCore ? g_pCore->FileSystem : nullptr;
  if (!files || !files->Files) return false;
  for (uint32_t i = 0; i < numPaths; ++i) {
    for (const char* prefix : files->DataDir) {
      char memberName[MAX_PATH];
      if (!FormFileName(memberName, prefix, NumPaths ? Paths[i] : "", name)) continue;
      const dvCZipEntry* entry = files->FindFile(memberName);
      if (entry && visit(context, {memberName, entry})) return true;
    }
  }
  return false;
}

namespace {

struct TextureSearch {
  IDirect3DDevice9* Device;
  IDirect3DTexture9* Texture;  // the first place's that loads
};

// A file or member that is there but is no texture (or cannot be read) is
// reported, by the file system or here, and the search goes on.
bool LoadFoundTexture(void* context, const dvCSearchHit& hit) {
  TextureSearch* search = static_cast<TextureSearch*>(context);
  IDirect3DTexture9* texture = nullptr;
  if (!hit.Entry) {
    if (SUCCEEDED(LoadTextureFile(search->Device, hit.Path, &texture)) && texture) {
      search->Texture = texture;
      return true;
    }
    DV_ERROR("dvCTextureManager::Create", "Failed to load texture file: %s\n", hit.Path);
    return false;
  }
  dvCFileSystem* files = g_pCore->FileSystem;
  uint32_t size = 0;
  uint8_t* data = files->LoadFile(hit.Entry, &size);
  if (!data) return false;
  const HRESULT result = LoadTextureBytes(search->Device, data, size, &texture);
  files->FreeFile(&data);
  if (SUCCEEDED(result) && texture) {
    search->Texture = texture;
    return true;
  }
  DV_ERROR("dvCTextureManager::Create", "Failed to load texture file: %s from %s\n", hit.Path,
           hit.Entry->ZipFile);
  return false;
}

}  // namespace

// The first place holding a texture of that name wins (Search).
IDirect3DTexture9* dvCTextureManager::LoadFromPaths(const char* name) {
  TextureSearch search = {CurrentDevice(), nullptr};
  if (!search.Device) return nullptr;
  Search(name, &LoadFoundTexture, &search);
  return search.Texture;
}

dvCTexture* dvCTextureManager::Create(const char* name) {
  return Make(name, false, nullptr, 0);
}

dvCTexture* dvCTextureManager::CreatePicture(const char* name) {
  g_LoadAsPicture = true;
  dvCTexture* texture = Make(name, false, nullptr, 0);
  g_LoadAsPicture = false;
  return texture;
}

dvCTexture* dvCTextureManager::CreatePictureFromMemory(const char* name, const void* data, uint32_t size) {
  g_LoadAsPicture = true;
  dvCTexture* texture = Make(name, true, data, size);
  g_LoadAsPicture = false;
  return texture;
}

dvCTexture* dvCTextureManager::CreateFromMemory(const char* name, const void* data, uint32_t size) {
  return Make(name, true, data, size);
}

IDirect3DTexture9* dvCTextureManager::LoadFromMemory(const void* data, uint32_t size) {
  IDirect3DDevice9* device = CurrentDevice();
  IDirect3DTexture9* texture = nullptr;
  if (!device || !data || size == 0 ||
      FAILED(LoadTextureBytes(device, data, size, &texture)))
    return nullptr;
  return texture;
}

// Both ways of creating: an empty name is refused, a live texture of that
// name is shared (one more reference); otherwise the texture is loaded (from
// the search folders, or from the bytes given) into a new record of that
// name with one reference, and a load that failed is reported here.
dvCTexture* dvCTextureManager::Make(const char* name, bool fromMemory, const void* data,
                                    uint32_t size) {
  if (!name || !name[0]) {
    DV_ERROR("dvCTextureManager::Create", "Failed to create texture, no name specified\n");
    return nullptr;
  }
  dvCTexture* texture = Textures.FindByName<dvCTexture>(name);
  if (texture) {
    texture->ReferenceCount++;
    return texture;
  }
  // A longer name could never be found again by its full text.
  IDirect3DTexture9* loaded = nullptr;
  if (strlen(name) < sizeof(texture->Name))
    loaded = fromMemory ? LoadFromMemory(data, size) : LoadFromPaths(name);
  if (!loaded) {
    DV_ERROR("dvCTextureManager::Create", "Failed to create texture: %s\n", name);
    return nullptr;
  }
  texture = Textures.TakeSlot<dvCTexture>();
  if (!texture) {  // the container wrote the error line
    loaded->Release();
    return nullptr;
  }
  DV_LOG("dvCTextureManager::Create", " Creating texture: %s\n", name);
  texture->Texture = loaded;
  CopyString(texture->Name, sizeof(texture->Name), name);
  texture->ReferenceCount = 1;
  return texture;
}

void dvCTextureManager::Destroy(dvCTexture** handle) {
  if (!handle) return;
  dvCTexture* texture = *handle;
  if (!texture || !texture->Name[0] || texture->ReferenceCount == 0) {
    *handle = nullptr;
    return;
  }
  if (--texture->ReferenceCount > 0) {
    *handle = nullptr;
    return;
  }
  // A record from elsewhere keeps its interface and the caller's pointer; only
  // its name goes, so that it no longer passes for a live texture.
  if (!Textures.FindArrayOf(texture)) {
    DV_ERROR("dvCTextureManager::Destroy", "Failed to destroy texture: %s\n", texture->Name);
    CopyString(texture->Name, sizeof(texture->Name), "");
    return;
  }
  DV_LOG("dvCTextureManager::Destroy", " Destroying texture: %s\n", texture->Name);
  if (texture->Texture) {
    texture->Texture->Release();
    texture->Texture = nullptr;
  }
  CopyString(texture->Name, sizeof(texture->Name), "");
  Textures.ReleaseSlot(texture);
  *handle = nullptr;
}

void dvCTextureManager::ForceDestroy(dvCTexture** handle) {
  if (!handle) return;
  dvCTexture* texture = *handle;
  if (!texture || !texture->Name[0] || texture->ReferenceCount == 0) return;
  texture->ReferenceCount = 1;
  Destroy(handle);
}
