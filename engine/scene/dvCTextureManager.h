/// \file
/// Texture manager: named Direct3D textures shared by reference count, and the
/// list of directories textures are looked for in. Owned by the core; the
/// application sets the search path once after start-up. Every holder gives its
/// handle back through Destroy; the last one releases the texture.
#pragma once

#include <d3d9.h>
#include <stdint.h>

#include "dvCLinkedArrays.h"
#include "dvLog.h"

struct dvCZipEntry;

/// One named texture, shared by reference count.
struct dvCTexture {
  IDirect3DTexture9* Texture;  ///< owned: released when the record is destroyed
  char Name[256];              ///< empty marks a free slot
  uint32_t ReferenceCount;     ///< holders; destroyed when it drops to 0
};

/// A place that holds a name the search walk looks for (dvCTextureManager::Search):
/// a file on disk, or a member of the archive catalogue.
struct dvCSearchHit {
  const char* Path;          ///< the file's path on disk, or the member's catalogued name
  const dvCZipEntry* Entry;  ///< the catalogued member, or null for a file on disk
};

/// Told each place that holds the name, in search order; true ends the walk there.
typedef bool (*dvSearchVisit)(void* context, const dvCSearchHit& hit);

/// \copydoc dvCTextureManager.h
class dvCTextureManager {
 public:
  static const uint32_t kMaxPaths = 32;  ///< search directories at most
  static const uint32_t kNumHeldTextures = 5;  ///< entries of HeldTextures

  char Paths[kMaxPaths][256];   ///< search directories, no trailing "/"
  dvCLinkedArrays Textures;     ///< dvCTexture records
  dvCTexture* HeldTextures[kNumHeldTextures];  ///< given back at Shutdown, the last first
  uint8_t NumPaths;                            ///< entries of Paths in use; 0: names used as given

  /// Sets every field to zero.
  void Clear();
  /// Clears the manager and sets up its table, elementsPerArray records per array;
  /// always true (a table without its first array grows on first use).
  bool Init(uint32_t elementsPerArray);
  /// Gives back HeldTextures, destroys every texture still alive (each after an
  /// error line) and frees the table.
  void Shutdown();

  /// Sets the search directories.
  /// A ";"-separated list of directories, formatted like printf.
  /// The text is cut to 255 characters; past kMaxPaths entries the rest is dropped
  /// after an error line.
  void SetPath(const char* format, ...) DV_PRINTF_FORMAT(2, 3);

  /// The search walk that Create and the model manager's Load share: every
  /// search directory on disk (the name as given while there are none), then
  /// the same directories in the file system's archive catalogue, each as a
  /// member of an archive in the working directory and then of one in
  /// "data/". Hands each place that holds the name to visit, in that order,
  /// until visit returns true; true when one did, false when no place held
  /// the name or visit declined every one. A path longer than MAX_PATH is
  /// passed over.
  bool Search(const char* name, dvSearchVisit visit, void* context) const;

  /// Shares a live texture of that name (one more reference) or loads the file
  /// from the search directories in order, on disk first and then from the
  /// archives the file system catalogued.
  /// Null after an error line when the name is empty or too long, there is no
  /// device, no directory or archive holds a texture of that name, or memory
  /// runs out.
  dvCTexture* Create(const char* name);
  /// Shares a live texture of that name (one more reference), or makes one
  /// of that name from the bytes of an image file held in memory (the
  /// formats D3DX reads); null after an error line.
  dvCTexture* CreateFromMemory(const char* name, const void* data, uint32_t size);
  /// Create for a picture drawn texel for texel (sprites, quads): the texture
  /// keeps the file's own size (not rounded up to a power of two) and has one
  /// level. A live texture of that name is shared as it is.
  dvCTexture* CreatePicture(const char* name);
  /// CreateFromMemory for a picture drawn texel for texel, as CreatePicture.
  dvCTexture* CreatePictureFromMemory(const char* name, const void* data, uint32_t size);
  /// Gives back one reference and sets *texture to null; the last one releases the
  /// texture and the record. A record the manager does not hold loses its name after
  /// an error line and the pointer is left as it was.
  void Destroy(dvCTexture** texture);
  /// Destroys the texture whatever its reference count.
  void ForceDestroy(dvCTexture** texture);

 private:
  IDirect3DTexture9* LoadFromPaths(const char* name);
  IDirect3DTexture9* LoadFromMemory(const void* data, uint32_t size);
  dvCTexture* Make(const char* name, bool fromMemory, const void* data, uint32_t size);
};

#if !defined(_WIN64)
static_assert(sizeof(dvCTexture) == 264, "dvCTexture is 264 bytes in the 32-bit build");
#endif
