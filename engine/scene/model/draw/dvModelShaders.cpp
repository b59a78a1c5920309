#include "dvModelShaders.h"

#include <d3dx9.h>
#include <string.h>

#include "dvCLightConstants.h"
#include "dvInstanceGeometry.h"
#include "dvLog.h"
#include "dvModelShaderText.h"

namespace {

// The shaders' text, from draw/shaders/ (a build step turns each file into
// a string literal, DV_SHADER_<file name>). Both vertex shaders read the
// model vertex (dvModelInputs.vsh), do their own part, and end alike
// (dvModelPlaceAndOutput.vsh).
const char kPlacedShader[] =
    "vs_2_0\n" DV_SHADER_dvModelInputs DV_SHADER_dvModelPlaced DV_SHADER_dvModelPlaceAndOutput DV_SHADER_dvModelLights;
const char kSkinnedShader[] =
    "vs_2_0\n" DV_SHADER_dvModelInputs DV_SHADER_dvModelSkinned DV_SHADER_dvModelPlaceAndOutput DV_SHADER_dvModelLights;
const char kMaterialShader[] = DV_SHADER_dvModelMaterial;
const char kUnlitShader[] = DV_SHADER_dvModelUnlit;

// Assembled code, or null after an error line naming the shader.
ID3DXBuffer* Assemble(const char* source, const char* what) {
  ID3DXBuffer* code = nullptr;
  ID3DXBuffer* errors = nullptr;
  if (FAILED(D3DXAssembleShader(source, UINT(strlen(source)), nullptr, nullptr, 0, &code, &errors))) {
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
Shader* MakeShader(const char* source, const char* what, Create create) {
  ID3DXBuffer* code = Assemble(source, what);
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

void dvModelShaders::Clear() { memset(this, 0, sizeof(*this)); }

// The palette ends below the lights' constants, which the shader text
// names by number.
static_assert(dvModelShaders::kPalette + 3 * dvInstanceGeometry::kPaletteJoints <= dvModelShaders::kLightFactors,
              "the skin's palette runs into the lights' constants");
static_assert(dvModelShaders::kLights + dvCLightConstants::kRegisters == dvModelShaders::kConstants,
              "dvModelLights.vsh reads four lights from c242");

void dvModelShaders::OnResetDevice(IDirect3DDevice9* device) {
  OnLostDevice();
  if (!device) return;
  const uint32_t constants = kConstants;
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
  Placed = MakeShader<IDirect3DVertexShader9>(kPlacedShader, "placed mesh", vertexShader);
  Skinned = MakeShader<IDirect3DVertexShader9>(kSkinnedShader, "skinning", vertexShader);
  Material = MakeShader<IDirect3DPixelShader9>(kMaterialShader, "material", pixelShader);
  Unlit = MakeShader<IDirect3DPixelShader9>(kUnlitShader, "unlit material", pixelShader);
  White = MakeWhite(device);
  if (!Ready()) {
    if (Placed && Skinned && Material && Unlit)
      DV_ERROR("dvCModelShaders::OnResetDevice", "Failed to make a 1x1 texture\n");
    OnLostDevice();
  }
}

void dvModelShaders::OnLostDevice() {
  Release(&Placed);
  Release(&Skinned);
  Release(&Material);
  Release(&Unlit);
  Release(&White);
}
