// The device states models are drawn with (dvModelRenderStates.h).
#include "dvModelRenderStates.h"

#include <math.h>

#include "dvCModelManager.h"
#include "dvCTextureManager.h"



// The model light on the fixed-function pipeline's light 0, and the ambient
// level, so that the faces turned away keep their colour.
void dvSetFixedFunctionLight(IDirect3DDevice9* device, const dvCModelLight& from) {
  D3DLIGHT9 light;
  memset(&light, 0, sizeof(light));
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse.r = from.Colour[0];
  light.Diffuse.g = from.Colour[1];
  light.Diffuse.b = from.Colour[2];
  light.Diffuse.a = 1.0f;
  light.Direction.x = from.Direction[0];
  light.Direction.y = from.Direction[1];
  light.Direction.z = from.Direction[2];
  device->SetLight(0, &light);
  device->LightEnable(0, TRUE);
  auto level = [](float value) -> DWORD { return value > 0 ? value < 1 ? DWORD(value * 255.0f + 0.5f) : 255u : 0u; };
  device->SetRenderState(D3DRS_AMBIENT, D3DCOLOR_XRGB(level(from.Ambient[0]), level(from.Ambient[1]), level(from.Ambient[2])));
  dvSetLighting(device, true);
  device->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
  device->SetRenderState(D3DRS_COLORVERTEX, TRUE);
  device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
  device->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
}

// Stage 0's alpha: texture x vertex colour while a model draws (true), the
// device's default (the texture's) after it.
void dvSetBaseAlpha(IDirect3DDevice9* device, bool model) {
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, model ? D3DTOP_MODULATE : D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
}



void dvSetSrgbWrite(IDirect3DDevice9* device, bool linear) {
  device->SetRenderState(D3DRS_SRGBWRITEENABLE, linear ? TRUE : FALSE);
}

void dvSetSrgbRead(IDirect3DDevice9* device, uint32_t stage, IDirect3DTexture9* texture,
                   const dvModelShaders* colours, bool linear) {
  D3DSURFACE_DESC desc;
  const bool decode = linear && texture && colours && SUCCEEDED(texture->GetLevelDesc(0, &desc)) &&
                      colours->ReadsSrgb(desc.Format);
  device->SetSamplerState(stage, D3DSAMP_SRGBTEXTURE, decode ? TRUE : FALSE);
}

void dvSetFactorStage(IDirect3DDevice9* device, bool model) {
  if (!model) {
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu);
    return;
  }
  device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
  device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TFACTOR);
  device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
  device->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
}

// Lines and points are drawn unlit, in their vertex colour.
void dvDrawRange(IDirect3DDevice9* device, const dvCMeshRange& range) {
  if (range.Kind != dvDrawTriangles) dvSetLighting(device, false);
  device->DrawIndexedPrimitive(dvPrimitiveType(range.Kind), INT(range.BaseVertex), 0, range.NumVertices,
                               range.StartIndex, range.NumPrimitives);
  if (range.Kind != dvDrawTriangles) dvSetLighting(device, true);
}

static DWORD FilterOf(uint8_t filter) {
  return filter == dvFilterNearest ? D3DTEXF_POINT : filter == dvFilterNone ? D3DTEXF_NONE : D3DTEXF_LINEAR;
}

// MATERIAL STATE, by kind of material: every state a material relies on is
// set here, and only here, where it differs from the previous material's
// (the last one drawn; null: the engine's defaults, which is also how End
// restores them):
// - every kind: culling (the caller's cull mode, turned for a mirroring
//   placement by the drawer), its emitted light as the fixed-function
//   material; each texture's addressing (glTF's wraps) and filters, its own
//   sampler's, on its own stage (dvApplySampler: the base colour's alone for
//   the fixed-function pipeline, every slot's for the shaders); base colour alpha is texture x vertex colour,
//   as glTF multiplies them (dvSetBaseAlpha, for the whole pass);
// - OPAQUE: no alpha test, no blending, depth written;
// - MASK: the alpha test at its cutoff (alpha >= cutoff x 255 drawn);
// - BLEND: blended by its alpha over what is behind, depth not written;
// - double-sided: no face culled (the shaders draw its back in a second
//   pass, lit from its own side: dvModelRenderStates::Triangles).
// The shader constants of a material (metallic, roughness, scales, emitted
// light, its second texture coordinates) are set by dvModelRenderStates::Apply.
void dvApplyMaterial(IDirect3DDevice9* device, const dvCMaterial* material, const dvCMaterial* previous, DWORD cull) {
  static const dvCMaterial kDefaults = {};
  const dvCMaterial& now = material ? *material : kDefaults;
  const dvCMaterial& was = previous ? *previous : kDefaults;
  if (!previous || now.DoubleSided != was.DoubleSided)
    dvSetCulling(device, now.DoubleSided ? DWORD(D3DCULL_NONE) : cull);
  if (!previous || now.Alpha != was.Alpha || now.AlphaCutoff != was.AlphaCutoff) {
    device->SetRenderState(D3DRS_ALPHATESTENABLE, now.Alpha == dvAlphaMask);
    if (now.Alpha == dvAlphaMask) {
      const float cutoff = now.AlphaCutoff * 255.0f + 0.5f;
      device->SetRenderState(D3DRS_ALPHAREF, cutoff <= 0 ? 0 : cutoff >= 255 ? 255 : DWORD(cutoff));
      device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    }
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, now.Alpha == dvAlphaBlend);
    device->SetRenderState(D3DRS_ZWRITEENABLE, now.Alpha != dvAlphaBlend);
    if (now.Alpha == dvAlphaBlend) {
      device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
      device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }
  }
  if (!previous || now.Emissive != was.Emissive) {
    D3DMATERIAL9 lit;
    memset(&lit, 0, sizeof(lit));
    lit.Diffuse.r = lit.Diffuse.g = lit.Diffuse.b = lit.Diffuse.a = 1.0f;
    lit.Ambient = lit.Diffuse;
    lit.Emissive.r = float((now.Emissive >> 16) & 0xFF) / 255.0f;
    lit.Emissive.g = float((now.Emissive >> 8) & 0xFF) / 255.0f;
    lit.Emissive.b = float(now.Emissive & 0xFF) / 255.0f;
    device->SetMaterial(&lit);
  }
}

void dvApplySampler(IDirect3DDevice9* device, uint32_t stage, const dvTextureSampling& now,
                    const dvTextureSampling* previous) {
  if (!previous || now.AddressU != previous->AddressU || now.AddressV != previous->AddressV) {
    device->SetSamplerState(stage, D3DSAMP_ADDRESSU, now.AddressU ? now.AddressU : DWORD(D3DTADDRESS_WRAP));
    device->SetSamplerState(stage, D3DSAMP_ADDRESSV, now.AddressV ? now.AddressV : DWORD(D3DTADDRESS_WRAP));
  }
  if (!previous || now.MinFilter != previous->MinFilter || now.MagFilter != previous->MagFilter ||
      now.MipFilter != previous->MipFilter) {
    device->SetSamplerState(stage, D3DSAMP_MINFILTER, FilterOf(now.MinFilter));
    device->SetSamplerState(stage, D3DSAMP_MAGFILTER, FilterOf(now.MagFilter));
    device->SetSamplerState(stage, D3DSAMP_MIPFILTER, FilterOf(now.MipFilter));
  }
}

// For 2D coordinates the fixed-function pipeline takes the third row of the
// texture matrix as the translation: (u v 1) x [m0 m3; m1 m4; m2 m5].
void dvSetBaseCoordinates(IDirect3DDevice9* device, const dvTextureSampling* sampling) {
  device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, sampling ? sampling->Set : 0);
  const float* m = sampling ? sampling->Transform : nullptr;
  const bool identity = !m || (m[0] == 1 && m[1] == 0 && m[2] == 0 && m[3] == 0 && m[4] == 1 && m[5] == 0);
  device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, identity ? D3DTTFF_DISABLE : D3DTTFF_COUNT2);
  if (identity) return;
  D3DMATRIX t;
  memset(&t, 0, sizeof(t));
  t._11 = m[0], t._12 = m[3];
  t._21 = m[1], t._22 = m[4];
  t._31 = m[2], t._32 = m[5];
  t._33 = t._44 = 1.0f;
  device->SetTransform(D3DTS_TEXTURE0, &t);
}

// The device's own filters (nearest texel, no mip levels), which the rest of
// the engine's drawing, text and sprites among it, is made for.
void dvRestoreFilters(IDirect3DDevice9* device) {
  device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
}

// Columns of m as shader constants: c.x = dot(row vector, column).

