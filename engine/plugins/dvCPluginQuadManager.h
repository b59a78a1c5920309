/// \file
/// Quad manager: a table of named quads and the vertex declaration they are
/// drawn with. Owned by the application; the declaration lives on the device,
/// so it is released before a device reset (OnLostDevice) and created again
/// after it (OnResetDevice).
#pragma once

#include <d3d9.h>
#include <stdint.h>

#include "dvCLinkedArrays.h"

/// One named quad.
struct dvCQuad {
  char Name[256];  ///< empty: free slot
};

/// \copydoc dvCPluginQuadManager.h
class dvCPluginQuadManager {
 public:
  IDirect3DVertexDeclaration9* VertexDeclaration;  ///< null while released
  dvCLinkedArrays Quads;                           ///< dvCQuad records

  /// Sets every field to zero.
  void Clear();
  /// Clears, sets up the table (elementsPerArray records per array) and makes the
  /// declaration when there is a device. Always true: the manager works without it.
  bool Init(uint32_t elementsPerArray);
  /// Destroys every quad still alive (each after an error line), releases the
  /// declaration and frees the table.
  void Shutdown();
  /// Frees the record and sets *quad to null. A record the manager does not hold
  /// loses its name after an error line.
  void Destroy(dvCQuad** quad);
  /// Before a device reset: releases the declaration (harmless when there is none).
  void OnLostDevice();
  /// After a device reset: makes the declaration; a failure leaves it null.
  void OnResetDevice();
};
