// Sprite manager: a table of named sprites and the vertex declaration they are
// drawn with. Owned by the application; the declaration lives on the device,
// so it is released before a device reset (OnLostDevice) and created again
// after it (OnResetDevice).
#pragma once

#include <d3d9.h>
#include <stdint.h>

#include "dvCLinkedArrays.h"

struct dvCSprite {
  char Name[256];  // empty: free slot
};

class dvCPluginSpriteManager {
 public:
  IDirect3DVertexDeclaration9* VertexDeclaration;  // null while released
  dvCLinkedArrays Sprites;                         // dvCSprite records

  void Clear();
  bool Init(uint32_t elementsPerArray);
  void Shutdown();
  void Destroy(dvCSprite** sprite);
  void OnLostDevice();
  void OnResetDevice();
};
