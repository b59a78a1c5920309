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

struct dvCUVAnimation;

/// How one texture of a material is read: its coordinates and its sampler.
struct dvTextureSampling {
  /// u' = m[0] u + m[1] v + m[2], v' = m[3] u + m[4] v + m[5] of the set it
  /// reads: its KHR_texture_transform, the identity without one.
  float Transform[6];
  uint8_t Set;        ///< 0: the vertex's first coordinates, 1: its second
  uint8_t AddressU;   ///< D3DTEXTUREADDRESS across, 0 for repeat
  uint8_t AddressV;   ///< D3DTEXTUREADDRESS down, 0 for repeat
  uint8_t MinFilter;  ///< dvETextureFilter, 0 for linear
  uint8_t MagFilter;  ///< dvETextureFilter
  uint8_t MipFilter;  ///< dvETextureFilter
  uint8_t Unused[2];
};

/// A material's values beyond dvCMaterial: factors, linear, and each
/// texture's own coordinates and sampler.
struct dvMaterialParameters {
  float BaseColour[4];  ///< glTF's baseColorFactor, red, green, blue, alpha
  float Emissive[3];    ///< glTF's emissiveFactor
  dvTextureSampling Textures[dvNumModelSlots];  ///< per dvEMaterialSlot
  /// A UV animation the base colour texture plays (dvCModelManager::SetUVAnimation),
  /// applied after its own transform as it is drawn; null: none.
  const dvCUVAnimation* Animation;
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
/// emitted light from its XRGB Emissive, every texture with stage 0's
/// sampler, untransformed, in the set its SecondUv bit names.
inline dvMaterialParameters dvDefaultParameters(const dvCMaterial& material) {
  dvMaterialParameters p = {{1, 1, 1, 1}, {0, 0, 0}, {}, nullptr};
  for (int c = 0; c < 3; ++c) p.Emissive[c] = float((material.Emissive >> (16 - 8 * c)) & 0xFF) / 255.0f;
  for (uint32_t slot = 0; slot < dvNumModelSlots; ++slot) {
    dvTextureSampling& t = p.Textures[slot];
    t.Transform[0] = t.Transform[4] = 1.0f;
    t.Set = (material.SecondUv >> slot) & 1;
    t.AddressU = material.AddressU;
    t.AddressV = material.AddressV;
    t.MinFilter = material.MinFilter;
    t.MagFilter = material.MagFilter;
    t.MipFilter = material.MipFilter;
  }
  return p;
}
