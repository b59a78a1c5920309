// The glTF document: the binary container (.glb) split by its header, the
// JSON checked before the parsing library sees it, and the library reading
// the document and its buffers through a file callback that only reaches the
// model's own folder. The JSON checks are dvGltfJsonChecks.cpp's.
#include <ctype.h>
#include <stdio.h>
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
  if (jsonLength % 4 != 0)
    return Fail(reason, "the binary file's JSON chunk is " + Num(jsonLength) + " bytes long, not a multiple of 4");
  *text = reinterpret_cast<const char*>(bytes + 20);
  *length = jsonLength;
  return true;
}

// The chunks after the JSON chunk: at most one BIN chunk, and only as the
// second chunk; chunks of other types are skipped, as the container allows.
// Every chunk lies inside the file's length, its length a multiple of 4
// (*bin stays null when the file has no BIN chunk). A fault in the second
// chunk fails here; one in a later chunk goes to *later, reported once the
// buffers were checked against the BIN chunk (a BIN chunk cut short makes
// its own payload look like chunks, and its buffers say better what is wrong).
bool GlbBin(const uint8_t* bytes, const uint8_t** bin, size_t* binSize, std::string* later, std::string* reason) {
  *bin = nullptr;
  *binSize = 0;
  later->clear();
  const uint64_t total = ReadU32(bytes + 8);
  uint64_t start = 20ull + ReadU32(bytes + 12);
  for (int chunk = 1; start < total; ++chunk) {
    // Stops the walk: false for the second chunk, true (the fault kept) after it.
    const auto stop = [&](const std::string& text) { return chunk == 1 ? Fail(reason, text) : (*later = text, true); };
    const bool isBin = start + 8 <= total && ReadU32(bytes + start + 4) == 0x004E4942u;
    const std::string which = isBin && chunk == 1 ? "the binary file's BIN chunk is not valid: it"
                                                  : "the binary file's chunk " + Num(uint64_t(chunk + 1));
    if (start + 8 > total) return stop(which + " is cut inside its header");
    const uint64_t length = ReadU32(bytes + start), type = ReadU32(bytes + start + 4);
    if (start + 8 + length > total) return stop(which + " reaches past the end of the file");
    if (length % 4 != 0) return stop(which + " is " + Num(length) + " bytes long, not a multiple of 4");
    if (type == 0x4E4F534Au) return stop(which + " is a second JSON chunk");
    if (isBin) {
      if (*bin) return stop(which + " is a second BIN chunk");
      if (chunk != 1) return stop(which + " is a BIN chunk, which must come right after the JSON chunk");
      if (length == 0) return stop(which + " is empty");
      *bin = bytes + start + 8;
      *binSize = size_t(length);
    }
    start += 8 + length;
  }
  return true;
}

// The bytes of a base64 text; false at the first character that is not one.
bool DecodeBase64(const char* text, size_t length, std::vector<uint8_t>* out, size_t* bad) {
  auto value = [](unsigned char c) {
    if (c >= 'A' && c <= 'Z') return int(c - 'A');
    if (c >= 'a' && c <= 'z') return int(c - 'a' + 26);
    if (c >= '0' && c <= '9') return int(c - '0' + 52);
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  size_t end = length;
  while (end > 0 && length - end < 2 && text[end - 1] == '=') --end;
  if (length % 4 != 0 || (end < length && length % 4 != 0)) {
    *bad = length;
    return false;
  }
  out->clear();
  out->reserve(end / 4 * 3 + 3);
  uint32_t bits = 0;
  int have = 0;
  for (size_t i = 0; i < end; ++i) {
    const int v = value((unsigned char)text[i]);
    if (v < 0) {
      *bad = i;
      return false;
    }
    bits = bits << 6 | uint32_t(v);
    have += 6;
    if (have >= 8) {
      have -= 8;
      out->push_back(uint8_t(bits >> have));
    }
  }
  return true;
}

// Every buffer's bytes, read here rather than by the library: a binary
// file's first buffer without uri is its BIN chunk, read where it lies; a
// data: URI is decoded (any media type and parameters, base64 only); any
// other uri is a file name, decoded once as a URI and fetched from the
// model's folder. Data or a file longer than byteLength is valid (a file
// padded to 4 bytes, say); shorter is not. A .gltf buffer without uri has no
// bytes (a view into it is refused). Each buffer is then given to the library
// as one byte of a four-byte stand-in chunk, so that it copies nothing.
bool ResolveBuffers(json* document, const uint8_t* bin, size_t binSize, bool binary, dvFetchModelFile fetch,
                    void* context, Document* out, std::string* reason) {
  const auto buffers = document->find("buffers");
  if (buffers == document->end() || !buffers->is_array()) return true;
  out->Owned.resize(buffers->size());
  out->Buffers.assign(buffers->size(), BufferSpan{nullptr, 0});
  for (size_t i = 0; i < buffers->size(); ++i) {
    json& buffer = (*buffers)[i];
    const std::string name = "buffers[" + Num(i) + "]";
    const uint64_t length = buffer["byteLength"].get<uint64_t>();  // the JSON checks made it so
    const auto uri = buffer.find("uri");
    std::vector<uint8_t>& bytes = out->Owned[i];
    if (uri == buffer.end()) {
      if (binary && i > 0)
        return Fail(reason, name + " has no uri, and only buffers[0] may be the binary file's BIN chunk");
      if (binary) {
        if (!bin) return Fail(reason, "buffer 0 lies in a BIN chunk, which the file does not have");
        if (length > binSize)
          return Fail(reason, "buffer 0 is longer than the BIN chunk (" + Num(length) + " of " + Num(binSize) +
                                  " bytes)");
        out->Buffers[i] = BufferSpan{bin, size_t(length)};
      }
    } else {
      const std::string& text = uri->get_ref<const std::string&>();
      if (!text.empty() && text.compare(0, 5, "data:") == 0) {
        const size_t comma = text.find(',');
        const size_t header = comma == std::string::npos ? 0 : comma;
        if (comma == std::string::npos || header < 12 || text.compare(header - 7, 7, ";base64") != 0)
          return Fail(reason, name + ".uri is a data URI that is not base64");
        size_t bad = 0;
        if (!DecodeBase64(text.data() + comma + 1, text.size() - comma - 1, &bytes, &bad))
          return Fail(reason, name + ".uri is a data URI whose base64 text is broken (at character " +
                                  Num(comma + 1 + bad) + ")");
      } else {
        std::string clean, why;
        if (!FileNameOfUri(text, name, &clean, reason)) return false;
        if (!fetch(context, clean.c_str(), &bytes, &why)) return Fail(reason, why);  // it names the file
      }
      if (bytes.size() < length)
        return Fail(reason, name + " holds " + Num(bytes.size()) + " bytes, fewer than its byteLength " +
                                Num(length));
      out->Buffers[i] = BufferSpan{bytes.data(), size_t(length)};
    }
    buffer = json::object();
    buffer["byteLength"] = uint64_t(1);  // unsigned, as the parser makes it
  }
  return true;
}

// Every image's file name, used by a drawn material or not, judged by the
// rules buffers' names are (FileNameOfUri) before any file is fetched; the
// files themselves are read only for the images drawn.
bool CheckImageNames(const json& document, std::string* reason) {
  const auto images = document.find("images");
  if (images == document.end() || !images->is_array()) return true;
  for (size_t i = 0; i < images->size(); ++i) {
    const auto uri = (*images)[i].find("uri");
    if (uri == (*images)[i].end()) continue;  // in a buffer view
    const std::string& text = uri->get_ref<const std::string&>();  // the JSON checks made it a string
    std::string clean;
    if (text.compare(0, 5, "data:") != 0 && !FileNameOfUri(text, "images[" + Num(i) + "]", &clean, reason))
      return false;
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
// attributes read.
void MarkViewTargets(tinygltf::Model* model) {
  using namespace tinygltf;
  for (Mesh& mesh : model->meshes)
    for (Primitive& primitive : mesh.primitives) {
      if (primitive.indices > -1) {  // indices without a view are zeros, read as such
        const int view = model->accessors[size_t(primitive.indices)].bufferView;
        if (view >= 0 && size_t(view) < model->bufferViews.size())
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
}

// The library's own readers of each part of a document, run over the
// document the checks passed, in the order and with the failures of its
// loading from text, so that the JSON is parsed once. A binary file's BIN
// chunk is given as four bytes: the buffers that lie in it were made one byte
// long (TakeChunkBuffers) and are read where they lie. Root extensions are
// kept as the library keeps them; the only one that reaches here is the
// texture transform, so there are no lights to read.
bool ReadParts(const json& v, FetchContext* fetch, tinygltf::Model* model, std::string* err,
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
        return ParseBuffer(b, err, o, false, &fs, base, true, kChunk, 4);
      })) ||
      !each("bufferViews", part(&model->bufferViews, [&](BufferView* b, const json& o) {
        return ParseBufferView(b, err, o, false);
      })) ||
      !each("accessors", part(&model->accessors, [&](Accessor* a, const json& o) {
        return ParseAccessor(a, err, o, false);
      })) ||
      !each("meshes", part(&model->meshes, [&](Mesh* m, const json& o) { return ParseMesh(m, model, err, o, false); })))
    return false;
  MarkViewTargets(model);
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

bool ParseWithLibrary(const json& document, FetchContext* fetch, tinygltf::Model* model,
                      std::string* reason) {
  std::string error, warning;
  bool ok = false;
  try {
    ok = ReadParts(document, fetch, model, &error, &warning);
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

// A name from the file, quoted for a reason: Escaped, and a long one cut,
// so that the reason shows what the name holds and stays one short line.
std::string Quoted(const std::string& name) {
  return "\"" + Escaped(name.substr(0, 80)) + (name.size() > 80 ? "...\"" : "\"");
}

// A URI reference's path decoded once: every %XX its byte ("+" stays a "+",
// as URIs have it); false for a "%" without two hexadecimal digits.
bool DecodeUriPath(const std::string& uri, std::string* out) {
  out->clear();
  for (size_t i = 0; i < uri.size(); ++i) {
    if (uri[i] != '%') {
      *out += uri[i];
      continue;
    }
    if (i + 2 >= uri.size() || !isxdigit((unsigned char)uri[i + 1]) || !isxdigit((unsigned char)uri[i + 2]))
      return false;
    *out += char(strtol(uri.substr(i + 1, 2).c_str(), nullptr, 16));
    i += 2;
  }
  return true;
}

bool FileNameOfUri(const std::string& uri, const std::string& what, std::string* clean, std::string* reason) {
  std::string decoded;
  if (uri.empty()) return Fail(reason, what + ".uri is empty");
  if (!DecodeUriPath(uri, &decoded))
    return Fail(reason, what + ".uri " + Quoted(uri) + " has a \"%\" without two hexadecimal digits");
  if (decoded.find('\0') != std::string::npos)
    return Fail(reason, what + ".uri " + Quoted(decoded) + " holds a NUL character");
  if (!dvCleanRelativeName(decoded, clean))
    return Fail(reason, what + ".uri " + Quoted(decoded) + " names a file outside its folder");
  return true;
}

bool ParseDocument(const uint8_t* bytes, size_t size, dvFetchModelFile fetch, void* context,
                   Document* out, std::string* reason) {
  if (!bytes || size == 0) return Fail(reason, "the file is empty");
  if (size > UINT32_MAX) return Fail(reason, "the file is larger than 4 GB");
  const char* text = reinterpret_cast<const char*>(bytes);
  size_t length = size;
  const bool binary = IsBinary(bytes, size);
  const uint8_t* bin = nullptr;
  size_t binSize = 0;
  std::string laterChunks;  // a fault after the BIN chunk
  if (binary && (!GlbJson(bytes, size, &text, &length, reason) || !GlbBin(bytes, &bin, &binSize, &laterChunks, reason)))
    return false;
  json document;
  if (!CheckJson(text, length, &document, reason)) return false;
  // The library reads the checked document, not the file: what the checks
  // took out (extras, unread extensions) never reaches it.
  if (!CheckImageNames(document, reason) ||
      !ResolveBuffers(&document, bin, binSize, binary, fetch, context, out, reason))
    return false;
  if (!laterChunks.empty()) return Fail(reason, laterChunks);
  FetchContext fetchContext;
  fetchContext.Fetch = fetch;
  fetchContext.Context = context;
  return ParseWithLibrary(document, &fetchContext, &out->Model, reason);
}

}  // namespace dvGltf

// Control characters written as \uXXXX, so that a message or a record
// shows what the name holds (a NUL no longer ends it there) on one line.
// Each character (a UTF-8 sequence whole) or escape is kept or cut as one.
std::string dvEscapedName(const std::string& name, size_t limit) {
  std::string out;
  for (size_t i = 0; i < name.size();) {
    const unsigned char c = (unsigned char)name[i];
    char piece[8];
    size_t length = 1;
    if (c < 0x20 || c == 0x7f) {
      snprintf(piece, sizeof(piece), "\\u%04x", c);
    } else {
      while (i + length < name.size() && length < 4 && ((unsigned char)name[i + length] & 0xC0) == 0x80 && c >= 0xC0)
        ++length;
      memcpy(piece, name.data() + i, length);
      piece[length] = 0;
    }
    const size_t pieceLength = strlen(piece);
    if (out.size() + pieceLength > limit) break;
    out.append(piece, pieceLength);
    i += length;
  }
  return out;
}
