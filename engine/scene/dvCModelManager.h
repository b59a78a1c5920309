/// \file
/// Model manager: named models (bones and meshes), not reference-counted, and
/// the vertex declaration of the engine's model vertex. Owned by the core; the
/// device wrapper calls OnResetDevice after creating or resetting the device
/// (the declaration is made) and OnLostDevice before a reset or the device's
/// release (the declaration goes).
#pragma once

#include <d3d9.h>
#include <stdint.h>

#include "dvCLinkedArrays.h"
#include "dvCMesh.h"
#include "dvCNode.h"

/// The engine's model vertex, one stream; VertexDeclaration describes it.
struct dvCModelVertex {
  float Position[3];  ///< x, y, z
  float Normal[3];    ///< unit normal
  float Tangent[3];   ///< unit tangent
  float Binormal[3];  ///< unit binormal
  uint32_t Colour;            ///< ARGB
  float TexCoord0[2];         ///< first texture coordinate (u, v)
  float TexCoord1[2];         ///< second texture coordinate (u, v)
  float BlendWeights[4];      ///< skinning weights of the four bones in BlendIndices
  uint8_t BlendIndices[4];    ///< colour-typed in the declaration
};
static_assert(sizeof(dvCModelVertex) == 88, "the model vertex is 88 bytes");

/// One bone of a model.
struct dvCBone {
  dvCNode Node;  ///< places the bone; cut out of the hierarchy with the model
};

/// One named model: its bones and meshes.
struct dvCModel {
  dvCBone* Bones;      ///< owned (malloc), freed on destroy
  dvCMesh* Meshes;     ///< released mesh by mesh; the array is the loader's memory
  char Name[256];      ///< empty marks a free slot
  uint32_t NumBones;   ///< entries of Bones
  uint32_t NumMeshes;  ///< entries of Meshes
};

/// \copydoc dvCModelManager.h
class dvCModelManager {
 public:
  IDirect3DVertexDeclaration9* VertexDeclaration;  ///< the model vertex, while the device lives
  dvCLinkedArrays Models;                          ///< dvCModel records

  /// Sets every field to zero.
  void Clear();
  /// Clears the manager and sets up its table, elementsPerArray records per array;
  /// always true (a table without its first array grows on first use).
  bool Init(uint32_t elementsPerArray);
  /// Destroys every model still alive, each after an error line, and frees the table.
  void Shutdown();

  /// Returns the live model of that name unchanged (the meshes given are then
  /// not taken), or a new one with numBones bones at the identity, no parent
  /// and no children, which takes over the buffers and material references of
  /// the numMeshes meshes (the array itself stays the caller's).
  /// Null after an error line when the name is empty or too long, meshes is null
  /// while numMeshes is not, or memory runs out.
  dvCModel* Create(const char* name, uint32_t numBones, dvCMesh* meshes, uint32_t numMeshes);
  /// Cuts the bones out of the node hierarchy, releases the meshes (buffers and
  /// material references), frees the bones and the record and sets *model to null.
  /// A record the manager does not hold loses its name after an error line.
  void Destroy(dvCModel** model);

  /// Releases the vertex declaration; harmless when there is none.
  void OnLostDevice();
  /// Makes the vertex declaration on the current device (the old one released
  /// first); nothing without a device.
  void OnResetDevice();
};

#if !defined(_WIN64)
static_assert(sizeof(dvCModel) == 272, "dvCModel is 272 bytes in the 32-bit build");
#endif
