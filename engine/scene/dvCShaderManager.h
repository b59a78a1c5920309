// Shader manager: named D3DX effects shared by reference count. Owned by the
// core; the device wrapper tells it when the device is lost (before a reset
// or its release) and when it was created or reset, and it passes both on to
// every effect.
#pragma once

#include <d3dx9.h>
#include <stdint.h>

#include "dvCLinkedArrays.h"

struct dvCShader {
  ID3DXEffect* Effect;      // owned: released when the record is destroyed
  char Name[256];           // empty marks a free slot
  uint32_t ReferenceCount;  // holders; destroyed when it drops to 0
};

class dvCShaderManager {
 public:
  dvCLinkedArrays Shaders;
  dvCShader* HeldShader;  // a handle of the manager's own, given back at Shutdown

  void Clear();
  bool Init(uint32_t elementsPerArray);
  void Shutdown();

  // Shares a live shader of that name (one more reference; the effect given
  // is then not used), or keeps the effect in a new record. The manager takes
  // a reference of its own: the caller still releases the one it holds.
  dvCShader* Create(const char* name, ID3DXEffect* effect);
  void Destroy(dvCShader** shader);
  void ForceDestroy(dvCShader** shader);

  void OnLostDevice();
  void OnResetDevice();
};

#if !defined(_WIN64)
static_assert(sizeof(dvCShader) == 264, "dvCShader is 264 bytes in the 32-bit build");
#endif
