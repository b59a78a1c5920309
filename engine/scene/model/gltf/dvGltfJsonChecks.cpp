// The glTF document's JSON checks (dvGltfJson.h), in order:
//   1. nesting no deeper than kMaxJsonDepth (the library recurses per level);
//   2. the version: glTF 2.x, and a minVersion this reader meets;
//   3. the type of every property the reader relies on, and every index as
//      the unsigned number in the file against the array it names;
//   4. the required extensions: only those this reader applies;
//   5. KHR_lights_punctual's lights and the nodes that carry them.
#include "dvGltfJson.h"

#include <ctype.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

namespace dvGltf {
namespace {

using nlohmann::json;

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
          if (!CheckUInt(member.value(), property.Target, at + "." + Escaped(member.key()), scope, reason)) return false;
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
        if (!CheckUInt(member.value(), property.Target, path + "." + Escaped(member.key()), scope, reason)) return false;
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
        return Fail(reason, prefix + "extensions." + Escaped(member.key()) + " is not an object");
  }
  return true;
}

// Extras are the application's own and extensions other than the texture
// transform and the lights change nothing here: both are taken out before the library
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
          member = member.key() == "KHR_texture_transform" || member.key() == "KHR_lights_punctual"
                       ? std::next(member)
                       : extensions->erase(member);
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
      return Fail(reason, "asset.version \"" + Escaped(version->get<std::string>()) + "\" is not a glTF version");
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
// quantized attributes (any component type is read, normalised or not),
// texture transforms (applied to the base colour's coordinates) and lights.
bool Applies(const std::string& extension) {
  return extension == "KHR_mesh_quantization" || extension == "KHR_texture_transform" ||
         extension == "KHR_lights_punctual";
}

// A number a float holds.
bool IsFloat(const json& value) { return value.is_number() && fabs(value.get<double>()) <= 3.0e38; }

// KHR_lights_punctual: every light of the root's list has a known type, a
// colour of three numbers from 0 to 1, an intensity that is not negative, a
// range above 0 where it has one, and a spot's cone where it is a spot (the
// angles are numbers; the reader clamps them into 0 <= inner <= outer <=
// pi / 2); every node's light names one of them.
bool CheckLights(const json& document, std::string* reason) {
  size_t count = 0;
  const std::string list = "extensions.KHR_lights_punctual.lights";
  const auto extensions = document.find("extensions");
  const json* root = nullptr;
  if (extensions != document.end() && extensions->is_object()) {
    const auto found = extensions->find("KHR_lights_punctual");
    if (found != extensions->end()) root = &*found;
  }
  if (root) {
    const auto lights = root->find("lights");
    if (lights == root->end()) return Fail(reason, list + " is missing");
    if (!lights->is_array()) return Fail(reason, list + " is not an array");
    count = lights->size();
    for (size_t i = 0; i < count; ++i) {
      const json& light = (*lights)[i];
      const std::string at = list + "[" + Num(i) + "]";
      if (!light.is_object()) return Fail(reason, at + " is not an object");
      const auto name = light.find("name");
      if (name != light.end() && !name->is_string()) return Fail(reason, at + ".name is not a string");
      const auto type = light.find("type");
      if (type == light.end()) return Fail(reason, at + ".type is missing");
      const std::string kind = type->is_string() ? type->get<std::string>() : "";
      if (kind != "directional" && kind != "point" && kind != "spot")
        return Fail(reason, at + ".type is not \"directional\", \"point\" or \"spot\"");
      const auto color = light.find("color");
      if (color != light.end()) {
        if (!color->is_array() || color->size() != 3) return Fail(reason, at + ".color does not hold 3 numbers");
        for (size_t c = 0; c < 3; ++c)
          if (!(*color)[c].is_number() || !((*color)[c].get<double>() >= 0 && (*color)[c].get<double>() <= 1))
            return Fail(reason, at + ".color[" + Num(c) + "] is not a number from 0 to 1");
      }
      const auto intensity = light.find("intensity");
      if (intensity != light.end() && (!IsFloat(*intensity) || intensity->get<double>() < 0))
        return Fail(reason, at + ".intensity is not a number of 0 or more");
      const auto range = light.find("range");
      if (range != light.end() && (!IsFloat(*range) || !(range->get<double>() > 0)))
        return Fail(reason, at + ".range " + range->dump() +
                                " is not above 0 (a light reaches a positive distance, or any without a range)");
      const auto spot = light.find("spot");
      if (kind == "spot" && spot == light.end()) return Fail(reason, at + ".spot is missing for a spot light");
      if (spot != light.end()) {
        if (!spot->is_object()) return Fail(reason, at + ".spot is not an object");
        for (const char* angle : {"innerConeAngle", "outerConeAngle"}) {
          const auto value = spot->find(angle);
          if (value != spot->end() && !IsFloat(*value))
            return Fail(reason, at + ".spot." + angle + " is not a number");
        }
      }
    }
  }
  const auto nodes = document.find("nodes");
  if (nodes == document.end()) return true;
  for (size_t n = 0; n < nodes->size(); ++n) {
    const auto ext = (*nodes)[n].find("extensions");
    if (ext == (*nodes)[n].end()) continue;
    const auto light = ext->find("KHR_lights_punctual");
    if (light == ext->end()) continue;
    const std::string at = "nodes[" + Num(n) + "].extensions.KHR_lights_punctual.light";
    const auto index = light->find("light");
    if (index == light->end()) return Fail(reason, at + " is missing");
    if (!IsUInt(*index)) return Fail(reason, at + " is not an index");
    if (index->get<uint64_t>() >= count)
      return Fail(reason, at + " is " + Num(index->get<uint64_t>()) +
                              (count ? ", not one of the file's " + Num(count) + " lights" : ", but the file has no lights"));
  }
  return true;
}

}  // namespace

// Where and why the JSON does not parse, from the parser's own account: no
// value is built, only the first error kept.
struct JsonErrorOf {
  using json_t = json;
  size_t Position = 0;
  std::string Token;
  int Id = 0;
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(json::number_integer_t) { return true; }
  bool number_unsigned(json::number_unsigned_t) { return true; }
  bool number_float(json::number_float_t, const json::string_t&) { return true; }
  bool string(json::string_t&) { return true; }
  bool binary(json::binary_t&) { return true; }
  bool start_object(size_t) { return true; }
  bool key(json::string_t&) { return true; }
  bool end_object() { return true; }
  bool start_array(size_t) { return true; }
  bool end_array() { return true; }
  bool parse_error(size_t position, const std::string& token, const nlohmann::detail::exception& error) {
    Position = position;
    Token = token.substr(0, 40);
    Id = error.id;
    return false;
  }
};

static std::string WhyJsonIsNotValid(const char* text, size_t length) {
  JsonErrorOf error;
  json::sax_parse(text, text + length, &error);
  std::string printable;
  for (char c : error.Token) printable += (unsigned char)c < 0x20 ? '?' : c;
  if (error.Id == 406)  // the parser's number overflow
    return "its JSON has the number " + printable + ", beyond the range of a double (at byte " +
           Num(error.Position) + ")";
  return "the JSON is not valid (at byte " + Num(error.Position) + (printable.empty() ? "" : ", near \"" + printable + "\"") +
         ")";
}

// glTF's integers may be written as JSON numbers with a zero fraction (3.0):
// such numbers become integers, so that every check and the library read
// them as the counts and indices they are. (-0.0 stays a float.)
static void IntegersFromWholeFloats(json* value) {
  if (value->is_number_float()) {
    const double number = value->get<double>();
    if (number == floor(number) && fabs(number) <= 9007199254740992.0 && !(number == 0 && signbit(number))) {
      if (number >= 0)
        *value = uint64_t(number);
      else
        *value = int64_t(number);
    }
    return;
  }
  if (value->is_object() || value->is_array())
    for (json& item : *value) IntegersFromWholeFloats(&item);
}

bool CheckJson(const char* text, size_t length, json* parsed, std::string* reason) {
  json& document = *parsed;
  // The parser would skip a byte-order mark and stop at a NUL: glTF's JSON
  // has neither (a binary file pads its JSON chunk with spaces).
  if (length >= 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0)
    return Fail(reason, "its JSON starts with a UTF-8 byte-order mark, which glTF does not allow");
  if (const void* nul = memchr(text, 0, length))
    return Fail(reason, "its JSON holds a NUL byte at byte " + Num(size_t(static_cast<const char*>(nul) - text)) +
                            " (a binary file's JSON chunk is padded with spaces)");
  document = json::parse(text, text + length, nullptr, false);
  if (document.is_discarded()) return Fail(reason, WhyJsonIsNotValid(text, length));
  if (!document.is_object()) return Fail(reason, "the JSON is not an object");
  DropUnreadValues(&document);
  if (!CheckDepth(document, reason)) return false;
  IntegersFromWholeFloats(&document);  // nested no deeper than the check allows
  if (!CheckVersion(document, reason)) return false;
  if (!CheckObject(document, kRoot, "", Scope{&document, &document}, reason) || !CheckNodes(document, reason) ||
      !CheckLights(document, reason))
    return false;
  const auto required = document.find("extensionsRequired");
  if (required != document.end())
    for (const json& extension : *required) {
      const std::string name = extension.get<std::string>();
      if (!Applies(name)) return Fail(reason, "it requires the extension " + Escaped(name) + ", which this reader does not apply");
    }
  return true;
}

}  // namespace dvGltf
