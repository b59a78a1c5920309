/// \file
/// Shader manager: named D3DX effects shared by reference count. Owned by the
/// core; the device wrapper tells it when the device is lost (before a reset
/// or its release) and when it was created or reset, and it passes both on to
/// every effect.
#pragma once

#include <d3dx9.h>
#include <stdint.h>

#include "dvCLinkedArrays.h"

/// One named effect, shared by reference count.
struct dvCShader {
  ID3DXEffect* Effect;      ///< owned: released when the record is destroyed
  char Name[256];           ///< empty marks a free slot
  uint32_t ReferenceCount;  ///< holders; destroyed when it drops to 0
};

/// \copydoc dvCShaderManager.h
class dvCShaderManager {
 public:
  dvCLinkedArrays Shaders;  ///< dvCShader records
  dvCShader* HeldShader;  ///< a handle of the manager's own, given back at Shutdown

  /// Sets every field to zero.
  void Clear();
  /// Clears the manager and sets up its table, elementsPerArray records per array;
  /// always true (a table without its first array grows on first use).
  bool Init(uint32_t elementsPerArray);
  /// Gives back HeldShader, destroys every shader still alive (each after an error
  /// line) and frees the table.
  void Shutdown();

  /// Shares a live shader of that name (one more reference; the effect given
  /// is then not used), or keeps the effect in a new record. The manager takes
  /// a reference of its own: the caller still releases the one it holds.
  /// Null after an error line when the name is empty or too long, the effect is
  /// null, or memory runs out.
  dvCShader* Create(const char* name, ID3DXEffect* effect);
  /// Gives back one reference and sets *shader to null; the last one releases the
  /// effect and the record. A record the manager does not hold loses its name after
  /// an error line.
  void Destroy(dvCShader** shader);
  /// Destroys the shader whatever its reference count.
  void ForceDestroy(dvCShader** shader);

  /// Passes the device loss on to every effect.
  void OnLostDevice();
  /// Passes the device reset on to every effect.
  void OnResetDevice();
};

#if !defined(_WIN64)
static_assert(sizeof(dvCShader) == 264, "dvCShader is 264 bytes in the 32-bit build");
#endif
