/// \file
/// Sprite manager: a table of named sprites and the vertex declaration they are
/// drawn with. Owned by the application; the declaration lives on the device,
/// so it is released before a device reset (OnLostDevice) and created again
/// after it (OnResetDevice).
#pragma once

#include <d3d9.h>
#include <stdint.h>

#include "dvCLinkedArrays.h"

/// One named sprite.
struct dvCSprite {
  char Name[256];  ///< empty: free slot
};

/// \copydoc dvCPluginSpriteManager.h
class dvCPluginSpriteManager {
 public:
  IDirect3DVertexDeclaration9* VertexDeclaration;  ///< null while released
  dvCLinkedArrays Sprites;                         ///< dvCSprite records

  /// Sets every field to zero.
  void Clear();
  /// Clears, sets up the table (elementsPerArray records per array) and makes the
  /// declaration when there is a device. Always true: the manager works without it.
  bool Init(uint32_t elementsPerArray);
  /// Destroys every sprite still alive (each after an error line), releases the
  /// declaration and frees the table.
  void Shutdown();
  /// Frees the record and sets *sprite to null. A record the manager does not hold
  /// loses its name after an error line.
  void Destroy(dvCSprite** sprite);
  /// Before a device reset: releases the declaration (harmless when there is none).
  void OnLostDevice();
  /// After a device reset: makes the declaration; a failure leaves it null.
  void OnResetDevice();
};
