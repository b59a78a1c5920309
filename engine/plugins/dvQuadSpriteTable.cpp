// The vertex declaration shared by the quad and sprite managers.
#include "dvQuadSpriteTable.h"

#include "dvCCore.h"
#include "dvCD3D.h"

const D3DVERTEXELEMENT9 g_QuadVertexElements[4] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END()};

void dvQuadSpriteCreateDeclaration(IDirect3DVertexDeclaration9** declaration) {
  IDirect3DDevice9* device = (g_pCore && g_pCore->D3D) ? g_pCore->D3D->Device : nullptr;
  if (!device) return;  // no device yet: nothing to create, as with a failed creation
  dvQuadSpriteReleaseDeclaration(declaration);  // never leak one created earlier
  if (FAILED(device->CreateVertexDeclaration(g_QuadVertexElements, declaration)))
    *declaration = nullptr;
}

void dvQuadSpriteReleaseDeclaration(IDirect3DVertexDeclaration9** declaration) {
  if (!*declaration) return;
  (*declaration)->Release();
  *declaration = nullptr;
}
