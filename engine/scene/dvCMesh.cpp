#include "dvCMesh.h"

#include "dvCCore.h"
#include "dvCShaderManager.h"
#include "dvCTextureManager.h"

// The handles are given back through copies, so a material keeps naming what
// it held; the managers decide per handle whether the resource goes.
void ReleaseMesh(dvCMesh* mesh) {
  if (!mesh) return;
  dvCShaderManager* shaders = g_pCore ? g_pCore->ShaderManager : nullptr;
  dvCTextureManager* textures = g_pCore ? g_pCore->TextureManager : nullptr;

  for (uint32_t m = 0; mesh->Materials && m < mesh->NumMaterials; ++m) {
    const dvCMaterial& material = mesh->Materials[m];
    if (material.Shader && shaders) {
      dvCShader* shader = material.Shader;
      shaders->Destroy(&shader);
    }
    for (uint32_t t = 0; t < dvCMaterial::kNumTextures; ++t) {
      if (!material.Textures[t] || !textures) continue;
      dvCTexture* texture = material.Textures[t];
      textures->Destroy(&texture);
    }
  }
  // Nulled so that a mesh released twice does not release twice.
  if (mesh->VertexBuffer) {
    mesh->VertexBuffer->Release();
    mesh->VertexBuffer = nullptr;
  }
  if (mesh->IndexBuffer) {
    mesh->IndexBuffer->Release();
    mesh->IndexBuffer = nullptr;
  }
}
