#include "dvModelShaders.h"

#include <d3dx9.h>
#include <string.h>

#include "dvLog.h"

namespace {

#define DV_INPUTS            \
  "dcl_position v0\n"        \
  "dcl_normal v1\n"          \
  "dcl_tangent v2\n"         \
  "dcl_binormal v3\n"        \
  "dcl_color v4\n"           \
  "dcl_texcoord0 v5\n"       \
  "dcl_texcoord1 v6\n"

// From the mesh's position (r3), normal (r4), tangent (r9) and binormal
// (r10) in the space c4-c6 place: the position on screen, the frame of the
// surface and the way to the eye in world space, each texture's
// coordinates (the second pair of oT1 and oT2 written v, u, which the pixel
// shader's swizzles can read back) and the vertex colour.
#define DV_PLACE_AND_OUTPUT        \
  "mov r3.w, c8.w\n"               \
  "dp4 r5.x, r3, c4\n"             \
  "dp4 r5.y, r3, c5\n"             \
  "dp4 r5.z, r3, c6\n"             \
  "mov r5.w, c8.w\n"               \
  "dp4 oPos.x, r5, c0\n"           \
  "dp4 oPos.y, r5, c1\n"           \
  "dp4 oPos.z, r5, c2\n"           \
  "dp4 oPos.w, r5, c3\n"           \
  "dp3 oT3.x, r4, c4\n"            \
  "dp3 oT3.y, r4, c5\n"            \
  "dp3 oT3.z, r4, c6\n"            \
  "dp3 oT4.x, r9, c4\n"            \
  "dp3 oT4.y, r9, c5\n"            \
  "dp3 oT4.z, r9, c6\n"            \
  "dp3 oT5.x, r10, c4\n"           \
  "dp3 oT5.y, r10, c5\n"           \
  "dp3 oT5.z, r10, c6\n"           \
  "add oT6.xyz, c7, -r5\n"         \
  "mov oT0.xy, v5\n"               \
  "add r11.xy, v6, -v5\n"          \
  "mad oT1.xy, r11, c9.x, v5\n"    \
  "mad r1.xy, r11, c9.y, v5\n"     \
  "mov oT1.zw, r1.yx\n"            \
  "mad oT2.xy, r11, c9.z, v5\n"    \
  "mad r1.xy, r11, c9.w, v5\n"     \
  "mov oT2.zw, r1.yx\n"            \
  "mov oD0, v4\n"

const char kPlacedShader[] =
    "vs_2_0\n" DV_INPUTS
    "mov r3, v0\n"
    "mov r4.xyz, v1\n"
    "mov r9.xyz, v2\n"
    "mov r10.xyz, v3\n" DV_PLACE_AND_OUTPUT;

// One influence: the joint whose palette entry a0 picks (three columns from
// c10) moves position, normal, tangent and binormal, which start weighs
// into the sums (DV_START for the first influence, DV_ADD for the others).
#define DV_INFLUENCE(index, start)                                   \
  "mova a0.x, r0." index "\n"                                                \
  "dp4 r1.x, v0, c[a0.x + 10]\n"                                             \
  "dp4 r1.y, v0, c[a0.x + 11]\n"                                             \
  "dp4 r1.z, v0, c[a0.x + 12]\n"                                             \
  "dp3 r2.x, v1, c[a0.x + 10]\n"                                             \
  "dp3 r2.y, v1, c[a0.x + 11]\n"                                             \
  "dp3 r2.z, v1, c[a0.x + 12]\n"                                             \
  "dp3 r6.x, v2, c[a0.x + 10]\n"                                             \
  "dp3 r6.y, v2, c[a0.x + 11]\n"                                             \
  "dp3 r6.z, v2, c[a0.x + 12]\n"                                             \
  "dp3 r7.x, v3, c[a0.x + 10]\n"                                             \
  "dp3 r7.y, v3, c[a0.x + 11]\n"                                             \
  "dp3 r7.z, v3, c[a0.x + 12]\n" start

#define DV_START(w) \
  "mul r3.xyz, r1, v7." w "\n" \
  "mul r4.xyz, r2, v7." w "\n" \
  "mul r9.xyz, r6, v7." w "\n" \
  "mul r10.xyz, r7, v7." w "\n"
#define DV_ADD(w) \
  "mad r3.xyz, r1, v7." w ", r3\n" \
  "mad r4.xyz, r2, v7." w ", r4\n" \
  "mad r9.xyz, r6, v7." w ", r9\n" \
  "mad r10.xyz, r7, v7." w ", r10\n"

// Four influences, each a 4x3 palette matrix; blend indices come
// colour-typed, hence .zyxw and the scale by 255 (c8.z holds the stride too).
const char kSkinnedShader[] =
    "vs_2_0\n" DV_INPUTS
    "dcl_blendweight v7\n"
    "dcl_blendindices v8\n"
    "mul r0, v8.zyxw, c8.z\n"
    DV_INFLUENCE("x", DV_START("x"))
    DV_INFLUENCE("y", DV_ADD("y"))
    DV_INFLUENCE("z", DV_ADD("z"))
    DV_INFLUENCE("w", DV_ADD("w"))
    DV_PLACE_AND_OUTPUT;

// The material the header describes. Registers: r0 base, r1 normal texture,
// r2 metallic-roughness, r3 occlusion, r4 emissive, r6 the normal, r7
// towards the eye, r8 metallic, roughness, power, its normalisation, r9
// specular colour, r10 diffuse colour, r11 the sum.
const char kMaterialShader[] =
    "ps_2_0\n"
    "def c10, 0, 1, 2, -1\n"
    "def c11, 0.04, 0.125, 0.0001, -2\n"
    "def c12, 0.002, 0, 0, 0\n"
    "dcl t0.xy\n"
    "dcl t1\n"
    "dcl t2\n"
    "dcl t3.xyz\n"
    "dcl t4.xyz\n"
    "dcl t5.xyz\n"
    "dcl t6.xyz\n"
    "dcl v0\n"
    "dcl_2d s0\n"
    "dcl_2d s1\n"
    "dcl_2d s2\n"
    "dcl_2d s3\n"
    "dcl_2d s4\n"
    "mov r2.xy, t1.wzyx\n"
    "mov r4.xy, t2.wzyx\n"
    "texld r0, t0, s0\n"
    "texld r1, t1, s1\n"
    "texld r2, r2, s2\n"
    "texld r3, t2, s3\n"
    "texld r4, r4, s4\n"
    "mul r0, r0, v0\n"
    "mad r1.xyz, r1, c10.z, c10.w\n"
    "mul r1.xy, r1, c4.z\n"
    "mul r5.xyz, r1.x, t4\n"
    "mad r5.xyz, r1.y, t5, r5\n"
    "mad r5.xyz, r1.z, t3, r5\n"
    "nrm r6.xyz, r5\n"
    "mul r6.xyz, r6, c5.x\n"
    "nrm r7.xyz, t6\n"
    "mul r8.x, r2.z, c4.x\n"
    "mul r8.y, r2.y, c4.y\n"
    "lrp r9.xyz, r8.x, r0, c11.x\n"
    "add r10.x, c10.y, -r8.x\n"
    "mul r10.xyz, r0, r10.x\n"
    "mul r8.z, r8.y, r8.y\n"
    "mul r8.z, r8.z, r8.z\n"
    "add r8.z, r8.z, c12.x\n"
    "rcp r8.z, r8.z\n"
    "mad r8.z, r8.z, c10.z, c11.w\n"
    "max r8.z, r8.z, c10.x\n"
    "mad r8.w, r8.z, c11.y, c10.y\n"
    "add r5.xyz, c0, r7\n"
    "nrm r11.xyz, r5\n"
    "dp3_sat r5.x, r6, c0\n"
    "dp3_sat r5.y, r6, r11\n"
    "max r5.y, r5.y, c11.z\n"
    "pow r5.z, r5.y, r8.z\n"
    "mul r5.z, r5.z, r8.w\n"
    "mad r11.xyz, r9, r5.z, r10\n"
    "mul r11.xyz, r11, r5.x\n"
    "mul r11.xyz, r11, c1\n"
    "lrp r3.x, c4.w, r3.x, c10.y\n"
    "add r5.xyz, r10, r9\n"
    "mul r5.xyz, r5, c2\n"
    "mad r11.xyz, r5, r3.x, r11\n"
    "mad r11.xyz, r4, c3, r11\n"
    "mov r11.w, r0.w\n"
    "mov oC0, r11\n";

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

void dvModelShaders::OnResetDevice(IDirect3DDevice9* device, uint32_t paletteJoints) {
  OnLostDevice();
  if (!device) return;
  const uint32_t constants = kPalette + 3 * paletteJoints;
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
  White = MakeWhite(device);
  if (!Ready()) {
    if (Placed && Skinned && Material)
      DV_ERROR("dvCModelShaders::OnResetDevice", "Failed to make a 1x1 texture\n");
    OnLostDevice();
  }
}

void dvModelShaders::OnLostDevice() {
  Release(&Placed);
  Release(&Skinned);
  Release(&Material);
  Release(&White);
}
