// The glTF document: the binary container (.glb) split by its header, the
// JSON checked before the parsing library sees it, and the library reading
// the document and its buffers through a file callback that only reaches the
// model's own folder. The JSON checks are dvGltfJsonChecks.cpp's.
#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>  // the library's writer needs it even without file access
#include <map>

#define TINYGLTF_IMPLEMENTATION
#include "dvGltfParts.h"
#include "dvGltfJson.h"

namespace dvGltf {
namespace {

using nlohmann::json;

// ---- the binary container --------------------------------------------------


uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool IsBinary(const uint8_t* bytes, size_t size) {
  return size >= 4 && memcmp(bytes, "glTF", 4) == 0;
}

// The JSON chunk of a .glb, after checking the header's lengths against the
// bytes there are.
bool GlbJson(const uint8_t* bytes, size_t size, const char** text, size_t* length,
             std::string* reason) {
  if (size < 20) return Fail(reason, "the binary file is cut short (" + Num(size) + " bytes)");
  if (size > UINT32_MAX) return Fail(reason, "the binary file is larger than 4 GB");
  const uint32_t version = ReadU32(bytes + 4), total = ReadU32(bytes + 8);
  const uint32_t jsonLength = ReadU32(bytes + 12), jsonType = ReadU32(bytes + 16);
  if (version != 2)
    return Fail(reason, "glTF " + Num(version) + ".0 is not supported (only glTF 2.x is): its binary header says so");
  if (total > size)
    return Fail(reason, "the binary file is cut short (" + Num(size) + " of " + Num(total) +
                            " bytes)");
  if (jsonType != 0x4E4F534Au || jsonLength == 0 || 20ull + jsonLength > total)
    return Fail(reason, "the binary file has no valid JSON chunk");
  *text = reinterpret_cast<const char*>(bytes + 20);
  *length = jsonLength;
  return true;
}

// The binary chunk after the JSON chunk, if the file has one (*bin stays
// null when it has none). Its payload must lie inside the file's length.
bool GlbBin(const uint8_t* bytes, const uint8_t** bin, size_t* binSize, std::string* reason) {
  *bin = nullptr;
  *binSize = 0;
  const uint64_t total = ReadU32(bytes + 8);
  const uint64_t start = 20ull + ReadU32(bytes + 12);
  if (start == total) return true;
  if (start + 12 > total) return Fail(reason, "the binary file's BIN chunk is cut short");
  const uint64_t length = ReadU32(bytes + start), type = ReadU32(bytes + start + 4);
  if (length < 4 || length % 4 != 0 || start + 8 + length > total || type != 0x004E4942u)
    return Fail(reason, "the binary file's BIN chunk is not valid");
  *bin = bytes + start + 8;
  *binSize = size_t(length);
  return true;
}

// The buffers a binary file carries in its BIN chunk are read where they lie:
// the library is given a one-byte length for them (it would copy the whole
// chunk otherwise), and *inChunk gets each one's real bytes.
bool TakeChunkBuffers(json* document, const uint8_t* bin, size_t binSize, std::vector<BufferSpan>* inChunk,
                      std::string* reason) {
  const auto buffers = document->find("buffers");
  if (buffers == document->end() || !buffers->is_array()) return true;
  for (size_t i = 0; i < buffers->size(); ++i) {
    json& buffer = (*buffers)[i];
    if (!buffer.is_object()) continue;
    const auto uri = buffer.find("uri");
    if (uri != buffer.end() && !(uri->is_string() && uri->get_ref<const std::string&>().empty())) continue;
    const auto byteLength = buffer.find("byteLength");
    if (byteLength == buffer.end() || !byteLength->is_number_unsigned()) continue;  // the library says why
    const uint64_t length = byteLength->get<uint64_t>();
    if (!bin) return Fail(reason, "buffer " + Num(i) + " lies in a BIN chunk, which the file does not have");
    if (length > binSize)
      return Fail(reason, "buffer " + Num(i) + " is longer than the BIN chunk (" + Num(length) + " of " +
                              Num(binSize) + " bytes)");
    inChunk->resize(buffers->size(), BufferSpan{nullptr, 0});
    (*inChunk)[i] = BufferSpan{bin, size_t(length)};
    *byteLength = uint64_t(1);  // unsigned, as the parser makes it
  }
  return true;
}

// ---- file access for the library ----------------------------------------------

struct FetchContext {
  dvFetchModelFile Fetch;
  void* Context;
  std::string Name;             // the file fetched last, kept for ReadWholeFile
  std::vector<uint8_t> Bytes;
  std::string Reason;           // why the last fetch failed
};

std::string ExpandFilePath(const std::string& path, void*) { return path; }

// The library asks for "./" + the name the file gives (its base folder is
// "."): that prefix goes, and what the file gave is judged as it is, so that
// "/etc/passwd" is refused rather than read as "./etc/passwd".
bool NameFromLibrary(const std::string& path, std::string* clean) {
  return path.compare(0, 2, "./") == 0 && dvCleanRelativeName(path.substr(2), clean) &&
         path[2] != '/' && path[2] != '\\';
}

bool FileExists(const std::string& path, void* user) {
  FetchContext* context = static_cast<FetchContext*>(user);
  std::string clean;
  if (!NameFromLibrary(path, &clean)) {
    context->Reason = "it names the file \"" + path.substr(path.compare(0, 2, "./") == 0 ? 2 : 0) +
                      "\" outside its folder";
    return false;
  }
  if (clean == context->Name) return true;
  context->Name.clear();
  context->Bytes.clear();
  std::string why;
  if (!context->Fetch(context->Context, clean.c_str(), &context->Bytes, &why)) {
    context->Reason = why;
    return false;
  }
  context->Name = clean;
  return true;
}

bool ReadWholeFile(std::vector<unsigned char>* out, std::string* err, const std::string& path,
                   void* user) {
  FetchContext* context = static_cast<FetchContext*>(user);
  std::string clean;
  if (!NameFromLibrary(path, &clean) || clean != context->Name) {
    if (!FileExists(path, user)) {
      if (err) *err = context->Reason;
      return false;
    }
  }
  out->swap(context->Bytes);
  context->Name.clear();
  context->Bytes.clear();
  return true;
}

bool WriteWholeFile(std::string*, const std::string&, const std::vector<unsigned char>&, void*) {
  return false;
}

// Bytes inside the file (a data: URI) are kept; an image in a buffer view is
// read later, after its view is checked, since the library hands it over
// unchecked.
bool KeepImageBytes(tinygltf::Image* image, const int, std::string*, std::string*, int, int,
                    const unsigned char* bytes, int size, void*) {
  if (image->bufferView >= 0 || size <= 0) return true;
  image->image.assign(bytes, bytes + size);
  return true;
}

// What the library marks while loading: the buffer views that indices and
// attributes read, and an indices accessor without a view refused.
bool MarkViewTargets(tinygltf::Model* model, std::string* err) {
  using namespace tinygltf;
  for (Mesh& mesh : model->meshes)
    for (Primitive& primitive : mesh.primitives) {
      if (primitive.indices > -1) {
        const int view = model->accessors[size_t(primitive.indices)].bufferView;
        if (view < 0 || size_t(view) >= model->bufferViews.size()) {
          *err += "accessor[" + std::to_string(primitive.indices) + "] invalid bufferView";
          return false;
        }
        model->bufferViews[size_t(view)].target = TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER;
      }
      auto mark = [&](const std::map<std::string, int>& attributes) {
        for (const auto& attribute : attributes) {
          const size_t accessor = size_t(attribute.second);
          const int view = accessor < model->accessors.size() ? model->accessors[accessor].bufferView : -1;
          if (view >= 0 && size_t(view) < model->bufferViews.size())
            model->bufferViews[size_t(view)].target = TINYGLTF_TARGET_ARRAY_BUFFER;
        }
      };
      mark(primitive.attributes);
      for (const auto& target : primitive.targets) mark(target);
    }
  return true;
}

// The library's own readers of each part of a document, run over the
// document the checks passed, in the order and with the failures of its
// loading from text, so that the JSON is parsed once. A binary file's BIN
// chunk is given as four bytes: the buffers that lie in it were made one byte
// long (TakeChunkBuffers) and are read where they lie. Root extensions are
// kept as the library keeps them; the only one that reaches here is the
// texture transform, so there are no lights to read.
bool ReadParts(const json& v, bool binary, FetchContext* fetch, tinygltf::Model* model, std::string* err,
               std::string* warn) {
  using namespace tinygltf;
  FsCallbacks fs = {&FileExists, &ExpandFilePath, &ReadWholeFile, &WriteWholeFile, fetch};
  LoadImageDataFunction loadImage = &KeepImageBytes;
  static const unsigned char kChunk[4] = {0, 0, 0, 0};
  const std::string base = ".";
  auto each = [&](const char* member, auto parse) {
    json_const_iterator it;
    if (!FindMember(v, member, it) || !IsArray(GetValue(it))) return true;
    for (const json& o : GetValue(it))
      if (!parse(o)) return false;
    return true;
  };
  json_const_iterator it;
  if (FindMember(v, "asset", it) && IsObject(GetValue(it))) ParseAsset(&model->asset, err, GetValue(it), false);
  each("extensionsUsed", [&](const json& o) {
    std::string name;
    GetString(o, name);
    model->extensionsUsed.push_back(std::move(name));
    return true;
  });
  each("extensionsRequired", [&](const json& o) {
    std::string name;
    GetString(o, name);
    model->extensionsRequired.push_back(std::move(name));
    return true;
  });
  auto part = [&](auto* list, auto read) {
    return [=](const json& o) {
      typename std::remove_reference<decltype(*list)>::type::value_type item;
      if (!read(&item, o)) return false;
      list->push_back(std::move(item));
      return true;
    };
  };
  if (!each("buffers", part(&model->buffers, [&](Buffer* b, const json& o) {
        return ParseBuffer(b, err, o, false, &fs, base, binary, binary ? kChunk : nullptr, binary ? 4 : 0);
      })) ||
      !each("bufferViews", part(&model->bufferViews, [&](BufferView* b, const json& o) {
        return ParseBufferView(b, err, o, false);
      })) ||
      !each("accessors", part(&model->accessors, [&](Accessor* a, const json& o) {
        return ParseAccessor(a, err, o, false);
      })) ||
      !each("meshes", part(&model->meshes, [&](Mesh* m, const json& o) { return ParseMesh(m, model, err, o, false); })))
    return false;
  if (!MarkViewTargets(model, err)) return false;
  if (!each("nodes", part(&model->nodes, [&](Node* n, const json& o) { return ParseNode(n, err, o, false); })) ||
      !each("scenes", part(&model->scenes, [&](Scene* scene, const json& o) {
        ParseIntegerArrayProperty(&scene->nodes, err, o, "nodes", false);
        ParseStringProperty(&scene->name, err, o, "name", false);
        ParseExtensionsProperty(&scene->extensions, err, o);
        ParseExtrasProperty(&scene->extras, o);
        return true;
      })))
    return false;
  int scene = -1;
  if (FindMember(v, "scene", it) && GetInt(GetValue(it), scene)) model->defaultScene = scene;
  int imageIndex = 0;
  return each("materials", part(&model->materials, [&](Material* m, const json& o) {
           ParseStringProperty(&m->name, err, o, "name", false);
           return ParseMaterial(m, err, o, false);
         })) &&
         each("images", part(&model->images, [&](Image* image, const json& o) {
           // An image in a buffer view is read later, once its view is checked.
           return ParseImage(image, imageIndex++, err, warn, o, false, base, &fs, &loadImage, nullptr);
         })) &&
         each("textures", part(&model->textures, [&](Texture* t, const json& o) {
           return ParseTexture(t, err, o, false, base);
         })) &&
         each("animations", part(&model->animations, [&](Animation* a, const json& o) {
           return ParseAnimation(a, err, o, false);
         })) &&
         each("skins", part(&model->skins, [&](Skin* skin, const json& o) { return ParseSkin(skin, err, o, false); })) &&
         each("samplers", part(&model->samplers, [&](Sampler* s, const json& o) { return ParseSampler(s, err, o, false); })) &&
         each("cameras", part(&model->cameras, [&](Camera* c, const json& o) { return ParseCamera(c, err, o, false); })) &&
         (ParseExtensionsProperty(&model->extensions, err, v), ParseExtrasProperty(&model->extras, v), true);
}

bool ParseWithLibrary(const json& document, bool binary, FetchContext* fetch, tinygltf::Model* model,
                      std::string* reason) {
  std::string error, warning;
  bool ok = false;
  try {
    ok = ReadParts(document, binary, fetch, model, &error, &warning);
  } catch (...) {
    return Fail(reason, "the glTF library could not read it");
  }
  if (ok) return true;
  if (!fetch->Reason.empty()) return Fail(reason, fetch->Reason);
  while (!error.empty() && (error.back() == '\n' || error.back() == '\r')) error.pop_back();
  const size_t line = error.find('\n');
  return Fail(reason, error.empty() ? "the glTF library could not read it" : error.substr(0, line));
}

}  // namespace

bool ParseDocument(const uint8_t* bytes, size_t size, dvFetchModelFile fetch, void* context,
                   Document* out, std::string* reason) {
  if (!bytes || size == 0) return Fail(reason, "the file is empty");
  if (size > UINT32_MAX) return Fail(reason, "the file is larger than 4 GB");
  const char* text = reinterpret_cast<const char*>(bytes);
  size_t length = size;
  const bool binary = IsBinary(bytes, size);
  const uint8_t* bin = nullptr;
  size_t binSize = 0;
  if (binary && (!GlbJson(bytes, size, &text, &length, reason) || !GlbBin(bytes, &bin, &binSize, reason)))
    return false;
  json document;
  if (!CheckJson(text, length, &document, reason)) return false;
  // The library reads the checked document, not the file: what the checks
  // took out (extras, unread extensions) never reaches it.
  std::vector<BufferSpan> inChunk;
  if (binary && !TakeChunkBuffers(&document, bin, binSize, &inChunk, reason)) return false;
  FetchContext fetchContext;
  fetchContext.Fetch = fetch;
  fetchContext.Context = context;
  if (!ParseWithLibrary(document, binary, &fetchContext, &out->Model, reason)) return false;
  const tinygltf::Model& model = out->Model;
  out->Buffers.resize(model.buffers.size());
  for (size_t i = 0; i < model.buffers.size(); ++i)
    out->Buffers[i] = i < inChunk.size() && inChunk[i].Data
                          ? inChunk[i]
                          : BufferSpan{model.buffers[i].data.data(), model.buffers[i].data.size()};
  return true;
}

}  // namespace dvGltf
