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
void dvApplyMaterial(IDirect3DDevice9* device, const dvCMaterial* material, const dvCMaterial* previous, DWORD cull,
                     uint32_t stages);
/// The device's own filters on stage 0 (nearest texel, no mip levels).
void dvRestoreFilters(IDirect3DDevice9* device);

// changes; and the way back to the engine's defaults.
inline const D3DMATRIX* dvAsD3D(const dvCMatrix* m) { return reinterpret_cast<const D3DMATRIX*>(m); }

struct dvModelRenderStates {
  IDirect3DDevice9* Device;
  const dvModelShaders* Shaders;  // null: the fixed-function pipeline
  DWORD Cull;                      // the caller's
  uint32_t Stages;                 // texture stages a material uses
  const dvCMaterial* Previous;     // the material drawn last, or null
  bool Shading;                    // the material shaders are bound
  bool ShaderKnown;                // Shading, Vertex and Pixel say what the device holds
  bool TexturesKnown;              // Textures and the constants of Previous too
  bool Unlit;                      // the unlit pixel shader for every material
  IDirect3DVertexShader9* Vertex;
  IDirect3DPixelShader9* Pixel;   // a material shader, or the unlit one
  IDirect3DBaseTexture9* Textures[dvModelShaders::kStages];

  // unlit: base colour alone (dvCModelManager::Unlit); the fixed-function
  // pipeline then gets no light and a full ambient level, which leaves the
  // vertex colour (its material's emitted light still added).
  void Begin(IDirect3DDevice9* device, const dvModelShaders* shaders, const dvCModelLight& lit,
             const dvCMatrix& view, const dvCMatrix& projection, bool unlit) {
    Device = device;
    Shaders = shaders && shaders->Ready() ? shaders : nullptr;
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
    if (!Shaders) return;
    float vertex[4 * dvModelShaders::kSecondUv];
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
    device->SetVertexShaderConstantF(0, vertex, dvModelShaders::kSecondUv);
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
  // the last material's.
  void Apply(const dvCMaterial& material) {
    dvApplyMaterial(Device, &material, Previous, Cull, Stages);
    for (uint32_t slot = 0; slot < Stages; ++slot) {
      IDirect3DBaseTexture9* texture = dvTextureOf(material, slot);
      if (!texture && Shaders) texture = Shaders->White;
      if (TexturesKnown && Textures[slot] == texture) continue;
      Device->SetTexture(slot, texture);
      Textures[slot] = texture;
    }
    const dvCMaterial* was = TexturesKnown ? Previous : nullptr;
    TexturesKnown = true;
    if (Shaders && (!was || was->SecondUv != material.SecondUv)) {
      float second[4];
      for (uint32_t slot = 1; slot < dvNumModelSlots; ++slot) second[slot - 1] = (material.SecondUv >> slot) & 1;
      Device->SetVertexShaderConstantF(dvModelShaders::kSecondUv, second, 1);
    }
    if (Shaders && (!was || was->Emissive != material.Emissive || was->Metallic != material.Metallic ||
                    was->Smoothness != material.Smoothness || was->NormalScale != material.NormalScale ||
                    was->OcclusionStrength != material.OcclusionStrength)) {
      const float constants[8] = {float((material.Emissive >> 16) & 0xFF) / 255.0f,
                                  float((material.Emissive >> 8) & 0xFF) / 255.0f,
                                  float(material.Emissive & 0xFF) / 255.0f,
                                  0.0f,
                                  material.Metallic,
                                  1.0f - material.Smoothness,
                                  material.NormalScale,
                                  material.OcclusionStrength};
      Device->SetPixelShaderConstantF(dvModelShaders::kEmissive, constants, 2);
    }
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
    draw();
    Device->SetPixelShaderConstantF(dvModelShaders::kFace, front, 1);
  }

  // The one restore: the engine's defaults for whoever draws next (the
  // material states back to the defaults' kind, the caller's culling, the
  // device's filters, no shaders, textures or lighting).
  void End() {
    if (Previous) dvApplyMaterial(Device, nullptr, Previous, Cull, Stages);
    dvSetCulling(Device, Cull);
    dvRestoreFilters(Device);
    dvSetBaseAlpha(Device, false);
    Device->SetVertexShader(nullptr);
    Device->SetPixelShader(nullptr);
    for (uint32_t slot = 0; slot < Stages; ++slot) Device->SetTexture(slot, nullptr);
    dvSetLighting(Device, false);
  }
};

