// The device states of the sprite and quad passes, in one place.
#include "dvCSpriteStates.h"

#include <string.h>

#include "dvSpriteDraw.h"

namespace {

struct RenderSetting {
  D3DRENDERSTATETYPE State;
  DWORD Value;
};
struct StageSetting {
  uint8_t Stage;
  D3DTEXTURESTAGESTATETYPE State;
  DWORD Value;
};
struct SamplerSetting {
  D3DSAMPLERSTATETYPE State;
  DWORD Value;
};

// What every sprite and quad relies on: the texel times the vertex colour
// (alpha too), no lighting, fog, stencil or culling (a flipped or mirrored
// picture turns its triangles round), every colour channel written, one
// texture level. Blending and depth follow per pass and per batch below.
const RenderSetting kCommon[] = {
    {D3DRS_CULLMODE, D3DCULL_NONE},       {D3DRS_LIGHTING, FALSE},
    {D3DRS_FOGENABLE, FALSE},             {D3DRS_STENCILENABLE, FALSE},
    {D3DRS_FILLMODE, D3DFILL_SOLID},      {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
    {D3DRS_COLORWRITEENABLE, 0xF},        {D3DRS_SRGBWRITEENABLE, FALSE},
    {D3DRS_CLIPPING, TRUE},               {D3DRS_VERTEXBLEND, D3DVBF_DISABLE},
    {D3DRS_COLORVERTEX, TRUE},            {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
    {D3DRS_SPECULARENABLE, FALSE},        {D3DRS_BLENDOP, D3DBLENDOP_ADD},
    {D3DRS_SEPARATEALPHABLENDENABLE, FALSE}, {D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL},
    {D3DRS_ALPHAREF, 0x80},               {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
    {D3DRS_MULTISAMPLEANTIALIAS, FALSE},  {D3DRS_ANTIALIASEDLINEENABLE, FALSE},
    {D3DRS_SCISSORTESTENABLE, TRUE},
};
// The 2D pass: over everything drawn before it, alpha-blended.
const RenderSetting kScreen[] = {
    {D3DRS_ZENABLE, D3DZB_FALSE},         {D3DRS_ZWRITEENABLE, FALSE},
    {D3DRS_ALPHABLENDENABLE, TRUE},       {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
    {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA}, {D3DRS_ALPHATESTENABLE, FALSE},
};
// The 3D pass: depth-tested; blending and depth writing set per batch.
const RenderSetting kWorld[] = {
    {D3DRS_ZENABLE, D3DZB_TRUE},          {D3DRS_ZWRITEENABLE, TRUE},
    {D3DRS_ALPHABLENDENABLE, FALSE},      {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
    {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA}, {D3DRS_ALPHATESTENABLE, FALSE},
};
// Stage 0 multiplies texture by vertex colour and uses the coordinates as they come, with no
// texture transform. Disabling stage 1 ends the chain there, whatever the rest of the program had
// set on later stages.
const StageSetting kStages[] = {
    {0, D3DTSS_COLOROP, D3DTOP_MODULATE},   {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
    {0, D3DTSS_COLORARG2, D3DTA_DIFFUSE},   {0, D3DTSS_ALPHAOP, D3DTOP_MODULATE},
    {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},   {0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},
    {0, D3DTSS_TEXCOORDINDEX, 0},           {0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE},
    {1, D3DTSS_COLOROP, D3DTOP_DISABLE},    {1, D3DTSS_ALPHAOP, D3DTOP_DISABLE},
};
// Filter and addressing are set per batch (SetSampler); these stay.
const SamplerSetting kSampler[] = {
    {D3DSAMP_MINFILTER, D3DTEXF_POINT}, {D3DSAMP_MAGFILTER, D3DTEXF_POINT},
    {D3DSAMP_MIPFILTER, D3DTEXF_NONE},  {D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP},
    {D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP}, {D3DSAMP_SRGBTEXTURE, FALSE},
    {D3DSAMP_MAXMIPLEVEL, 0},
};

}  // namespace

// Each Save needs its Restore before the next Save: the memset forgets the saved values and the
// references held without releasing them.
void dvCSpriteStates::Save(IDirect3DDevice9* device, uint32_t pass) {
  memset(this, 0, sizeof(*this));
  Device = device;
  // Each old value is read just before it is overwritten. A state may stand only once across
  // kCommon and the pass's table: a second entry would save the pass's own value, and Restore,
  // which runs forward, would leave that one on the device.
  auto saveRender = [&](const RenderSetting* settings, size_t count) {
    // The two tables of a pass come to 27 entries, well under kMaxSaved. Entries past the limit
    // would be neither saved nor set.
    for (size_t i = 0; i < count && NumRender < kMaxSaved; ++i, ++NumRender) {
      RenderStates[NumRender] = settings[i].State;
      device->GetRenderState(settings[i].State, &RenderValues[NumRender]);
      device->SetRenderState(settings[i].State, settings[i].Value);
    }
  };
  saveRender(kCommon, sizeof(kCommon) / sizeof(kCommon[0]));
  if (pass == dvStatesScreen)
    saveRender(kScreen, sizeof(kScreen) / sizeof(kScreen[0]));
  else
    saveRender(kWorld, sizeof(kWorld) / sizeof(kWorld[0]));
  // This loop and the sampler loop have no limit check, so neither table may grow beyond kMaxSaved
  // entries.
  for (const StageSetting& s : kStages) {
    StageStage[NumStage] = s.Stage;
    StageStates[NumStage] = s.State;
    // The counter moves on only here, so stage, state and value land in the same slot.
    device->GetTextureStageState(s.Stage, s.State, &StageValues[NumStage++]);
    device->SetTextureStageState(s.Stage, s.State, s.Value);
  }
  for (const SamplerSetting& s : kSampler) {
    SamplerStates[NumSampler] = s.State;
    device->GetSamplerState(0, s.State, &SamplerValues[NumSampler++]);
    device->SetSamplerState(0, s.State, s.Value);
  }
  Filter = Address = 0;  // point, clamped: as just set
  // The world table matches dvQuadOpaque, so a first opaque batch changes nothing. The 2D pass
  // matches no world blend value, so ~0 makes any first SetBlend write its states.
  Blend = pass == dvStatesScreen ? ~0u : dvQuadOpaque;
  // The transforms are only saved here, not set; the pass's own have to be set after Save.
  device->GetTransform(D3DTS_WORLD, &World);
  device->GetTransform(D3DTS_VIEW, &View);
  device->GetTransform(D3DTS_PROJECTION, &Projection);
  // These Get calls add a reference to each object they return, which keeps it alive during the
  // pass until Restore releases it.
  device->GetVertexShader(&VertexShader);
  device->GetPixelShader(&PixelShader);
  device->GetVertexDeclaration(&Declaration);
  device->GetFVF(&Fvf);
  device->GetTexture(0, &Texture);
  device->GetStreamSource(0, &Stream, &StreamOffset, &StreamStride);
  device->GetIndices(&Indices);
  // Null shaders select the fixed-function pipeline; with a shader bound, the lighting and texture
  // stage settings above would not take effect.
  device->SetVertexShader(nullptr);
  device->SetPixelShader(nullptr);
}

// Compares with the remembered flags to avoid needless device calls, so during a pass these four
// sampler states must be changed only through here. All four are in kSampler, which is how Restore
// gets their old values back. Other bits in flags are ignored.
void dvCSpriteStates::SetSampler(uint32_t flags) {
  const uint32_t filter = flags & dvSpriteLinear, address = flags & dvSpriteWrap;
  if (filter != Filter) {
    const DWORD value = filter ? D3DTEXF_LINEAR : D3DTEXF_POINT;
    Device->SetSamplerState(0, D3DSAMP_MINFILTER, value);
    Device->SetSamplerState(0, D3DSAMP_MAGFILTER, value);
    Filter = filter;
  }
  if (address != Address) {
    const DWORD value = address ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP;
    Device->SetSamplerState(0, D3DSAMP_ADDRESSU, value);
    Device->SetSamplerState(0, D3DSAMP_ADDRESSV, value);
    Address = address;
  }
}

// Additive turns blending on, depth writing off and the destination factor to one. Alpha test
// keeps depth writing and drops pixels whose alpha is below the 0x80 set in kCommon. The source
// factor stays at source alpha throughout. A state added here must also be in both pass tables, or
// Restore will not put it back.
void dvCSpriteStates::SetBlend(uint32_t blend) {
  if (blend == Blend) return;
  const bool blended = blend == dvQuadAlphaBlend || blend == dvQuadAdditive;
  Device->SetRenderState(D3DRS_ALPHABLENDENABLE, blended);
  Device->SetRenderState(D3DRS_ZWRITEENABLE, !blended);
  Device->SetRenderState(D3DRS_ALPHATESTENABLE, blend == dvQuadAlphaTest);
  Device->SetRenderState(D3DRS_DESTBLEND, blend == dvQuadAdditive ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
  Blend = blend;
}

// Does nothing without a Save before it, or when called a second time, because Device is null
// then.
void dvCSpriteStates::Restore() {
  if (!Device) return;
  IDirect3DDevice9* device = Device;
  for (uint32_t i = 0; i < NumRender; ++i) device->SetRenderState(RenderStates[i], RenderValues[i]);
  for (uint32_t i = 0; i < NumStage; ++i) device->SetTextureStageState(StageStage[i], StageStates[i], StageValues[i]);
  for (uint32_t i = 0; i < NumSampler; ++i) device->SetSamplerState(0, SamplerStates[i], SamplerValues[i]);
  device->SetTransform(D3DTS_WORLD, &World);
  device->SetTransform(D3DTS_VIEW, &View);
  device->SetTransform(D3DTS_PROJECTION, &Projection);
  device->SetVertexShader(VertexShader);
  device->SetPixelShader(PixelShader);
  // Vertex declaration and FVF replace each other on the device, so only one is put back: the FVF
  // just when no declaration was saved.
  if (Declaration) device->SetVertexDeclaration(Declaration);
  else device->SetFVF(Fvf);
  device->SetTexture(0, Texture);
  device->SetStreamSource(0, Stream, StreamOffset, StreamStride);
  device->SetIndices(Indices);
  // Released only after being bound again, when the device has its own references; releasing first
  // could destroy an object that is about to be set.
  IUnknown* held[] = {VertexShader, PixelShader, Declaration, Texture, Stream, Indices};
  for (IUnknown* object : held)
    if (object) object->Release();
  Device = nullptr;
}
