/// \file
/// The engine's model vertex, the texture slots a model loader fills and the
/// draw range of a mesh: the records that a model's device buffers and its
/// meshes are laid out in. Free of Windows headers, so that the file readers
/// also build natively.
#pragma once

#include <stdint.h>

/// The engine's model vertex, one stream of 88 bytes; the model manager's
/// vertex declaration describes it.
struct dvCModelVertex {
  float Position[3];          ///< model space
  float Normal[3];            ///< unit length
  float Tangent[3];           ///< unit length, along increasing u
  float Binormal[3];          ///< unit length, along increasing v
  uint32_t Colour;            ///< ARGB
  float TexCoord0[2];         ///< first texture coordinates
  float TexCoord1[2];         ///< second texture coordinates
  float BlendWeights[4];      ///< sum 1 where the vertex is skinned, else 0
  uint8_t BlendIndices[4];    ///< bone indices of the model, colour-typed in the declaration
};
static_assert(sizeof(dvCModelVertex) == 88, "the model vertex is 88 bytes");

/// Which texture slot of a material holds which image.
enum dvEMaterialSlot : uint32_t {
  dvSlotBaseColour = 0,         ///< base colour (the one the fixed-function path draws)
  dvSlotNormal = 1,             ///< tangent-space normals
  dvSlotMetallicRoughness = 2,  ///< metalness (blue) and roughness (green)
  dvSlotOcclusion = 3,          ///< ambient occlusion (red)
  dvSlotEmissive = 4,           ///< emitted colour
  dvNumModelSlots = 5,          ///< slots a loader fills
};

/// How a material's alpha is used.
enum dvEMaterialAlpha : uint8_t {
  dvAlphaOpaque = 0,  ///< alpha ignored
  dvAlphaMask = 1,    ///< drawn where alpha is at least the cutoff, else not at all
  dvAlphaBlend = 2,   ///< blended over what is behind, after the opaque
};

/// How a material's base colour texture is filtered.
enum dvETextureFilter : uint8_t {
  dvFilterDefault = 0,  ///< linear (between mip levels too)
  dvFilterNearest = 1,  ///< the nearest texel, or the nearest mip level
  dvFilterLinear = 2,   ///< blended texels, or blended mip levels
  dvFilterNone = 3,     ///< between mip levels only: the first level alone
};

/// What a draw range's indices list.
enum dvEMeshDraw : uint32_t {
  dvDrawTriangles = 0,  ///< a triangle list, three indices each
  dvDrawLines = 1,      ///< a line list, two indices each
  dvDrawPoints = 2,     ///< a point list, one index each
};

/// One draw of a mesh: NumPrimitives triangles, lines or points (by Kind)
/// from the indices at StartIndex, which count from BaseVertex and reach
/// NumVertices vertices.
struct dvCMeshRange {
  uint32_t BaseVertex;    ///< first vertex of the range in the vertex buffer
  uint32_t NumVertices;   ///< vertices the indices reach, counted from BaseVertex
  uint32_t StartIndex;    ///< first index in the index buffer
  union {
    uint32_t NumPrimitives;  ///< triangles (three indices each), lines (two) or points (one), by Kind
    uint32_t NumTriangles;   ///< NumPrimitives under its first name, which counts lines and points too
  };
  uint32_t Kind;          ///< dvEMeshDraw: triangles (0, what a zeroed range draws), lines or points
  float Centre[3];        ///< the middle of its vertices' bounds, model space: blended ranges are drawn far to near
  uint32_t Shading;       ///< which shaders draw it (dvEModelShading), chosen by the loader from its material; 0 all of them
};
