/// \file
/// The device states the sprite and quad passes rely on, set in one place
/// and given back afterwards: a pass saves what it changes (Save), sets its
/// own (the tables in dvCSpriteStates.cpp), changes filter, addressing and
/// blending per batch, and Restore puts every saved value back.
#pragma once

#include <d3d9.h>
#include <stdint.h>

/// Values of dvCSpriteStates::Save's pass.
enum : uint32_t {
  dvStatesScreen = 0,  ///< the 2D pass: no depth, pixels of the viewport
  dvStatesWorld = 1,   ///< the 3D pass: depth-tested, the camera's transforms
};

/// \copydoc dvCSpriteStates.h
class dvCSpriteStates {
 public:
  static const uint32_t kMaxSaved = 48;

  IDirect3DDevice9* Device;
  uint32_t NumRender, NumStage, NumSampler;
  D3DRENDERSTATETYPE RenderStates[kMaxSaved];
  DWORD RenderValues[kMaxSaved];
  uint8_t StageStage[kMaxSaved];
  D3DTEXTURESTAGESTATETYPE StageStates[kMaxSaved];
  DWORD StageValues[kMaxSaved];
  D3DSAMPLERSTATETYPE SamplerStates[kMaxSaved];
  DWORD SamplerValues[kMaxSaved];
  D3DMATRIX World, View, Projection;
  IDirect3DVertexShader9* VertexShader;
  IDirect3DPixelShader9* PixelShader;
  IDirect3DVertexDeclaration9* Declaration;
  IDirect3DBaseTexture9* Texture;
  IDirect3DVertexBuffer9* Stream;
  UINT StreamOffset, StreamStride;
  IDirect3DIndexBuffer9* Indices;
  DWORD Fvf;
  uint32_t Filter, Address;  ///< the sampler's current flags (dvSpriteLinear, dvSpriteWrap), ~0: unknown
  uint32_t Blend;            ///< the current quad blend, ~0: unknown

  /// Saves everything the pass changes and sets the pass's own states.
  void Save(IDirect3DDevice9* device, uint32_t pass);
  /// Point or linear filtering, clamped or wrapped addressing, for the flags'
  /// dvSpriteLinear and dvSpriteWrap bits; nothing when they are already set.
  void SetSampler(uint32_t flags);
  /// A dvQuad* blend value: blending, alpha test and depth writing.
  void SetBlend(uint32_t blend);
  /// Gives back every saved value and the references Save took.
  void Restore();
};
