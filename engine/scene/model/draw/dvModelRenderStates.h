// The device states models are drawn with: the model light, each
// material's culling, alpha test or blending, texture addressing and filters,
// emitted light and shader constants, set where they differ from the last
// material's, and the one way back to the engine's defaults (End). One pass
// of drawing (dvModelDrawer.h) holds one of these.
#pragma once

#include <d3d9.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include "dvCMatrix.h"
#include "dvCMesh.h"
#include "dvCModelManager.h"
#include "dvCTextureManager.h"
#include "dvCPluginUVAnimation.h"
#include "dvMaterialParameters.h"
#include "dvModelShaders.h"

/// The texture of a material's slot, or null.
inline IDirect3DBaseTexture9* dvTextureOf(const dvCMaterial& material, uint32_t slot) {
  return material.Textures[slot] ? material.Textures[slot]->Texture : nullptr;
}
/// The device's primitive type for a dvEMeshDraw.
inline D3DPRIMITIVETYPE dvPrimitiveType(uint32_t kind) {
  return kind == dvDrawLines ? D3DPT_LINELIST : kind == dvDrawPoints ? D3DPT_POINTLIST : D3DPT_TRIANGLELIST;
}
/// Draws a range at rest from the bound buffers; lines and points unlit, in their vertex colour.
void dvDrawRange(IDirect3DDevice9* device, const dvCMeshRange& range);
/// The first count columns of m as shader constants (c.x = dot(row vector, column)).
inline void dvColumns(const dvCMatrix& m, int count, float* out) {
  for (int c = 0; c < count; ++c)
    for (int r = 0; r < 4; ++r) out[4 * c + r] = m.At(r, c);
}
/// The other way round of a cull mode (none stays none).
inline DWORD dvReversed(DWORD cull) {
  return cull == DWORD(D3DCULL_CCW) ? DWORD(D3DCULL_CW) : cull == DWORD(D3DCULL_CW) ? DWORD(D3DCULL_CCW) : cull;
}
/// The model light on the fixed-function pipeline's light 0, and the ambient level.
void dvSetFixedFunctionLight(IDirect3DDevice9* device, const dvCModelLight& from);
/// Stage 0's alpha: texture x vertex colour while a model draws (true), the device's default after it.
void dvSetBaseAlpha(IDirect3DDevice9* device, bool model);
/// Culling, the one place it is set.
inline void dvSetCulling(IDirect3DDevice9* device, DWORD cull) { device->SetRenderState(D3DRS_CULLMODE, cull); }
/// Fixed-function lighting on or off, the one place it is set.
inline void dvSetLighting(IDirect3DDevice9* device, bool lit) { device->SetRenderState(D3DRS_LIGHTING, lit ? TRUE : FALSE); }
/// A material's states (the list by kind in dvModelRenderStates.cpp) where they differ from previous's.
void dvApplyMaterial(IDirect3DDevice9* device, const dvCMaterial* material, const dvCMaterial* previous, DWORD cull);
/// A stage's addressing and filters as its texture's sampling says, where
/// they differ from previous's (null: set them all).
void dvApplySampler(IDirect3DDevice9* device, uint32_t stage, const dvTextureSampling& now,
                    const dvTextureSampling* previous);
/// The fixed-function pipeline's stage 0 reads the base colour's set
/// through its transform (sampling), or the first set untransformed (null).
void dvSetBaseCoordinates(IDirect3DDevice9* device, const dvTextureSampling* sampling);
/// The device's own filters on stage 0 (nearest texel, no mip levels).
void dvRestoreFilters(IDirect3DDevice9* device);
/// The pass's colour space: linear true decodes the base colour and
/// emissive stages' textures from sRGB where colours can read them so
/// (SetSrgbRead) and encodes what the pass writes; false is the device's
/// default, stored values, which the 2D pass and text rely on.
void dvSetSrgbWrite(IDirect3DDevice9* device, bool linear);
/// A stage's sRGB decoding: on for a texture whose format the device reads so, while linear.
void dvSetSrgbRead(IDirect3DDevice9* device, uint32_t stage, IDirect3DTexture9* texture,
                   const dvModelShaders* colours, bool linear);
/// Texture stage 1 of the fixed-function pipeline: what stage 0 gives, times
/// the material's base colour factor (the texture factor) while a model
/// draws (true); disabled, the device's default, after it.
void dvSetFactorStage(IDirect3DDevice9* device, bool model);

// changes; and the way back to the engine's defaults.
inline const D3DMATRIX* dvAsD3D(const dvCMatrix* m) { return reinterpret_cast<const D3DMATRIX*>(m); }

// The vertex shaders' light factors (dvModelShaders::kLightFactors): 0, the
// least squared distance to a light (0.01 units, as the light choice
// counts), the side of the face being lit, 1.
const float kFrontFactors[4] = {0.0f, 1e-4f, 1.0f, 1.0f};
const float kBackFactors[4] = {0.0f, 1e-4f, -1.0f, 1.0f};

struct dvModelRenderStates {
  IDirect3DDevice9* Device;
  const dvModelShaders* Shaders;  // null: the fixed-function pipeline
  const dvModelShaders* Colours;  // what the device reads and writes as sRGB, or null
  bool Linear;                    // this pass draws in linear light, written as sRGB
  DWORD Cull;                      // the caller's
  uint32_t Stages;                 // texture stages a material uses
  const dvCMaterial* Previous;     // the material drawn last, or null
  bool Shading;                    // the material shaders are bound
  bool ShaderKnown;                // Shading, Vertex and Pixel say what the device holds
  bool TexturesKnown;              // Textures and the constants of Previous too
  bool Unlit;                      // the unlit pixel shader for every material
  IDirect3DVertexShader9* Vertex;
  IDirect3DPixelShader9* Pixel;   // a material shader, or the unlit one
  IDirect3DTexture9* Textures[dvModelShaders::kStages];
  float Constants[4 * 4];         // c3, c4, c6 and the texture factor as Previous set them
  dvMaterialParameters Last;      // the parameters Previous was drawn with

  // unlit: base colour alone (dvCModelManager::Unlit); the fixed-function
  // pipeline then gets no light and a full ambient level, which leaves the
  // vertex colour (its material's emitted light still added).
  void Begin(IDirect3DDevice9* device, const dvModelShaders* shaders, const dvCModelLight& lit,
             const dvCMatrix& view, const dvCMatrix& projection, bool unlit) {
    Device = device;
    Shaders = shaders && shaders->Ready() ? shaders : nullptr;
    Colours = shaders;
    Unlit = unlit;
    dvCModelLight light = lit;
    if (unlit)
      for (int c = 0; c < 3; ++c) {
        light.Colour[c] = 0.0f;
        light.Ambient[c] = 1.0f;
      }
    Stages = Shaders ? dvModelShaders::kStages : 1;
    Previous = nullptr;
    ShaderKnown = TexturesKnown = false;
    Cull = D3DCULL_CCW;
    device->GetRenderState(D3DRS_CULLMODE, &Cull);
    device->SetTransform(D3DTS_VIEW, dvAsD3D(&view));
    device->SetTransform(D3DTS_PROJECTION, dvAsD3D(&projection));
    dvSetFixedFunctionLight(device, light);  // lines and points, or everything without the shaders
    dvSetBaseAlpha(device, true);
    dvSetFactorStage(device, true);
    // Linear where the target takes sRGB writes; else stored values, as
    // the device's default (the fallback).
    Linear = false;
    IDirect3DSurface9* target = nullptr;
    if (Colours && Colours->SrgbWritable && SUCCEEDED(device->GetRenderTarget(0, &target)) && target) {
      D3DSURFACE_DESC desc;
      Linear = SUCCEEDED(target->GetDesc(&desc)) && Colours->WritesSrgb(desc.Format);
      target->Release();
    }
    dvSetSrgbWrite(device, Linear);
    if (!Shaders) return;
    float vertex[4 * (dvModelShaders::kFactors + 1)];
    memset(vertex, 0, sizeof(vertex));
    dvCMatrix viewProjection;
    viewProjection.Multiply(view, projection);
    dvColumns(viewProjection, 4, vertex + 4 * dvModelShaders::kViewProjection);
    // The eye is where the view's rotation takes its translation back to.
    for (int i = 0; i < 3; ++i)
      vertex[4 * dvModelShaders::kEye + i] =
          -(view.At(3, 0) * view.At(i, 0) + view.At(3, 1) * view.At(i, 1) + view.At(3, 2) * view.At(i, 2));
    const float factors[4] = {0.0f, 0.0f, 3.0f * 255.0f, 1.0f};
    memcpy(vertex + 4 * dvModelShaders::kFactors, factors, sizeof(factors));
    device->SetVertexShaderConstantF(0, vertex, dvModelShaders::kFactors + 1);
    device->SetVertexShaderConstantF(dvModelShaders::kLightFactors, kFrontFactors, 1);
    float pixel[4 * (dvModelShaders::kFace + 1)];
    memset(pixel, 0, sizeof(pixel));
    const float* d = light.Direction;
    const float length = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int c = 0; c < 3; ++c) {
      pixel[4 * dvModelShaders::kToLight + c] = length > 0 ? -d[c] / length : 0.0f;
      pixel[4 * dvModelShaders::kLightColour + c] = light.Colour[c];
      pixel[4 * dvModelShaders::kAmbient + c] = light.Ambient[c];
    }
    pixel[4 * dvModelShaders::kFace] = 1.0f;
    device->SetPixelShaderConstantF(0, pixel, dvModelShaders::kFace + 1);
  }

  // The shaders of a range's shading (dvCMeshRange::Shading; the unlit
  // pass reads every texture coordinate, so its vertex shaders are the full
  // ones). Null without the shaders.
  static uint32_t ShadingOf(uint32_t shading) { return shading < dvNumModelShadings ? shading : dvShadingFull; }
  IDirect3DVertexShader9* PlacedFor(uint32_t shading) const {
    return Shaders ? Shaders->Placed[Unlit ? dvShadingFull : ShadingOf(shading)] : nullptr;
  }
  IDirect3DVertexShader9* SkinnedFor(uint32_t shading) const {
    return Shaders ? Shaders->Skinned[Unlit ? dvShadingFull : ShadingOf(shading)] : nullptr;
  }
  IDirect3DVertexShader9* InstancedFor(uint32_t shading) const {
    return Shaders ? Shaders->Instanced[Unlit ? dvShadingFull : ShadingOf(shading)] : nullptr;
  }
  IDirect3DPixelShader9* PixelFor(uint32_t shading) const {
    return Shaders ? Unlit ? Shaders->Unlit : Shaders->Material[ShadingOf(shading)] : nullptr;
  }

  // The vertex shader for what comes next, with the pixel shader of the same
  // shading beside it; null: the fixed-function pipeline (lines and points,
  // effects).
  void Use(IDirect3DVertexShader9* shader, IDirect3DPixelShader9* pixel) {
    if (!shader) pixel = nullptr;
    if (ShaderKnown && shader == Vertex && pixel == Pixel) return;
    if (!ShaderKnown || shader != Vertex) Device->SetVertexShader(shader);
    if (!ShaderKnown || pixel != Pixel) Device->SetPixelShader(pixel);
    Vertex = shader;
    Pixel = pixel;
    Shading = shader != nullptr;
    ShaderKnown = true;
  }

  // Where the next mesh is: for the shaders, or the fixed-function pipeline.
  void Place(const dvCMatrix& world) {
    if (Shading) {
      float columns[12];
      dvColumns(world, 3, columns);
      Device->SetVertexShaderConstantF(dvModelShaders::kWorld, columns, 3);
    } else {
      Device->SetTransform(D3DTS_WORLD, dvAsD3D(&world));
    }
  }

  // The material's states, textures and constants, where they differ from
  // the last material's. parameters: its dvMaterialParameters, or null for
  // the defaults.
  void Apply(const dvCMaterial& material, const dvMaterialParameters* parameters) {
    dvMaterialParameters own = parameters ? *parameters : dvDefaultParameters(material);
    if (own.Animation) {
      // The animation moves the texture as the file's transform has placed
      // it: uv'' = animation(file(uv)).
      const dvSUVTransform a = dvCPluginUVAnimation::Transform(own.Animation);
      float* f = own.Textures[dvSlotBaseColour].Transform;
      const float m[6] = {a.M[0] * f[0] + a.M[1] * f[3], a.M[0] * f[1] + a.M[1] * f[4],
                          a.M[0] * f[2] + a.M[1] * f[5] + a.M[2], a.M[3] * f[0] + a.M[4] * f[3],
                          a.M[3] * f[1] + a.M[4] * f[4], a.M[3] * f[2] + a.M[4] * f[5] + a.M[5]};
      memcpy(f, m, sizeof(m));
      own.Animation = nullptr;  // drawn: what Last compares is the transform
    }
    dvApplyMaterial(Device, &material, Previous, Cull);
    const bool known = TexturesKnown;
    for (uint32_t stage = 0; stage < Stages; ++stage)
      dvApplySampler(Device, stage, own.Textures[stage], known ? &Last.Textures[stage] : nullptr);
    for (uint32_t slot = 0; slot < Stages; ++slot) {
      IDirect3DTexture9* texture = material.Textures[slot] ? material.Textures[slot]->Texture : nullptr;
      if (!texture && Shaders) texture = Shaders->White;
      if (TexturesKnown && Textures[slot] == texture) continue;
      Device->SetTexture(slot, texture);
      Textures[slot] = texture;
      if (slot == dvSlotBaseColour || slot == dvSlotEmissive) dvSetSrgbRead(Device, slot, texture, Colours, Linear);
    }
    TexturesKnown = true;
    // Each texture's set and transform: the shaders' constants, or stage 0's
    // coordinates for the fixed-function pipeline.
    if (!known || memcmp(own.Textures, Last.Textures, sizeof(own.Textures)) != 0) {
      if (Shaders) {
        float textures[4 * 2 * dvNumModelSlots];
        for (uint32_t slot = 0; slot < dvNumModelSlots; ++slot) {
          const dvTextureSampling& t = own.Textures[slot];
          const float rows[8] = {t.Transform[0], t.Transform[1], t.Transform[2], float(t.Set),
                                 t.Transform[3], t.Transform[4], t.Transform[5], 0.0f};
          memcpy(textures + 8 * slot, rows, sizeof(rows));
        }
        Device->SetVertexShaderConstantF(dvModelShaders::kTextures, textures, 2 * dvNumModelSlots);
      }
      dvSetBaseCoordinates(Device, &own.Textures[dvSlotBaseColour]);
    }
    Last = own;
    // c3 the emitted light, c4 the material's numbers, c6 the base colour
    // factor; the fixed-function pipeline's texture factor holds that too.
    const float constants[4 * 4] = {own.Emissive[0], own.Emissive[1], own.Emissive[2], 0.0f,
                                    material.Metallic, 1.0f - material.Smoothness, material.NormalScale,
                                    material.OcclusionStrength,
                                    own.BaseColour[0], own.BaseColour[1], own.BaseColour[2], own.BaseColour[3]};
    if (known && memcmp(constants, Constants, sizeof(constants)) == 0) {
      Previous = &material;
      return;
    }
    memcpy(Constants, constants, sizeof(constants));
    if (Shaders) {
      Device->SetPixelShaderConstantF(dvModelShaders::kEmissive, constants, 2);
      Device->SetPixelShaderConstantF(dvModelShaders::kBaseColour, constants + 8, 1);
    }
    auto level = [](float value) -> DWORD { return value > 0 ? value < 1 ? DWORD(value * 255.0f + 0.5f) : 255u : 0u; };
    Device->SetRenderState(D3DRS_TEXTUREFACTOR, D3DCOLOR_ARGB(level(own.BaseColour[3]), level(own.BaseColour[0]),
                                                              level(own.BaseColour[1]), level(own.BaseColour[2])));
    Previous = &material;
  }

  // After an effect, which binds shaders and textures of its own.
  void Forget() { ShaderKnown = TexturesKnown = false; }

  // Triangles of a material, drawn by draw() with front faces facing the
  // way frontCull keeps; the shaders draw a double-sided one twice, the
  // second time its back, lit from its own side.
  template <typename Draw>
  void Triangles(const dvCMaterial& material, DWORD frontCull, Draw draw) {
    if (!Shading || !material.DoubleSided || frontCull == DWORD(D3DCULL_NONE)) {
      draw();
      return;
    }
    const float back[4] = {-1.0f, 0.0f, 0.0f, 0.0f}, front[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    dvSetCulling(Device, frontCull);
    draw();
    dvSetCulling(Device, dvReversed(frontCull));
    Device->SetPixelShaderConstantF(dvModelShaders::kFace, back, 1);
    Device->SetVertexShaderConstantF(dvModelShaders::kLightFactors, kBackFactors, 1);
    draw();
    Device->SetPixelShaderConstantF(dvModelShaders::kFace, front, 1);
    Device->SetVertexShaderConstantF(dvModelShaders::kLightFactors, kFrontFactors, 1);
  }

  // The one restore: the engine's defaults for whoever draws next (the
  // material states back to the defaults' kind, the caller's culling, the
  // device's filters, no shaders, textures or lighting).
  void End() {
    if (Previous) {
      dvApplyMaterial(Device, nullptr, Previous, Cull);
      const dvTextureSampling defaults = {};
      for (uint32_t stage = 0; stage < Stages; ++stage) dvApplySampler(Device, stage, defaults, &Last.Textures[stage]);
    }
    dvSetBaseCoordinates(Device, nullptr);
    dvSetCulling(Device, Cull);
    dvRestoreFilters(Device);
    dvSetBaseAlpha(Device, false);
    dvSetFactorStage(Device, false);
    dvSetSrgbWrite(Device, false);
    Device->SetSamplerState(dvSlotBaseColour, D3DSAMP_SRGBTEXTURE, FALSE);
    if (Stages > dvSlotEmissive) Device->SetSamplerState(dvSlotEmissive, D3DSAMP_SRGBTEXTURE, FALSE);
    Device->SetVertexShader(nullptr);
    Device->SetPixelShader(nullptr);
    for (uint32_t slot = 0; slot < Stages; ++slot) Device->SetTexture(slot, nullptr);
    dvSetLighting(Device, false);
  }
};

