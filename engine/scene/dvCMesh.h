/// \file
/// Meshes and their materials, the building blocks of models and worlds. A
/// mesh owns its two buffers; each texture and shader handle of a material
/// holds one reference in its manager. ReleaseMesh gives all of it back; the
/// model and world managers call it when they destroy a record.
#pragma once

#include <d3d9.h>
#include <stdint.h>

#include "dvCModelVertex.h"

struct dvCTexture;
struct dvCShader;

/// The textures and shader one mesh is drawn with, and how. Zeros draw
/// opaque, one-sided, textures repeated and filtered linearly, nothing
/// emitted, a fully rough dielectric: a plain diffuse surface.
struct dvCMaterial {
  static const uint32_t kNumTextures = 8;  ///< texture stages of a material
  dvCTexture* Textures[kNumTextures];  ///< each set handle holds one reference
  dvCShader* Shader;                   ///< holds one reference when set
  uint8_t Alpha;                       ///< dvEMaterialAlpha
  uint8_t DoubleSided;                 ///< 1: no face culled
  uint8_t AddressU;                    ///< stage 0's D3DTEXTUREADDRESS across, 0 for repeat
  uint8_t AddressV;                    ///< stage 0's D3DTEXTUREADDRESS down, 0 for repeat
  uint8_t MinFilter;                   ///< stage 0's minifying filter (dvETextureFilter), 0 for linear
  uint8_t MagFilter;                   ///< stage 0's magnifying filter (dvETextureFilter), 0 for linear
  uint8_t MipFilter;                   ///< stage 0's filter between mip levels (dvETextureFilter), 0 for linear
  uint8_t SecondUv;                    ///< bit 1 << slot: that slot's texture reads the second coordinates
  float AlphaCutoff;                   ///< for dvAlphaMask
  uint32_t Emissive;                   ///< XRGB added to the lit colour, times the emissive texture where there is one
  float Metallic;                      ///< 0 a dielectric, 1 a metal; times the metallic-roughness texture's blue
  float Smoothness;                    ///< 1 - roughness, so that 0 is fully rough; roughness times the texture's green
  float NormalScale;                   ///< how far the normal texture tilts the normal; 0 ignores it
  float OcclusionStrength;             ///< how far the occlusion texture darkens the ambient light; 0 ignores it
};

/// Vertex and index buffer of one mesh and its materials.
struct dvCMesh {
  IDirect3DVertexBuffer9* VertexBuffer;  ///< owned, released with the mesh
  IDirect3DIndexBuffer9* IndexBuffer;    ///< owned, released with the mesh
  dvCMaterial* Materials;                ///< not freed here: the loader's memory
  uint32_t NumMaterials;                 ///< entries of Materials
  /// The draws of the mesh, one per material (NumMaterials entries), or null
  /// for a mesh that is not drawn by range; the loader's memory like Materials.
  const dvCMeshRange* Ranges;
};

/// Gives back every material's shader and textures to their managers and
/// releases both buffers. The material's own handle fields stay as they were.
void ReleaseMesh(dvCMesh* mesh);

#if !defined(_WIN64)
static_assert(sizeof(dvCMaterial) == 68, "dvCMaterial is 68 bytes in the 32-bit build");
static_assert(sizeof(dvCMesh) == 20, "dvCMesh is 20 bytes in the 32-bit build");
#endif
