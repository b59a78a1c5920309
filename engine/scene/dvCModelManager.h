// Model manager: named models (bones and meshes), not reference-counted, and
// the vertex declaration of the engine's model vertex. Owned by the core; the
// device wrapper calls OnResetDevice after creating or resetting the device
// (the declaration is made) and OnLostDevice before a reset or the device's
// release (the declaration goes).
#pragma once

#include <d3d9.h>
#include <stdint.h>

#include "dvCLinkedArrays.h"
#include "dvCMesh.h"
#include "dvCNode.h"

// The engine's model vertex, one stream; VertexDeclaration describes it.
struct dvCModelVertex {
  float Position[3];
  float Normal[3];
  float Tangent[3];
  float Binormal[3];
  uint32_t Colour;            // ARGB
  float TexCoord0[2];
  float TexCoord1[2];
  float BlendWeights[4];
  uint8_t BlendIndices[4];    // colour-typed in the declaration
};
static_assert(sizeof(dvCModelVertex) == 88, "the model vertex is 88 bytes");

struct dvCBone {
  dvCNode Node;  // places the bone; cut out of the hierarchy with the model
};

struct dvCModel {
  dvCBone* Bones;      // owned (malloc), freed on destroy
  dvCMesh* Meshes;     // released mesh by mesh; the array is the loader's memory
  char Name[256];      // empty marks a free slot
  uint32_t NumBones;
  uint32_t NumMeshes;
};

class dvCModelManager {
 public:
  IDirect3DVertexDeclaration9* VertexDeclaration;  // the model vertex, while the device lives
  dvCLinkedArrays Models;

  void Clear();
  bool Init(uint32_t elementsPerArray);
  void Shutdown();

  // Returns the live model of that name unchanged (the meshes given are then
  // not taken), or a new one with numBones bones at the identity, no parent
  // and no children, which takes over the buffers and material references of
  // the numMeshes meshes (the array itself stays the caller's).
  dvCModel* Create(const char* name, uint32_t numBones, dvCMesh* meshes, uint32_t numMeshes);
  void Destroy(dvCModel** model);

  void OnLostDevice();
  void OnResetDevice();
};

#if !defined(_WIN64)
static_assert(sizeof(dvCModel) == 272, "dvCModel is 272 bytes in the 32-bit build");
#endif
