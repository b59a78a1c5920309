// Quad manager: a table of named quads and the vertex declaration they are
// drawn with. Owned by the application; the declaration lives on the device,
// so it is released before a device reset (OnLostDevice) and created again
// after it (OnResetDevice).
#pragma once

#include <d3d9.h>
#include <stdint.h>

#include "dvCLinkedArrays.h"

struct dvCQuad {
  char Name[256];  // empty: free slot
};

class dvCPluginQuadManager {
 public:
  IDirect3DVertexDeclaration9* VertexDeclaration;  // null while released
  dvCLinkedArrays Quads;                           // dvCQuad records

  void Clear();
  bool Init(uint32_t elementsPerArray);
  void Shutdown();
  void Destroy(dvCQuad** quad);
  void OnLostDevice();
  void OnResetDevice();
};
