// The glTF document: the binary container (.glb) split by its header, the
// JSON checked before the parsing library sees it, and the library reading
// the document and its buffers through a file callback that only reaches the
// model's own folder. The JSON checks, in order:
//   1. nesting no deeper than kMaxJsonDepth (the library recurses per level);
//   2. the version: glTF 2.x, and a minVersion this reader meets;
//   3. the type of every property the reader relies on, and every index as
//      the unsigned number in the file against the array it names;
//   4. the required extensions: only those this reader applies.
#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>  // the library's writer needs it even without file access
#include <map>

#define TINYGLTF_IMPLEMENTATION
#include "dvGltfParts.h"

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

// ---- the JSON checks -------------------------------------------------------------
//
// Before the library sees the document, every property the reader relies on
// is checked here for its type, and every index against the array it names,
// as the unsigned number the file gives (the library keeps indices in int, so
// 4294967295 would become -1, "none", and 4294967296 would become 0).

enum Kind { kUInt, kNumber, kString, kBool, kObject, kUIntArray, kNumberArray, kStringArray,
            kObjectArray, kUIntObject, kUIntObjectArray };

struct Schema;
struct Property {
  const char* Name;
  Kind Type;
  const Schema* Inner;  // kObject, kObjectArray
  uint32_t Length;      // kNumberArray: required length, 0 for any
  bool Required;
  const char* Target;   // an index: the top-level array it counts in ("@x": the enclosing object's x)
};
struct Schema {
  const Property* Properties;
  size_t Count;
};
#define DV_SCHEMA(name, ...)                                   \
  const Property name##Properties[] = {__VA_ARGS__};           \
  const Schema name = {name##Properties, sizeof(name##Properties) / sizeof(Property)};

// Optional and required values, indices into an array, and objects.
#define DV_OPT(name, kind) {name, kind, nullptr, 0, false, nullptr}
#define DV_REQ(name, kind) {name, kind, nullptr, 0, true, nullptr}
#define DV_INDEX(name, kind, target, required) {name, kind, nullptr, 0, required, target}
#define DV_NUMBERS(name, length) {name, kNumberArray, nullptr, length, false, nullptr}
#define DV_OBJECT(name, kind, inner, required) {name, kind, &inner, 0, required, nullptr}

DV_SCHEMA(kAsset, DV_REQ("version", kString), DV_OPT("minVersion", kString), DV_OPT("generator", kString),
          DV_OPT("copyright", kString))
DV_SCHEMA(kScene, DV_INDEX("nodes", kUIntArray, "nodes", false))
DV_SCHEMA(kNode, DV_INDEX("camera", kUInt, "cameras", false), DV_INDEX("children", kUIntArray, "nodes", false),
          DV_INDEX("skin", kUInt, "skins", false), DV_NUMBERS("matrix", 16), DV_INDEX("mesh", kUInt, "meshes", false),
          DV_NUMBERS("rotation", 4), DV_NUMBERS("scale", 3), DV_NUMBERS("translation", 3), DV_NUMBERS("weights", 0))
DV_SCHEMA(kPrimitive, DV_INDEX("attributes", kUIntObject, "accessors", true),
          DV_INDEX("indices", kUInt, "accessors", false), DV_INDEX("material", kUInt, "materials", false),
          DV_OPT("mode", kUInt), DV_INDEX("targets", kUIntObjectArray, "accessors", false))
DV_SCHEMA(kMesh, DV_OBJECT("primitives", kObjectArray, kPrimitive, true), DV_NUMBERS("weights", 0))
DV_SCHEMA(kSparsePart, DV_INDEX("bufferView", kUInt, "bufferViews", true), DV_OPT("byteOffset", kUInt),
          DV_OPT("componentType", kUInt))
DV_SCHEMA(kSparse, DV_REQ("count", kUInt), DV_OBJECT("indices", kObject, kSparsePart, true),
          DV_OBJECT("values", kObject, kSparsePart, true))
DV_SCHEMA(kAccessor, DV_INDEX("bufferView", kUInt, "bufferViews", false), DV_OPT("byteOffset", kUInt),
          DV_REQ("componentType", kUInt), DV_OPT("normalized", kBool), DV_REQ("count", kUInt),
          DV_REQ("type", kString), DV_NUMBERS("max", 0), DV_NUMBERS("min", 0),
          DV_OBJECT("sparse", kObject, kSparse, false))
DV_SCHEMA(kBufferView, DV_INDEX("buffer", kUInt, "buffers", true), DV_OPT("byteOffset", kUInt),
          DV_REQ("byteLength", kUInt), DV_OPT("byteStride", kUInt), DV_OPT("target", kUInt))
DV_SCHEMA(kBuffer, DV_OPT("uri", kString), DV_REQ("byteLength", kUInt))
DV_SCHEMA(kTextureTransform, DV_NUMBERS("offset", 2), DV_OPT("rotation", kNumber), DV_NUMBERS("scale", 2),
          DV_OPT("texCoord", kUInt))
DV_SCHEMA(kTextureInfoExtensions, DV_OBJECT("KHR_texture_transform", kObject, kTextureTransform, false))
DV_SCHEMA(kTextureInfo, DV_INDEX("index", kUInt, "textures", true), DV_OPT("texCoord", kUInt),
          DV_OPT("scale", kNumber), DV_OPT("strength", kNumber),
          DV_OBJECT("extensions", kObject, kTextureInfoExtensions, false))
DV_SCHEMA(kPbr, DV_NUMBERS("baseColorFactor", 4), DV_OBJECT("baseColorTexture", kObject, kTextureInfo, false),
          DV_OPT("metallicFactor", kNumber), DV_OPT("roughnessFactor", kNumber),
          DV_OBJECT("metallicRoughnessTexture", kObject, kTextureInfo, false))
DV_SCHEMA(kMaterial, DV_OBJECT("pbrMetallicRoughness", kObject, kPbr, false),
          DV_OBJECT("normalTexture", kObject, kTextureInfo, false),
          DV_OBJECT("occlusionTexture", kObject, kTextureInfo, false),
          DV_OBJECT("emissiveTexture", kObject, kTextureInfo, false), DV_NUMBERS("emissiveFactor", 3),
          DV_OPT("alphaMode", kString), DV_OPT("alphaCutoff", kNumber), DV_OPT("doubleSided", kBool))
DV_SCHEMA(kTexture, DV_INDEX("sampler", kUInt, "samplers", false), DV_INDEX("source", kUInt, "images", false))
DV_SCHEMA(kImage, DV_OPT("uri", kString), DV_OPT("mimeType", kString),
          DV_INDEX("bufferView", kUInt, "bufferViews", false))
DV_SCHEMA(kSampler, DV_OPT("magFilter", kUInt), DV_OPT("minFilter", kUInt), DV_OPT("wrapS", kUInt),
          DV_OPT("wrapT", kUInt))
DV_SCHEMA(kSkin, DV_INDEX("inverseBindMatrices", kUInt, "accessors", false),
          DV_INDEX("skeleton", kUInt, "nodes", false), DV_INDEX("joints", kUIntArray, "nodes", true))
DV_SCHEMA(kPerspective, DV_OPT("aspectRatio", kNumber), DV_REQ("yfov", kNumber), DV_OPT("zfar", kNumber),
          DV_REQ("znear", kNumber))
DV_SCHEMA(kOrthographic, DV_REQ("xmag", kNumber), DV_REQ("ymag", kNumber), DV_REQ("zfar", kNumber),
          DV_REQ("znear", kNumber))
DV_SCHEMA(kCamera, DV_REQ("type", kString), DV_OBJECT("perspective", kObject, kPerspective, false),
          DV_OBJECT("orthographic", kObject, kOrthographic, false))
DV_SCHEMA(kChannelTarget, DV_INDEX("node", kUInt, "nodes", false), DV_REQ("path", kString))
DV_SCHEMA(kChannel, DV_INDEX("sampler", kUInt, "@samplers", true),
          DV_OBJECT("target", kObject, kChannelTarget, true))
DV_SCHEMA(kAnimationSampler, DV_INDEX("input", kUInt, "accessors", true),
          DV_INDEX("output", kUInt, "accessors", true), DV_OPT("interpolation", kString))
DV_SCHEMA(kAnimation, DV_OBJECT("channels", kObjectArray, kChannel, true),
          DV_OBJECT("samplers", kObjectArray, kAnimationSampler, true))
DV_SCHEMA(kRoot, DV_OBJECT("asset", kObject, kAsset, true), DV_INDEX("scene", kUInt, "scenes", false),
          DV_OBJECT("scenes", kObjectArray, kScene, false), DV_OBJECT("nodes", kObjectArray, kNode, false),
          DV_OBJECT("meshes", kObjectArray, kMesh, false), DV_OBJECT("accessors", kObjectArray, kAccessor, false),
          DV_OBJECT("bufferViews", kObjectArray, kBufferView, false),
          DV_OBJECT("buffers", kObjectArray, kBuffer, false),
          DV_OBJECT("materials", kObjectArray, kMaterial, false),
          DV_OBJECT("textures", kObjectArray, kTexture, false), DV_OBJECT("images", kObjectArray, kImage, false),
          DV_OBJECT("samplers", kObjectArray, kSampler, false), DV_OBJECT("skins", kObjectArray, kSkin, false),
          DV_OBJECT("cameras", kObjectArray, kCamera, false),
          DV_OBJECT("animations", kObjectArray, kAnimation, false), DV_OPT("extensionsUsed", kStringArray),
          DV_OPT("extensionsRequired", kStringArray))
#undef DV_SCHEMA
#undef DV_OPT
#undef DV_REQ
#undef DV_INDEX
#undef DV_NUMBERS
#undef DV_OBJECT

// Where a value is checked: the document (for top-level arrays) and the
// object whose property holds it (for "@" targets).
struct Scope {
  const json* Root;
  const json* Owner;
};

bool CheckObject(const json& object, const Schema& schema, const std::string& path, const Scope& scope,
                 std::string* reason);

// An unsigned number the library's int fields hold: no glTF count, offset,
// index or enumeration of a real file comes near 2^31.
bool IsUInt(const json& value) {
  return value.is_number_unsigned() && value.get<uint64_t>() <= uint64_t(INT32_MAX);
}

size_t TargetCount(const char* target, const Scope& scope) {
  const json* holder = target[0] == '@' ? scope.Owner : scope.Root;
  const char* name = target[0] == '@' ? target + 1 : target;
  if (!holder || !holder->is_object()) return 0;
  const auto found = holder->find(name);
  return found != holder->end() && found->is_array() ? found->size() : 0;
}

// "@" targets are the animation's own samplers, the only local array.
std::string TargetName(const char* target) {
  return target[0] == '@' ? std::string(target + 1) + " of its animation" : std::string(target);
}

// An unsigned number and, for an index, one that lies in its array.
bool CheckUInt(const json& value, const char* target, const std::string& path, const Scope& scope,
               std::string* reason) {
  if (!IsUInt(value)) {
    if (value.is_number_unsigned()) return Fail(reason, path + " is " + Num(value.get<uint64_t>()) + ", out of range");
    return Fail(reason, path + (target ? " is not an index" : " is not an index or count"));
  }
  if (!target) return true;
  const uint64_t index = value.get<uint64_t>();
  const size_t count = TargetCount(target, scope);
  if (index >= count)
    return Fail(reason, path + " is " + Num(index) + (count == 0 ? ", but the file has no " + TargetName(target)
                                                                  : ", not one of the file's " + Num(count) + " " +
                                                                        TargetName(target)));
  return true;
}

bool CheckArray(const json& value, Kind element, const Property& property, const std::string& path,
                const Scope& scope, std::string* reason) {
  size_t i = 0;
  for (const json& item : value) {
    const std::string at = path + "[" + Num(i++) + "]";
    bool ok = true;
    switch (element) {
      case kUInt:
        if (!CheckUInt(item, property.Target, at, scope, reason)) return false;
        break;
      case kNumber: ok = item.is_number(); break;
      case kString: ok = item.is_string(); break;
      case kObject:
        if (!item.is_object()) return Fail(reason, at + " is not an object");
        if (!CheckObject(item, *property.Inner, at, Scope{scope.Root, scope.Owner}, reason)) return false;
        break;
      case kUIntObject:
        if (!item.is_object()) return Fail(reason, at + " is not an object");
        for (const auto& member : item.items())
          if (!CheckUInt(member.value(), property.Target, at + "." + member.key(), scope, reason)) return false;
        break;
      default: break;
    }
    if (!ok) return Fail(reason, at + (element == kNumber ? " is not a number" : " is not a string"));
  }
  return true;
}

bool CheckProperty(const json& value, const Property& property, const std::string& path, const Scope& scope,
                   std::string* reason) {
  switch (property.Type) {
    case kUInt: return CheckUInt(value, property.Target, path, scope, reason);
    case kNumber: return value.is_number() || Fail(reason, path + " is not a number");
    case kString: return value.is_string() || Fail(reason, path + " is not a string");
    case kBool: return value.is_boolean() || Fail(reason, path + " is not true or false");
    case kObject:
      if (!value.is_object()) return Fail(reason, path + " is not an object");
      return CheckObject(value, *property.Inner, path, scope, reason);
    case kUIntObject:
      if (!value.is_object()) return Fail(reason, path + " is not an object");
      for (const auto& member : value.items())
        if (!CheckUInt(member.value(), property.Target, path + "." + member.key(), scope, reason)) return false;
      return true;
    default: break;
  }
  if (!value.is_array()) return Fail(reason, path + " is not an array");
  switch (property.Type) {
    case kUIntArray: return CheckArray(value, kUInt, property, path, scope, reason);
    case kNumberArray:
      if (property.Length && value.size() != property.Length)
        return Fail(reason, path + " does not hold " + Num(property.Length) + " numbers");
      return CheckArray(value, kNumber, property, path, scope, reason);
    case kStringArray: return CheckArray(value, kString, property, path, scope, reason);
    case kObjectArray: return CheckArray(value, kObject, property, path, scope, reason);
    case kUIntObjectArray: return CheckArray(value, kUIntObject, property, path, scope, reason);
    default: return true;
  }
}

// Besides the schema's own properties every object may carry a name, extras
// of any kind, and extensions, each of which is an object. An object's
// properties see it as the owner of "@" targets.
bool CheckObject(const json& object, const Schema& schema, const std::string& path, const Scope& scope,
                 std::string* reason) {
  const std::string prefix = path.empty() ? "" : path + ".";
  const Scope inner{scope.Root, &object};
  for (size_t p = 0; p < schema.Count; ++p) {
    const Property& property = schema.Properties[p];
    const auto found = object.find(property.Name);
    if (found == object.end()) {
      if (property.Required) return Fail(reason, prefix + property.Name + " is missing");
      continue;
    }
    if (!CheckProperty(*found, property, prefix + property.Name, property.Target ? scope : inner, reason))
      return false;
  }
  const auto name = object.find("name");
  if (name != object.end() && !name->is_string()) return Fail(reason, prefix + "name is not a string");
  const auto extensions = object.find("extensions");
  if (extensions != object.end()) {
    if (!extensions->is_object()) return Fail(reason, prefix + "extensions is not an object");
    for (const auto& member : extensions->items())
      if (!member.value().is_object())
        return Fail(reason, prefix + "extensions." + member.key() + " is not an object");
  }
  return true;
}

// Extras are the application's own and extensions other than the texture
// transform change nothing here: both are taken out before the library
// sees the document, so that a value nested thousands deep in them (valid
// glTF) is ignored rather than recursed into. Walked without recursion.
void DropUnreadValues(json* document) {
  std::vector<json*> stack{document};
  while (!stack.empty()) {
    json* value = stack.back();
    stack.pop_back();
    if (value->is_object()) {
      value->erase("extras");
      const auto extensions = value->find("extensions");
      if (extensions != value->end() && extensions->is_object()) {
        for (auto member = extensions->begin(); member != extensions->end();)
          member = member.key() == "KHR_texture_transform" ? std::next(member) : extensions->erase(member);
      }
    }
    if (value->is_structured())
      for (json& child : *value) stack.push_back(&child);
  }
}

// How deep the document nests, walked without recursion: a file of a few
// kilobytes can nest arrays thousands deep, and the library's conversion of
// values recurses once per level.
bool CheckDepth(const json& document, std::string* reason) {
  struct Level {
    const json* Value;
    int Depth;
  };
  std::vector<Level> stack{{&document, 1}};
  while (!stack.empty()) {
    const Level level = stack.back();
    stack.pop_back();
    if (level.Depth > kMaxJsonDepth)
      return Fail(reason, "its JSON nests values deeper than " + Num(kMaxJsonDepth) + " levels");
    if (level.Value->is_structured())
      for (const json& child : *level.Value) stack.push_back({&child, level.Depth + 1});
  }
  return true;
}

// A node is placed by a matrix or by translation, rotation and scale, never
// both (the library would silently keep the matrix).
bool CheckNodes(const json& document, std::string* reason) {
  const auto nodes = document.find("nodes");
  if (nodes == document.end()) return true;
  for (size_t n = 0; n < nodes->size(); ++n) {
    const json& node = (*nodes)[n];
    if (node.contains("matrix") && (node.contains("translation") || node.contains("rotation") || node.contains("scale")))
      return Fail(reason, "nodes[" + Num(n) + "] has both a matrix and a translation, rotation or scale");
  }
  return true;
}

// "MAJOR.MINOR" as glTF writes versions; false for anything else.
bool ParseVersion(const json& value, unsigned* major, unsigned* minor) {
  if (!value.is_string()) return false;
  const std::string& text = value.get_ref<const std::string&>();
  const size_t dot = text.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == text.size() || dot > 4 || text.size() - dot > 5) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (i != dot && !isdigit((unsigned char)text[i])) return false;
  *major = unsigned(atoi(text.substr(0, dot).c_str()));
  *minor = unsigned(atoi(text.substr(dot + 1).c_str()));
  return true;
}

// glTF 2.x only. A file says the oldest reader it works with in minVersion:
// above 2.0, this reader is too old for it. Checked before the types, so
// that a glTF 1.0 file is refused for its version, not for a property that
// 1.0 wrote differently.
bool CheckVersion(const json& document, std::string* reason) {
  const auto asset = document.find("asset");
  if (asset == document.end() || !asset->is_object()) return true;  // the type check says why
  const auto version = asset->find("version");
  if (version == asset->end()) return true;
  if (version->is_number())  // glTF 1.0 files were written so too
    return Fail(reason, "glTF " + version->dump() + " is not supported (only glTF 2.x is)");
  unsigned major = 0, minor = 0;
  if (!ParseVersion(*version, &major, &minor)) {
    if (version->is_string())
      return Fail(reason, "asset.version \"" + version->get<std::string>() + "\" is not a glTF version");
    return true;
  }
  if (major != 2)
    return Fail(reason, "glTF " + version->get<std::string>() + " is not supported (only glTF 2.x is)");
  const auto least = asset->find("minVersion");
  if (least == asset->end()) return true;
  unsigned leastMajor = 0, leastMinor = 0;
  if (!ParseVersion(*least, &leastMajor, &leastMinor))
    return Fail(reason, "asset.minVersion is not a glTF version");
  if (leastMajor != major || leastMinor > minor)
    return Fail(reason, "asset.minVersion " + least->get<std::string>() + " is above its version " +
                            version->get<std::string>());
  if (leastMinor > 0)
    return Fail(reason, "it needs a glTF " + least->get<std::string>() + " reader, and this one reads 2.0");
  return true;
}

// The extensions a file may require, because this reader applies them:
// quantized attributes (any component type is read, normalised or not) and
// texture transforms (applied to the base colour's coordinates).
bool Applies(const std::string& extension) {
  return extension == "KHR_mesh_quantization" || extension == "KHR_texture_transform";
}

bool CheckJson(const char* text, size_t length, json* parsed, std::string* reason) {
  json& document = *parsed;
  document = json::parse(text, text + length, nullptr, false);
  if (document.is_discarded()) return Fail(reason, "the JSON is not valid");
  if (!document.is_object()) return Fail(reason, "the JSON is not an object");
  DropUnreadValues(&document);
  if (!CheckDepth(document, reason) || !CheckVersion(document, reason)) return false;
  if (!CheckObject(document, kRoot, "", Scope{&document, &document}, reason) || !CheckNodes(document, reason))
    return false;
  const auto required = document.find("extensionsRequired");
  if (required != document.end())
    for (const json& extension : *required) {
      const std::string name = extension.get<std::string>();
      if (!Applies(name)) return Fail(reason, "it requires the extension " + name + ", which this reader does not apply");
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
  // What the library marks while loading: the buffer views that indices and
  // attributes read, and an indices accessor without a view refused.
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
