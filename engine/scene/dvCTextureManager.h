// Texture manager: named Direct3D textures shared by reference count, and the
// list of directories textures are looked for in. Owned by the core; the
// application sets the search path once after start-up. Every holder gives its
// handle back through Destroy; the last one releases the texture.
#pragma once

#include <d3d9.h>
#include <stdint.h>

#include "dvCLinkedArrays.h"
#include "dvLog.h"

struct dvCTexture {
  IDirect3DTexture9* Texture;  // owned: released when the record is destroyed
  char Name[256];              // empty marks a free slot
  uint32_t ReferenceCount;     // holders; destroyed when it drops to 0
};

class dvCTextureManager {
 public:
  static const uint32_t kMaxPaths = 32;
  static const uint32_t kNumHeldTextures = 5;

  char Paths[kMaxPaths][256];   // search directories, no trailing "/"
  dvCLinkedArrays Textures;
  dvCTexture* HeldTextures[kNumHeldTextures];  // given back at Shutdown, the last first
  uint8_t NumPaths;

  void Clear();
  bool Init(uint32_t elementsPerArray);
  void Shutdown();

  // A ";"-separated list of directories, formatted like printf.
  void SetPath(const char* format, ...) DV_PRINTF_FORMAT(2, 3);

  // Shares a live texture of that name (one more reference) or loads the file
  // from the search directories in order, on disk first and then from the
  // archives the file system catalogued.
  dvCTexture* Create(const char* name);
  /// Shares a live texture of that name (one more reference), or makes one
  /// of that name from the bytes of an image file held in memory (the
  /// formats D3DX reads); null after an error line.
  dvCTexture* CreateFromMemory(const char* name, const void* data, uint32_t size);
  void Destroy(dvCTexture** texture);
  void ForceDestroy(dvCTexture** texture);

 private:
  IDirect3DTexture9* LoadFromPaths(const char* name);
  IDirect3DTexture9* LoadFromArchives(IDirect3DDevice9* device, const char* name);
  dvCTexture* Keep(const char* name, IDirect3DTexture9* loaded);
};

#if !defined(_WIN64)
static_assert(sizeof(dvCTexture) == 264, "dvCTexture is 264 bytes in the 32-bit build");
#endif
