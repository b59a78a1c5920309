// What a loaded model's materials hold beyond the dvCMaterial record, whose
// size and fields are fixed: the base colour factor and the emitted light
// as the linear floats glTF gives (an 8-bit vertex colour would round a dark
// factor away), for the shaders' constants. A loaded model's block (its
// meshes, materials and ranges, dvModelResources.cpp) begins with a
// dvMaterialBlock that finds them; a material of any other origin (a model
// made by dvCModelManager::Create, a world's section) draws with the
// defaults: factor 1, its emitted light from dvCMaterial::Emissive.
#pragma once

#include <stdint.h>

#include "dvCMesh.h"

/// A material's values beyond dvCMaterial, linear.
struct dvMaterialParameters {
  float BaseColour[4];  ///< glTF's baseColorFactor, red, green, blue, alpha
  float Emissive[3];    ///< glTF's emissiveFactor
};

/// The head of a loaded model's block: its materials and their parameters,
/// side by side (Parameters[k] belongs to Materials[k]).
struct dvMaterialBlock {
  static const uint32_t kTag = 0x6C74616Du;  ///< marks a block laid out so
  uint32_t Tag;
  uint32_t NumMaterials;
  const dvCMaterial* Materials;
  const dvMaterialParameters* Parameters;
};

/// The parameters of a material in a loaded model's block (dvCModel::OwnedBlock),
/// or null for any other (draw it with dvDefaultParameters).
inline const dvMaterialParameters* dvParametersOf(const void* ownedBlock, const dvCMaterial* material) {
  const dvMaterialBlock* block = static_cast<const dvMaterialBlock*>(ownedBlock);
  if (!block || block->Tag != dvMaterialBlock::kTag || material < block->Materials ||
      material >= block->Materials + block->NumMaterials)
    return nullptr;
  return &block->Parameters[material - block->Materials];
}

/// The parameters a material of no loaded model draws with: factor 1, its
/// emitted light from its XRGB Emissive.
inline dvMaterialParameters dvDefaultParameters(const dvCMaterial& material) {
  dvMaterialParameters p = {{1, 1, 1, 1}, {0, 0, 0}};
  for (int c = 0; c < 3; ++c) p.Emissive[c] = float((material.Emissive >> (16 - 8 * c)) & 0xFF) / 255.0f;
  return p;
}
