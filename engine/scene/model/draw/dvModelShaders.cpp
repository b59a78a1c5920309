#include "dvModelShaders.h"

#include <d3dx9.h>
#include <stdio.h>
#include <string.h>

#include "dvCLightConstants.h"
#include "dvCMesh.h"
#include "dvCModelVertex.h"
#include "dvInstanceGeometry.h"
#include "dvLog.h"
#include "dvModelShaderText.h"

namespace {

// The shaders' text, from draw/shaders/ (a build step turns each file into
// a string literal, DV_SHADER_<file name>). Both vertex shaders read the
// model vertex (dvModelInputs.vsh), do their own part, and end alike
// (dvModelPlaceAndOutput.vsh, then the point and spot lights,
// dvModelLights.vsh).
const char kPlacedShader[] =
    "vs_2_0\n" DV_SHADER_dvModelInputs DV_SHADER_dvModelPlaced DV_SHADER_dvModelPlaceAndOutput DV_SHADER_dvModelLights;
const char kSkinnedShader[] =
    "vs_2_0\n" DV_SHADER_dvModelInputs DV_SHADER_dvModelSkinned DV_SHADER_dvModelPlaceAndOutput DV_SHADER_dvModelLights;
const char kInstancedShader[] = "vs_2_0\n" DV_SHADER_dvModelInputs DV_SHADER_dvModelPlaced DV_SHADER_dvModelInstanced
    DV_SHADER_dvModelPlaceAndOutput DV_SHADER_dvModelLights;
const char kMaterialShader[] = DV_SHADER_dvModelMaterial;
const char kUnlitShader[] = DV_SHADER_dvModelUnlit;

// What each shading defines for the assembler (dvModelMaterial.psh);
// DV_TEXCOORD1 where the metallic-roughness or the normal texture is read,
// both of which take their coordinates from t1.
const D3DXMACRO kShadingMacros[dvNumModelShadings][6] = {
    {{"DV_TEXTURED", "1"}, {"DV_METAL", "1"}, {"DV_DETAIL", "1"}, {"DV_HIGHLIGHT", "1"}, {"DV_TEXCOORD1", "1"},
     {nullptr, nullptr}},
    {{"DV_TEXTURED", "1"}, {"DV_METAL", "1"}, {"DV_HIGHLIGHT", "1"}, {"DV_TEXCOORD1", "1"}, {nullptr, nullptr}},
    {{"DV_TEXTURED", "1"}, {nullptr, nullptr}},
    {{"DV_HIGHLIGHT", "1"}, {nullptr, nullptr}},
    {{nullptr, nullptr}},
};
const char* const kShadingNames[dvNumModelShadings] = {"", " (textured)", " (textured, rough)", " (plain)",
                                                       " (plain, rough)"};

// Assembled code, or null after an error line naming the shader.
ID3DXBuffer* Assemble(const char* source, const char* what, const D3DXMACRO* macros) {
  ID3DXBuffer* code = nullptr;
  ID3DXBuffer* errors = nullptr;
  if (FAILED(D3DXAssembleShader(source, UINT(strlen(source)), macros, nullptr, 0, &code, &errors))) {
    DV_ERROR("dvCModelShaders::OnResetDevice", "Failed to make the %s shader: %s\n", what,
             errors ? static_cast<const char*>(errors->GetBufferPointer()) : "the assembler refused it");
    if (code) code->Release();
    code = nullptr;
  }
  if (errors) errors->Release();
  return code;
}

// The device's shader made from assembled code (create: CreateVertexShader or
// CreatePixelShader), or null after an error line.
template <typename Shader, typename Create>
Shader* MakeShader(const char* source, const char* what, Create create, const D3DXMACRO* macros = nullptr) {
  ID3DXBuffer* code = Assemble(source, what, macros);
  Shader* shader = nullptr;
  if (code && FAILED(create(static_cast<const DWORD*>(code->GetBufferPointer()), &shader))) {
    DV_ERROR("dvCModelShaders::OnResetDevice", "Failed to make the %s shader: the device refused it\n", what);
    shader = nullptr;
  }
  if (code) code->Release();
  return shader;
}

IDirect3DTexture9* MakeWhite(IDirect3DDevice9* device) {
  IDirect3DTexture9* texture = nullptr;
  if (FAILED(device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr))) return nullptr;
  D3DLOCKED_RECT locked;
  if (FAILED(texture->LockRect(0, &locked, nullptr, 0))) {
    texture->Release();
    return nullptr;
  }
  *static_cast<DWORD*>(locked.pBits) = 0xFFFFFFFFu;
  texture->UnlockRect(0);
  return texture;
}

template <typename T>
void Release(T** thing) {
  if (*thing) (*thing)->Release();
  *thing = nullptr;
}

}  // namespace

// A surface is fully rough when its roughness is 1 and no texture lowers it:
// its highlight is then 1 wherever it is lit.
dvEModelShading dvChooseShading(const dvCMaterial& material) {
  if (material.Textures[dvSlotNormal] || material.Textures[dvSlotOcclusion] || material.Textures[dvSlotEmissive])
    return dvShadingFull;
  const bool rough = material.Smoothness == 0.0f && !material.Textures[dvSlotMetallicRoughness];
  if (material.Textures[dvSlotBaseColour] || material.Textures[dvSlotMetallicRoughness])
    return rough ? dvShadingTexturedRough : dvShadingTextured;
  return rough ? dvShadingPlainRough : dvShadingPlain;
}

void dvModelShaders::Clear() { memset(this, 0, sizeof(*this)); }

bool dvModelShaders::Instancing() const {
  for (uint32_t s = 0; s < dvNumModelShadings; ++s)
    if (!Instanced[s]) return false;
  return Ready();
}

// What D3DX makes of PNG, JPEG, BMP, TGA and DDS files, and what back
// buffers and render targets are made in.
const D3DFORMAT dvModelShaders::kSrgbFormats[] = {
    D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A8B8G8R8, D3DFMT_X8B8G8R8, D3DFMT_R8G8B8, D3DFMT_R5G6B5,
    D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_L8,       D3DFMT_A8L8,     D3DFMT_DXT1,
    D3DFMT_DXT2,     D3DFMT_DXT3,     D3DFMT_DXT4,     D3DFMT_DXT5,     D3DFMT_A2R10G10B10, D3DFMT_UNKNOWN};

uint32_t dvModelShaders::FormatBit(D3DFORMAT format) {
  for (uint32_t k = 0; kSrgbFormats[k] != D3DFMT_UNKNOWN; ++k)
    if (kSrgbFormats[k] == format) return 1u << k;
  return 0;
}

// Which formats the device reads and writes as sRGB, asked of the Direct3D
// object the device was made by, for the adapter and mode it runs in.
static void FindSrgbFormats(IDirect3DDevice9* device, uint32_t* readable, uint32_t* writable) {
  *readable = *writable = 0;
  IDirect3D9* d3d = nullptr;
  D3DDEVICE_CREATION_PARAMETERS created;
  D3DDISPLAYMODE mode;
  if (FAILED(device->GetDirect3D(&d3d)) || !d3d) return;
  if (SUCCEEDED(device->GetCreationParameters(&created)) && SUCCEEDED(device->GetDisplayMode(0, &mode))) {
    for (uint32_t k = 0; dvModelShaders::kSrgbFormats[k] != D3DFMT_UNKNOWN; ++k) {
      const D3DFORMAT format = dvModelShaders::kSrgbFormats[k];
      if (SUCCEEDED(d3d->CheckDeviceFormat(created.AdapterOrdinal, created.DeviceType, mode.Format,
                                           D3DUSAGE_QUERY_SRGBREAD, D3DRTYPE_TEXTURE, format)))
        *readable |= 1u << k;
      if (SUCCEEDED(d3d->CheckDeviceFormat(created.AdapterOrdinal, created.DeviceType, mode.Format,
                                           D3DUSAGE_RENDERTARGET | D3DUSAGE_QUERY_SRGBWRITE, D3DRTYPE_SURFACE,
                                           format)))
        *writable |= 1u << k;
    }
  }
  d3d->Release();
}

// The palette ends below the texture constants, and they below the lights',
// which the shader text names by number.
static_assert(dvModelShaders::kPalette + 3 * dvInstanceGeometry::kPaletteJoints <= dvModelShaders::kTextures,
              "the skin's palette runs into the texture constants");
static_assert(dvModelShaders::kTextures + 2 * dvNumModelSlots == dvModelShaders::kLightFactors,
              "dvModelPlaceAndOutput.vsh reads the textures' constants from c231");
static_assert(dvModelShaders::kLights + dvCLightConstants::kRegisters == dvModelShaders::kConstants,
              "dvModelLights.vsh reads four lights from c242");

bool dvModelShaders::Ready() const {
  for (uint32_t s = 0; s < dvNumModelShadings; ++s)
    if (!Placed[s] || !Skinned[s] || !Material[s]) return false;
  return Unlit && White;
}

void dvModelShaders::OnResetDevice(IDirect3DDevice9* device, uint32_t paletteJoints) {
  OnLostDevice();
  if (!device) return;
  FindSrgbFormats(device, &SrgbReadable, &SrgbWritable);
  if (!SrgbWritable)
    DV_LOG("dvCModelShaders::OnResetDevice",
           " Drawing models in stored colour values: the device writes no sRGB render target\n");
  const uint32_t constants = kConstants;
  if (kPalette + 3 * paletteJoints > kTextures) {  // the palette would run into the texture constants
    DV_ERROR("dvCModelShaders::OnResetDevice", "Failed to make the model shaders: a palette of %u joints is longer "
             "than the %u below the texture constants\n", paletteJoints, (kTextures - kPalette) / 3);
    return;
  }
  D3DCAPS9 caps;
  if (FAILED(device->GetDeviceCaps(&caps)) || caps.VertexShaderVersion < D3DVS_VERSION(2, 0) ||
      caps.PixelShaderVersion < D3DPS_VERSION(2, 0) || caps.MaxVertexShaderConst < constants) {
    DV_LOG("dvCModelShaders::OnResetDevice",
           " Drawing models with the fixed-function pipeline: no vs_2_0 with %u constants and ps_2_0\n", constants);
    return;
  }
  auto vertexShader = [device](const DWORD* code, IDirect3DVertexShader9** out) {
    return device->CreateVertexShader(code, out);
  };
  auto pixelShader = [device](const DWORD* code, IDirect3DPixelShader9** out) {
    return device->CreatePixelShader(code, out);
  };
  bool made = true;
  for (uint32_t s = 0; s < dvNumModelShadings && made; ++s) {
    char what[3][48];
    snprintf(what[0], sizeof(what[0]), "placed mesh%s", kShadingNames[s]);
    snprintf(what[1], sizeof(what[1]), "skinning%s", kShadingNames[s]);
    snprintf(what[2], sizeof(what[2]), "material%s", kShadingNames[s]);
    Placed[s] = MakeShader<IDirect3DVertexShader9>(kPlacedShader, what[0], vertexShader, kShadingMacros[s]);
    Skinned[s] = MakeShader<IDirect3DVertexShader9>(kSkinnedShader, what[1], vertexShader, kShadingMacros[s]);
    Material[s] = MakeShader<IDirect3DPixelShader9>(kMaterialShader, what[2], pixelShader, kShadingMacros[s]);
    made = Placed[s] && Skinned[s] && Material[s];
  }
  Unlit = made ? MakeShader<IDirect3DPixelShader9>(kUnlitShader, "unlit material", pixelShader) : nullptr;
  White = Unlit ? MakeWhite(device) : nullptr;
  if (!Ready()) {
    if (Unlit) DV_ERROR("dvCModelShaders::OnResetDevice", "Failed to make a 1x1 texture\n");
    const uint32_t readable = SrgbReadable, writable = SrgbWritable;  // the fixed-function pipeline's still
    OnLostDevice();
    SrgbReadable = readable;
    SrgbWritable = writable;
    return;
  }
  // Stream frequencies need vs_3_0 hardware; the shaders themselves are
  // vs_2_0 like the others. Without them every mesh is drawn by itself.
  if (caps.VertexShaderVersion < D3DVS_VERSION(3, 0)) return;
  for (uint32_t s = 0; s < dvNumModelShadings; ++s) {
    char what[48];
    snprintf(what, sizeof(what), "instanced mesh%s", kShadingNames[s]);
    Instanced[s] = MakeShader<IDirect3DVertexShader9>(kInstancedShader, what, vertexShader, kShadingMacros[s]);
  }
}

void dvModelShaders::OnLostDevice() {
  SrgbReadable = SrgbWritable = 0;
  for (uint32_t s = 0; s < dvNumModelShadings; ++s) {
    Release(&Placed[s]);
    Release(&Skinned[s]);
    Release(&Material[s]);
    Release(&Instanced[s]);
  }
  Release(&Unlit);
  Release(&White);
}
