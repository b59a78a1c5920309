// Model manager: named models (bones and meshes), not reference-counted, and
// the vertex declaration of the engine's model vertex. Owned by the core; the
// device wrapper calls OnResetDevice after creating or resetting the device
// (the declaration is made) and OnLostDevice before a reset or the device's
// release (the declaration goes). Load reads a .gltf, .glb or .x file into a
// model (buffers in the managed pool, which survive a reset), Draw draws it
// through the current camera, Destroy gives everything back.
#pragma once

#include <d3d9.h>
#include <stdint.h>

#include "dvCLinkedArrays.h"
#include "dvCMatrix.h"
#include "dvCMesh.h"
#include "dvCNode.h"
#include "dvCVector3.h"
#include "dvModelData.h"  // dvCModelVertex, the vertex VertexDeclaration describes

struct dvCBone {
  dvCNode Node;  // places the bone; cut out of the hierarchy with the model
};

struct dvCModel {
  dvCBone* Bones;      // owned (malloc), freed on destroy
  dvCMesh* Meshes;     // released mesh by mesh; the array is the loader's memory
  char Name[256];      // empty marks a free slot
  uint32_t NumBones;
  uint32_t NumMeshes;
  dvCVector3 BoundsMin;  ///< model space, node transforms applied, over everything drawn
  dvCVector3 BoundsMax;  ///< model space, node transforms applied, over everything drawn
  void* OwnedBlock;      ///< the loader's block (meshes, materials, ranges), freed on destroy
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

  /// Loads a model from a .gltf, .glb or .x file, found on disk under the texture search folders or in
  /// the zip catalogue as textures are; returns the live model of the same name when already loaded
  /// (not counted twice), or null after one error line "Failed to load model: <file>: <reason>".
  dvCModel* Load(const char* fileName);

  /// Draws the model with the given world matrix through the camera manager's current camera
  /// (view and projection from it); fixed-function with one directional light where a material has no
  /// shader, the material's effect where it has one. Allocates nothing.
  void Draw(const dvCModel* model, const dvCMatrix& world);

  void OnLostDevice();
  void OnResetDevice();
};

#if !defined(_WIN64)
static_assert(sizeof(dvCModel) == 300, "dvCModel is 300 bytes in the 32-bit build");
#endif
