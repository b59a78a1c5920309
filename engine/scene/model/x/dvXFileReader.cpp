// DirectX .x reader through D3DX: the mesh is loaded in system memory, its
// vertices converted element by element from whatever declaration the file
// produced, its faces grouped by material into ranges. D3DX meshes are
// left-handed with clockwise front faces; the engine's cameras mirror
// clip-space X (a right-handed world), so Z is mirrored once the normals and
// tangents are known, which keeps the model the right way round and its
// front faces clockwise on the screen.
#include "dvXFileReader.h"

#include <d3dx9.h>
#include <stdio.h>
#include <string.h>

#include <new>

namespace {

bool Fail(std::string* reason, const std::string& text) {
  *reason = text;
  return false;
}

// Where each element the model vertex takes sits in the file's vertex.
struct Layout {
  int Position = -1, Normal = -1, Colour = -1, TexCoord0 = -1, TexCoord1 = -1;
};

Layout FindElements(ID3DXMesh* mesh) {
  D3DVERTEXELEMENT9 elements[MAX_FVF_DECL_SIZE];
  Layout layout;
  if (FAILED(mesh->GetDeclaration(elements))) return layout;
  for (const D3DVERTEXELEMENT9* e = elements; e->Stream != 0xFF; ++e) {
    if (e->Stream != 0) continue;
    if (e->Usage == D3DDECLUSAGE_POSITION && e->UsageIndex == 0 && e->Type == D3DDECLTYPE_FLOAT3)
      layout.Position = e->Offset;
    else if (e->Usage == D3DDECLUSAGE_NORMAL && e->UsageIndex == 0 && e->Type == D3DDECLTYPE_FLOAT3)
      layout.Normal = e->Offset;
    else if (e->Usage == D3DDECLUSAGE_COLOR && e->UsageIndex == 0 && e->Type == D3DDECLTYPE_D3DCOLOR)
      layout.Colour = e->Offset;
    else if (e->Usage == D3DDECLUSAGE_TEXCOORD && e->Type == D3DDECLTYPE_FLOAT2 && e->UsageIndex == 0)
      layout.TexCoord0 = e->Offset;
    else if (e->Usage == D3DDECLUSAGE_TEXCOORD && e->Type == D3DDECLTYPE_FLOAT2 && e->UsageIndex == 1)
      layout.TexCoord1 = e->Offset;
  }
  return layout;
}

bool ReadVertices(ID3DXMesh* mesh, const Layout& layout, std::vector<dvCModelVertex>* out) {
  const DWORD count = mesh->GetNumVertices(), stride = mesh->GetNumBytesPerVertex();
  out->assign(count, dvCModelVertex());
  void* locked = nullptr;
  if (FAILED(mesh->LockVertexBuffer(D3DLOCK_READONLY, &locked)) || !locked) return false;
  const uint8_t* bytes = static_cast<const uint8_t*>(locked);
  for (DWORD i = 0; i < count; ++i) {
    const uint8_t* v = bytes + size_t(i) * stride;
    dvCModelVertex& o = (*out)[i];
    memcpy(o.Position, v + layout.Position, sizeof(o.Position));
    if (layout.Normal >= 0) memcpy(o.Normal, v + layout.Normal, sizeof(o.Normal));
    if (layout.TexCoord0 >= 0) memcpy(o.TexCoord0, v + layout.TexCoord0, sizeof(o.TexCoord0));
    if (layout.TexCoord1 >= 0) memcpy(o.TexCoord1, v + layout.TexCoord1, sizeof(o.TexCoord1));
    o.Colour = 0xFFFFFFFFu;
    if (layout.Colour >= 0) memcpy(&o.Colour, v + layout.Colour, sizeof(o.Colour));
  }
  mesh->UnlockVertexBuffer();
  return true;
}

bool ReadFaces(ID3DXMesh* mesh, std::vector<uint32_t>* indices, std::vector<DWORD>* attributes) {
  const DWORD faces = mesh->GetNumFaces();
  // The buffer's own format, not the options asked for: that is what it holds.
  IDirect3DIndexBuffer9* buffer = nullptr;
  D3DINDEXBUFFER_DESC desc;
  if (FAILED(mesh->GetIndexBuffer(&buffer)) || !buffer) return false;
  const bool described = SUCCEEDED(buffer->GetDesc(&desc));
  buffer->Release();
  if (!described) return false;
  const bool wide = desc.Format == D3DFMT_INDEX32;
  indices->resize(size_t(faces) * 3);
  attributes->resize(faces);
  void* locked = nullptr;
  if (FAILED(mesh->LockIndexBuffer(D3DLOCK_READONLY, &locked)) || !locked) return false;
  for (size_t i = 0; i < indices->size(); ++i)
    (*indices)[i] = wide ? static_cast<const uint32_t*>(locked)[i] : static_cast<const uint16_t*>(locked)[i];
  mesh->UnlockIndexBuffer();
  DWORD* attribute = nullptr;
  if (FAILED(mesh->LockAttributeBuffer(D3DLOCK_READONLY, &attribute)) || !attribute) return false;
  memcpy(attributes->data(), attribute, faces * sizeof(DWORD));
  mesh->UnlockAttributeBuffer();
  return true;
}

// The last part of a texture file name, whatever folders the exporter wrote
// in front of it (often a path on the exporting machine).
std::string LastPart(const char* name) {
  if (!name) return std::string();
  const char* last = name;
  for (const char* c = name; *c; ++c)
    if (*c == '/' || *c == '\\' || *c == ':') last = c + 1;
  const std::string part = last;
  return part == "." || part == ".." ? std::string() : part;
}

// An ARGB colour times a material colour, each channel clamped to 0..1.
uint32_t Tinted(uint32_t colour, const D3DCOLORVALUE& by) {
  const float factors[4] = {by.a, by.r, by.g, by.b};
  uint32_t out = 0;
  for (int c = 0; c < 4; ++c) {
    const float f = factors[c] > 0 ? factors[c] < 1 ? factors[c] : 1.0f : 0.0f;  // NaN: 0
    const uint32_t channel = (colour >> (24 - 8 * c)) & 0xFF;
    out |= uint32_t(float(channel) * f + 0.5f) << (24 - 8 * c);
  }
  return out;
}

}  // namespace

static bool ReadXFile(IDirect3DDevice9* device, const uint8_t* bytes, size_t size, dvModelData* data,
                      std::string* reason, const dvModelSink* sink) {
  *data = dvModelData();
  if (!device) return Fail(reason, "there is no Direct3D device");
  if (!bytes || size == 0) return Fail(reason, "the file is empty");
  if (size > 0x7FFFFFFF) return Fail(reason, "the file is larger than 2 GB");

  ID3DXBuffer* materialBuffer = nullptr;
  DWORD numMaterials = 0;
  ID3DXMesh* mesh = nullptr;
  const HRESULT result = D3DXLoadMeshFromXInMemory(bytes, DWORD(size), D3DXMESH_SYSTEMMEM | D3DXMESH_32BIT,
                                                   device, nullptr, &materialBuffer, nullptr,
                                                   &numMaterials, &mesh);
  if (FAILED(result) || !mesh) {
    if (materialBuffer) materialBuffer->Release();
    if (mesh) mesh->Release();
    char text[64];
    snprintf(text, sizeof(text), "D3DX cannot read it (0x%08lX)", (unsigned long)result);
    return Fail(reason, text);
  }

  bool ok = true;
  const Layout layout = FindElements(mesh);
  dvModelMeshData out;
  std::vector<uint32_t> indices;
  std::vector<DWORD> attributes;
  if (layout.Position < 0)
    ok = Fail(reason, "its mesh has no positions");
  else if (!ReadVertices(mesh, layout, &out.Vertices) || !ReadFaces(mesh, &indices, &attributes))
    ok = Fail(reason, "its mesh cannot be read");
  for (size_t i = 0; ok && i < indices.size(); ++i)
    if (indices[i] >= out.Vertices.size())
      ok = Fail(reason, "face " + std::to_string(i / 3) + " names vertex " + std::to_string(indices[i]) +
                            " of " + std::to_string(out.Vertices.size()));

  const D3DXMATERIAL* materials =
      materialBuffer ? static_cast<const D3DXMATERIAL*>(materialBuffer->GetBufferPointer()) : nullptr;
  std::vector<uint32_t> original;  // the file's own vertex colours, before a material's is applied
  for (size_t i = 0; ok && i < out.Vertices.size(); ++i) original.push_back(out.Vertices[i].Colour);
  // Faces grouped by material; faces naming no material share one of their own.
  // A mesh without vertex colours takes its material's diffuse colour into
  // the vertices its faces use, as Direct3D lights a material (the colour
  // times the texture; vertex colours, where a mesh has them, take the
  // material's place, as the device's default colour source has it); a vertex
  // that faces of another colour use as well is copied first.
  const DWORD groups = numMaterials + 1;
  const uint32_t kUncoloured = 0xFFFFFFFFu;
  std::vector<uint32_t> colouredBy(ok ? out.Vertices.size() : 0, kUncoloured);  // the group whose colour it holds
  std::vector<uint32_t> copyOf;                                           // this group's copy of a vertex
  for (DWORD group = 0; ok && group < groups; ++group) {
    dvModelRangeData range = {};
    range.Range.StartIndex = uint32_t(out.Indices.size());
    const D3DCOLORVALUE white = {1.0f, 1.0f, 1.0f, 1.0f};
    const D3DCOLORVALUE& diffuse = materials && group < numMaterials ? materials[group].MatD3D.Diffuse : white;
    const bool tint = layout.Colour < 0;
    copyOf.assign(colouredBy.size(), kUncoloured);
    for (size_t face = 0; face < attributes.size(); ++face) {
      const DWORD attribute = attributes[face] < numMaterials ? attributes[face] : numMaterials;
      if (attribute != group) continue;
      for (int c = 0; c < 3; ++c) {
        uint32_t v = indices[face * 3 + size_t(c)];
        if (!tint) {
          // the vertex colours stand
        } else if (colouredBy[v] == kUncoloured) {
          colouredBy[v] = group;
          out.Vertices[v].Colour = Tinted(out.Vertices[v].Colour, diffuse);
        } else if (colouredBy[v] != group) {
          if (copyOf[v] == kUncoloured) {
            copyOf[v] = uint32_t(out.Vertices.size());
            dvCModelVertex copy = out.Vertices[v];
            copy.Colour = Tinted(original[v], diffuse);
            out.Vertices.push_back(copy);
          }
          v = copyOf[v];
        }
        out.Indices.push_back(v);
      }
      range.Range.NumPrimitives++;
    }
    range.Range.NumVertices = uint32_t(out.Vertices.size());
    if (range.Range.NumPrimitives == 0) continue;
    dvModelMaterialData material;
    for (int32_t& image : material.Images) image = -1;
    material.Metallic = 0;
    if (materials && group < numMaterials) {
      const D3DCOLORVALUE& emissive = materials[group].MatD3D.Emissive;
      material.Emissive[0] = emissive.r;
      material.Emissive[1] = emissive.g;
      material.Emissive[2] = emissive.b;
    }
    const std::string texture = materials && group < numMaterials ? LastPart(materials[group].pTextureFilename)
                                                                  : std::string();
    if (!texture.empty()) {
      int32_t& slot = material.Images[dvSlotBaseColour];
      for (size_t i = 0; i < data->Images.size() && slot < 0; ++i)
        if (data->Images[i].Uri == texture) slot = int32_t(i);
      if (slot < 0) {
        dvModelImageData image;
        image.Uri = texture;
        image.SearchName = texture;
        slot = int32_t(data->Images.size());
        data->Images.push_back(image);
      }
    }
    range.Material = uint32_t(data->Materials.size());
    data->Materials.push_back(material);
    out.Ranges.push_back(range);
  }
  if (materialBuffer) materialBuffer->Release();
  mesh->Release();
  if (ok && out.Ranges.empty()) ok = Fail(reason, "it has no triangles to draw");
  if (!ok) {
    *data = dvModelData();
    return false;
  }

  if (layout.Normal < 0) dvComputeNormals(out.Vertices, out.Indices);
  std::vector<float> signs;
  dvComputeTangents(out.Vertices, out.Indices, layout.TexCoord0 >= 0, &signs);
  dvComputeBinormals(out.Vertices, signs);
  for (dvCModelVertex& v : out.Vertices) {
    v.Position[2] = -v.Position[2];
    v.Normal[2] = -v.Normal[2];
    v.Tangent[2] = -v.Tangent[2];
    v.Binormal[2] = -v.Binormal[2];
    dvGrowBounds(data, v.Position);
  }
  if (!dvHandOverMesh(sink, &out)) {
    *data = dvModelData();
    return Fail(reason, "there is no memory for its " + std::to_string(out.Vertices.size()) + " vertices");
  }
  data->Meshes.push_back(std::move(out));
  dvFinishModelData(data);
  return true;
}

// As the glTF reader: memory running out is a failure, not an exception
// that leaves the reader.
bool dvReadXFile(IDirect3DDevice9* device, const uint8_t* bytes, size_t size, dvModelData* data,
                 std::string* reason, const dvModelSink* sink) {
  try {
    return ReadXFile(device, bytes, size, data, reason, sink);
  } catch (const std::bad_alloc&) {
    *data = dvModelData();
    *reason = "out of memory";
    return false;
  }
}
