// glTF 2.0 reader. The JSON goes through a well-kept parser in three steps:
//   1. the binary container (.glb) is split by its header, checked here;
//   2. the JSON is parsed once for a type check of every property the reader
//      relies on (a string where a number belongs, a negative index) and for
//      the required extensions, which the library would not refuse itself;
//   3. the library reads the document and its buffers, through a file
//      callback that only reaches the model's own folder.
// Then every index, count, offset and stride is checked against what it
// points into (in 64 bits) while the drawn meshes are gathered. The library
// parses; it does not validate: all of that is this file's job.
//
// Coordinates: glTF is right-handed with counter-clockwise front faces. The
// engine's cameras mirror clip-space X, so its world is right-handed too and
// positions are taken as they are; only the winding is turned (unless the
// node's own transform already mirrors it), since the device culls faces
// that run counter-clockwise on the screen.
#include "dvGltfReader.h"

#include <float.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <fstream>  // the library's writer needs it even without file access
#include <map>

#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NOEXCEPTION
#define JSON_NOEXCEPTION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#define TINYGLTF_NO_FS
#include <tiny_gltf.h>

namespace {

using nlohmann::json;

// What one model may draw at most: far above any real asset, low enough that
// a small file cannot make the loader allocate gigabytes by instancing one
// mesh over and over.
const uint64_t kMaxModelVertices = 16u << 20;
// Both limits are tested against running totals kept in 64 bits, and a mesh drawn by two nodes
// counts twice. Since they stay far below 2^32, the 32-bit vertex and index sums in AddInstance
// cannot wrap.
const uint64_t kMaxModelIndices = 64u << 20;

// The constant false lets a check end with "return Fail(...)" or be written as "condition ||
// Fail(...)". The text replaces whatever reason was there before.
bool Fail(std::string* reason, const std::string& text) {
  *reason = text;
  return false;
}

// Takes unsigned values only: an index that may be negative is printed with std::to_string
// instead, because -1 would come out here as 18446744073709551615.
std::string Num(uint64_t value) { return std::to_string(value); }

// ---- the binary container --------------------------------------------------

// A buffer's bytes: the library's copy, or, for the buffer a binary file
// carries, its chunk where it lies (the library never copies that one).
struct BufferSpan {
  // Not owned: it points into the caller's file bytes or into the library's model, so both must
  // live as long as the reader.
  const uint8_t* Data;
  size_t Size;
};

// Puts the little-endian bytes together one by one, so that neither the alignment of p nor the
// byte order of the machine matters. The caller has checked that four bytes are there.
uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Decides by the first four bytes alone, not by the file's name. Anything shorter or different is
// taken as JSON text.
bool IsBinary(const uint8_t* bytes, size_t size) {
  return size >= 4 && memcmp(bytes, "glTF", 4) == 0;
}

// The JSON chunk of a .glb, after checking the header's lengths against the
// bytes there are.
bool GlbJson(const uint8_t* bytes, size_t size, const char** text, size_t* length,
             std::string* reason) {
  // A 12-byte file header and the 8-byte header of the first chunk: with these 20 bytes present,
  // the four reads below stay inside the file.
  if (size < 20) return Fail(reason, "the binary file is cut short (" + Num(size) + " bytes)");
  if (size > UINT32_MAX) return Fail(reason, "the binary file is larger than 4 GB");
  const uint32_t version = ReadU32(bytes + 4), total = ReadU32(bytes + 8);
  const uint32_t jsonLength = ReadU32(bytes + 12), jsonType = ReadU32(bytes + 16);
  if (version != 2) return Fail(reason, "binary glTF version " + Num(version) + " is not 2");
  // A file longer than its stated total passes; the chunks are then measured against the total, so
  // bytes after it are never looked at.
  if (total > size)
    return Fail(reason, "the binary file is cut short (" + Num(size) + " of " + Num(total) +
                            " bytes)");
  // The literal 20ull makes the sum 64 bits wide. In 32 bits a JSON length of 0xFFFFFFFF would
  // wrap to 19 and pass for a chunk that fits.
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
  // Relies on GlbJson having passed: the header is there, and start is at most total.
  const uint64_t total = ReadU32(bytes + 8);
  const uint64_t start = 20ull + ReadU32(bytes + 12);
  if (start == total) return true;
  // A chunk needs its 8-byte header and at least 4 bytes of payload. With a total of 100 and a
  // JSON chunk of 72 bytes, start is 92 and 104 is past the end, so the file is refused before the
  // header is read.
  if (start + 12 > total) return Fail(reason, "the binary file's BIN chunk is cut short");
  const uint64_t length = ReadU32(bytes + start), type = ReadU32(bytes + start + 4);
  // Chunks that follow this one are neither read nor refused, since the payload has to end at or
  // before the total, not exactly there.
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
  // Must run after CheckJson, which has proved the types, and before the library sees the
  // document, because it changes the document in place.
  const auto buffers = document->find("buffers");
  if (buffers == document->end() || !buffers->is_array()) return true;
  for (size_t i = 0; i < buffers->size(); ++i) {
    json& buffer = (*buffers)[i];
    if (!buffer.is_object()) continue;
    const auto uri = buffer.find("uri");
    // A buffer with a non-empty uri is left to the library, whether it names a file or carries its
    // data. An empty uri counts as none.
    if (uri != buffer.end() && !(uri->is_string() && uri->get_ref<const std::string&>().empty())) continue;
    const auto byteLength = buffer.find("byteLength");
    if (byteLength == buffer.end() || !byteLength->is_number_unsigned()) continue;  // the library says why
    const uint64_t length = byteLength->get<uint64_t>();
    if (!bin) return Fail(reason, "buffer " + Num(i) + " lies in a BIN chunk, which the file does not have");
    // The chunk may be longer than the buffer, as it is padded to a multiple of four. The span
    // gets the length the buffer declares, so a view reaching into the padding is refused later.
    if (length > binSize)
      return Fail(reason, "buffer " + Num(i) + " is longer than the BIN chunk (" + Num(length) + " of " +
                              Num(binSize) + " bytes)");
    // Sized when the first such buffer turns up. Entries left with null Data tell dvReadGltf to
    // use the library's copy for that buffer, so the indices must stay those of the document's
    // buffers.
    inChunk->resize(buffers->size(), BufferSpan{nullptr, 0});
    (*inChunk)[i] = BufferSpan{bin, size_t(length)};
    *byteLength = 1;
  }
  return true;
}

// A binary file the library reads: the JSON given, and a BIN chunk of four
// bytes for the buffers whose length TakeChunkBuffers made one byte.
std::string MakeGlb(const std::string& text) {
  // Chunk lengths must be multiples of four, and trailing spaces mean nothing in JSON: 13 bytes of
  // text become 16.
  std::string jsonChunk = text;
  while (jsonChunk.size() % 4 != 0) jsonChunk += ' ';
  // Writes the lowest byte first, the counterpart of ReadU32.
  auto u32 = [](uint32_t value) {
    std::string out(4, '\0');
    for (int b = 0; b < 4; ++b) out[size_t(b)] = char((value >> (8 * b)) & 0xFF);
    return out;
  };
  // File header, JSON chunk header, JSON, BIN chunk header and four bytes of payload: 16 bytes of
  // JSON make a total of 48.
  const uint32_t total = uint32_t(12 + 8 + jsonChunk.size() + 8 + 4);
  // The length is given with "BIN\0" because the zero byte belongs to the chunk type; built from
  // the plain literal, the string would stop at three characters and shift what follows.
  return "glTF" + u32(2) + u32(total) + u32(uint32_t(jsonChunk.size())) + "JSON" + jsonChunk + u32(4) +
         std::string("BIN\0", 4) + std::string(4, '\0');
}

// ---- type check of the JSON --------------------------------------------------

enum Kind { kUInt, kNumber, kString, kBool, kObject, kUIntArray, kNumberArray, kStringArray,
            kObjectArray, kUIntObject, kUIntObjectArray };

// Declared ahead because the two types point at each other: a property may hold an object with a
// schema of its own. The tables below never lead back to themselves, so the depth of the check is
// set by them and not by the file.
struct Schema;
struct Property {
  const char* Name;
  Kind Type;
  const Schema* Inner;  // kObject, kObjectArray
  uint32_t Length;      // kNumberArray: required length, 0 for any
  // A missing required property fails the file; a missing optional one is passed over, and the
  // code that uses it later has to cope with its absence.
  bool Required;
};
struct Schema {
  const Property* Properties;
  size_t Count;
};
// Makes the array of properties and the schema that counts it. A schema has to be defined before
// the one that points at it, which is why the root comes last.
#define DV_SCHEMA(name, ...)                                   \
  const Property name##Properties[] = {__VA_ARGS__};           \
  const Schema name = {name##Properties, sizeof(name##Properties) / sizeof(Property)};

// Each row gives name, kind, inner schema, required length and whether it must be there. The check
// walks these rows and not the file's members, so a property without a row passes unseen: one that
// the reader starts to rely on needs a row here.
DV_SCHEMA(kAsset, {"version", kString, nullptr, 0, true}, {"minVersion", kString, nullptr, 0, false},
          {"generator", kString, nullptr, 0, false}, {"copyright", kString, nullptr, 0, false})
DV_SCHEMA(kScene, {"nodes", kUIntArray, nullptr, 0, false})
DV_SCHEMA(kNode, {"camera", kUInt, nullptr, 0, false}, {"children", kUIntArray, nullptr, 0, false},
          {"skin", kUInt, nullptr, 0, false}, {"matrix", kNumberArray, nullptr, 16, false},
          {"mesh", kUInt, nullptr, 0, false}, {"rotation", kNumberArray, nullptr, 4, false},
          {"scale", kNumberArray, nullptr, 3, false}, {"translation", kNumberArray, nullptr, 3, false},
          {"weights", kNumberArray, nullptr, 0, false})
DV_SCHEMA(kPrimitive, {"attributes", kUIntObject, nullptr, 0, true},
          {"indices", kUInt, nullptr, 0, false}, {"material", kUInt, nullptr, 0, false},
          {"mode", kUInt, nullptr, 0, false}, {"targets", kUIntObjectArray, nullptr, 0, false})
DV_SCHEMA(kMesh, {"primitives", kObjectArray, &kPrimitive, 0, true},
          {"weights", kNumberArray, nullptr, 0, false})
DV_SCHEMA(kSparsePart, {"bufferView", kUInt, nullptr, 0, true}, {"byteOffset", kUInt, nullptr, 0, false},
          {"componentType", kUInt, nullptr, 0, false})
DV_SCHEMA(kSparse, {"count", kUInt, nullptr, 0, true}, {"indices", kObject, &kSparsePart, 0, true},
          {"values", kObject, &kSparsePart, 0, true})
DV_SCHEMA(kAccessor, {"bufferView", kUInt, nullptr, 0, false}, {"byteOffset", kUInt, nullptr, 0, false},
          {"componentType", kUInt, nullptr, 0, true}, {"normalized", kBool, nullptr, 0, false},
          {"count", kUInt, nullptr, 0, true}, {"type", kString, nullptr, 0, true},
          {"max", kNumberArray, nullptr, 0, false}, {"min", kNumberArray, nullptr, 0, false},
          {"sparse", kObject, &kSparse, 0, false})
DV_SCHEMA(kBufferView, {"buffer", kUInt, nullptr, 0, true}, {"byteOffset", kUInt, nullptr, 0, false},
          {"byteLength", kUInt, nullptr, 0, true}, {"byteStride", kUInt, nullptr, 0, false},
          {"target", kUInt, nullptr, 0, false})
DV_SCHEMA(kBuffer, {"uri", kString, nullptr, 0, false}, {"byteLength", kUInt, nullptr, 0, true})
DV_SCHEMA(kTextureInfo, {"index", kUInt, nullptr, 0, true}, {"texCoord", kUInt, nullptr, 0, false},
          {"scale", kNumber, nullptr, 0, false}, {"strength", kNumber, nullptr, 0, false})
DV_SCHEMA(kPbr, {"baseColorFactor", kNumberArray, nullptr, 4, false},
          {"baseColorTexture", kObject, &kTextureInfo, 0, false},
          {"metallicFactor", kNumber, nullptr, 0, false}, {"roughnessFactor", kNumber, nullptr, 0, false},
          {"metallicRoughnessTexture", kObject, &kTextureInfo, 0, false})
DV_SCHEMA(kMaterial, {"pbrMetallicRoughness", kObject, &kPbr, 0, false},
          {"normalTexture", kObject, &kTextureInfo, 0, false},
          {"occlusionTexture", kObject, &kTextureInfo, 0, false},
          {"emissiveTexture", kObject, &kTextureInfo, 0, false},
          {"emissiveFactor", kNumberArray, nullptr, 3, false}, {"alphaMode", kString, nullptr, 0, false},
          {"alphaCutoff", kNumber, nullptr, 0, false}, {"doubleSided", kBool, nullptr, 0, false})
DV_SCHEMA(kTexture, {"sampler", kUInt, nullptr, 0, false}, {"source", kUInt, nullptr, 0, false})
DV_SCHEMA(kImage, {"uri", kString, nullptr, 0, false}, {"mimeType", kString, nullptr, 0, false},
          {"bufferView", kUInt, nullptr, 0, false})
DV_SCHEMA(kSkin, {"inverseBindMatrices", kUInt, nullptr, 0, false}, {"skeleton", kUInt, nullptr, 0, false},
          {"joints", kUIntArray, nullptr, 0, true})
DV_SCHEMA(kFree, {"name", kString, nullptr, 0, false})
DV_SCHEMA(kRoot, {"asset", kObject, &kAsset, 0, true}, {"scene", kUInt, nullptr, 0, false},
          {"scenes", kObjectArray, &kScene, 0, false}, {"nodes", kObjectArray, &kNode, 0, false},
          {"meshes", kObjectArray, &kMesh, 0, false}, {"accessors", kObjectArray, &kAccessor, 0, false},
          {"bufferViews", kObjectArray, &kBufferView, 0, false},
          {"buffers", kObjectArray, &kBuffer, 0, false}, {"materials", kObjectArray, &kMaterial, 0, false},
          {"textures", kObjectArray, &kTexture, 0, false}, {"images", kObjectArray, &kImage, 0, false},
          {"samplers", kObjectArray, &kFree, 0, false}, {"skins", kObjectArray, &kSkin, 0, false},
          {"cameras", kObjectArray, &kFree, 0, false}, {"animations", kObjectArray, &kFree, 0, false},
          {"extensionsUsed", kStringArray, nullptr, 0, false},
          {"extensionsRequired", kStringArray, nullptr, 0, false})
#undef DV_SCHEMA

bool CheckObject(const json& object, const Schema& schema, const std::string& path,
                 std::string* reason);

bool IsUInt(const json& value) { return value.is_number_unsigned(); }

// Checks every item and stops at the first bad one. The inner schema is used for objects alone and
// is null for the other element kinds.
bool CheckArray(const json& value, Kind element, const Schema* inner, const std::string& path,
                std::string* reason) {
  size_t i = 0;
  for (const json& item : value) {
    // The place is part of the path handed down, so a reason can read
    // "meshes[2].primitives[0].indices is not an index or count".
    const std::string at = path + "[" + Num(i++) + "]";
    bool ok = true;
    switch (element) {
      case kUInt: ok = IsUInt(item); break;
      case kNumber: ok = item.is_number(); break;
      case kString: ok = item.is_string(); break;
      case kObject:
        if (!item.is_object()) return Fail(reason, at + " is not an object");
        if (!CheckObject(item, *inner, at, reason)) return false;
        break;
      case kUIntObject:
        if (!item.is_object()) return Fail(reason, at + " is not an object");
        for (const auto& member : item.items())
          if (!IsUInt(member.value()))
            return Fail(reason, at + "." + member.key() + " is not an index");
        break;
      default: break;
    }
    if (!ok)
      return Fail(reason, at + (element == kUInt     ? " is not an index"
                                : element == kNumber ? " is not a number"
                                                     : " is not a string"));
  }
  return true;
}

bool CheckProperty(const json& value, const Property& property, const std::string& path,
                   std::string* reason) {
  switch (property.Type) {
    case kUInt:
      return IsUInt(value) || Fail(reason, path + " is not an index or count");
    case kNumber: return value.is_number() || Fail(reason, path + " is not a number");
    case kString: return value.is_string() || Fail(reason, path + " is not a string");
    case kBool: return value.is_boolean() || Fail(reason, path + " is not true or false");
    case kObject:
      if (!value.is_object()) return Fail(reason, path + " is not an object");
      return CheckObject(value, *property.Inner, path, reason);
    case kUIntObject:
      if (!value.is_object()) return Fail(reason, path + " is not an object");
      for (const auto& member : value.items())
        if (!IsUInt(member.value())) return Fail(reason, path + "." + member.key() + " is not an index");
      return true;
    default: break;
  }
  // The single-value kinds have returned above; what gets here is an array kind, so one test of
  // the array itself serves them all.
  if (!value.is_array()) return Fail(reason, path + " is not an array");
  switch (property.Type) {
    case kUIntArray: return CheckArray(value, kUInt, nullptr, path, reason);
    case kNumberArray:
      // A length of 0 accepts any number of items. A matrix has 16, so one with 15 numbers is
      // refused here and LocalMatrix can go by the size alone.
      if (property.Length && value.size() != property.Length)
        return Fail(reason, path + " does not hold " + Num(property.Length) + " numbers");
      return CheckArray(value, kNumber, nullptr, path, reason);
    case kStringArray: return CheckArray(value, kString, nullptr, path, reason);
    case kObjectArray: return CheckArray(value, kObject, property.Inner, path, reason);
    case kUIntObjectArray: return CheckArray(value, kUIntObject, nullptr, path, reason);
    default: return true;
  }
}

// Besides the schema's own properties every object may carry a name, extras
// of any kind, and extensions, each of which is an object.
bool CheckObject(const json& object, const Schema& schema, const std::string& path,
                 std::string* reason) {
  // The root has an empty path, which gives "asset is missing" rather than ".asset is missing".
  const std::string prefix = path.empty() ? "" : path + ".";
  for (size_t p = 0; p < schema.Count; ++p) {
    const Property& property = schema.Properties[p];
    const auto found = object.find(property.Name);
    if (found == object.end()) {
      if (property.Required) return Fail(reason, prefix + property.Name + " is missing");
      continue;
    }
    if (!CheckProperty(*found, property, prefix + property.Name, reason)) return false;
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

// Extensions a file may require that change nothing this loader relies on.
bool CanHonour(const std::string& extension) {
  // The last test compares the first 14 characters, so KHR_materials_unlit passes, while
  // KHR_draco_mesh_compression, whose geometry could not be read here, is refused.
  return extension == "KHR_mesh_quantization" || extension == "KHR_texture_transform" ||
         extension == "KHR_lights_punctual" || extension.compare(0, 14, "KHR_materials_") == 0;
}

bool CheckJson(const char* text, size_t length, json* parsed, std::string* reason) {
  json& document = *parsed;
  // The last argument turns exceptions off: broken text gives a discarded value, which is tested
  // on the next line before anything else touches the document.
  document = json::parse(text, text + length, nullptr, false);
  if (document.is_discarded()) return Fail(reason, "the JSON is not valid");
  if (!document.is_object()) return Fail(reason, "the JSON is not an object");
  if (!CheckObject(document, kRoot, "", reason)) return false;
  const auto required = document.find("extensionsRequired");
  if (required != document.end())
    for (const json& extension : *required) {
      // The schema has proved each entry to be a string. That matters because JSON_NOEXCEPTION
      // turns a wrong type in get into an abort of the program instead of an exception.
      const std::string name = extension.get<std::string>();
      if (!CanHonour(name)) return Fail(reason, "it requires the unsupported extension " + name);
    }
  return true;
}

// ---- file access for the library ----------------------------------------------

struct FetchContext {
  // The caller's callback, given Context back with each call. It is handed only names that
  // NameFromLibrary has cleaned.
  dvFetchModelFile Fetch;
  void* Context;
  std::string Name;             // the file fetched last, kept for ReadWholeFile
  // The contents of Name; meaningful only while Name is not empty, since ReadWholeFile takes them
  // away.
  std::vector<uint8_t> Bytes;
  std::string Reason;           // why the last fetch failed
};

// The library offers to expand a path before using it. Returning it unchanged keeps a "~" or a
// variable in a name as plain characters.
std::string ExpandFilePath(const std::string& path, void*) { return path; }

// The library asks for "./" + the name the file gives (its base folder is
// "."): that prefix goes, and what the file gave is judged as it is, so that
// "/etc/passwd" is refused rather than read as "./etc/passwd".
bool NameFromLibrary(const std::string& path, std::string* clean) {
  // "./tex/a.bin" gives "tex/a.bin". The order of the tests matters: the third character is looked
  // at only once the prefix and a non-empty name are established.
  return path.compare(0, 2, "./") == 0 && dvCleanRelativeName(path.substr(2), clean) &&
         path[2] != '/' && path[2] != '\\';
}

// The callback has no cheaper way to ask whether a file is there, so this fetches it whole and
// keeps the bytes for the ReadWholeFile call that follows. Without that each file would be fetched
// twice.
bool FileExists(const std::string& path, void* user) {
  FetchContext* context = static_cast<FetchContext*>(user);
  std::string clean;
  if (!NameFromLibrary(path, &clean)) {
    context->Reason = "it names the file \"" + path.substr(path.compare(0, 2, "./") == 0 ? 2 : 0) +
                      "\" outside its folder";
    return false;
  }
  if (clean == context->Name) return true;
  // Emptied before the fetch and named only after it succeeds, so that a failed fetch cannot leave
  // the old name on other bytes.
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
  // Usually the file is the one FileExists has just fetched; if not, it is fetched now, and a
  // failure is passed on with its reason.
  if (!NameFromLibrary(path, &clean) || clean != context->Name) {
    if (!FileExists(path, user)) {
      if (err) *err = context->Reason;
      return false;
    }
  }
  out->swap(context->Bytes);
  // The swap has handed the bytes to the library without a copy. If the name stayed, the next
  // request for the same file would be answered with an empty one; cleared, it is fetched again.
  context->Name.clear();
  context->Bytes.clear();
  return true;
}

// Fills the write slot of the library's callbacks and refuses, so reading a model never writes to
// disk.
bool WriteWholeFile(std::string*, const std::string&, const std::vector<unsigned char>&, void*) {
  return false;
}

// Bytes inside the file (a data: URI) are kept; an image in a buffer view is
// read later, after its view is checked, since the library hands it over
// unchecked.
bool KeepImageBytes(tinygltf::Image* image, const int, std::string*, std::string*, int, int,
                    const unsigned char* bytes, int size, void*) {
  // Returning true lets the load go on even when there are no bytes; AddImage decides later
  // whether a drawn material needs the image, and only then is its absence an error.
  if (image->bufferView >= 0 || size <= 0) return true;
  // The bytes are kept still encoded, as the file has them; nothing here decodes pixels.
  image->image.assign(bytes, bytes + size);
  return true;
}

bool ParseWithLibrary(const uint8_t* bytes, size_t size, FetchContext* fetch,
                      tinygltf::Model* model, std::string* reason) {
  tinygltf::TinyGLTF loader;
  tinygltf::FsCallbacks callbacks = {&FileExists, &ExpandFilePath, &ReadWholeFile,
                                     &WriteWholeFile, fetch};
  loader.SetFsCallbacks(callbacks);
  loader.SetImageLoader(&KeepImageBytes, nullptr);
  std::string error, warning;
  bool ok = false;
  try {
    // The length is passed as a 32-bit number, which holds because dvReadGltf has refused anything
    // larger. The base folder "." is what makes the library ask for "./name".
    ok = IsBinary(bytes, size)
             ? loader.LoadBinaryFromMemory(model, &error, &warning, bytes, (unsigned int)size, ".")
             : loader.LoadASCIIFromString(model, &error, &warning,
                                          reinterpret_cast<const char*>(bytes),
                                          (unsigned int)size, ".");
  } catch (...) {
    return Fail(reason, "the glTF library could not read it");
  }
  // Warnings are dropped on success, and whatever the library let through is checked by the reader
  // afterwards.
  if (ok) return true;
  // When a fetch has failed, its own reason says more than the library's text about it, so it goes
  // first.
  if (!fetch->Reason.empty()) return Fail(reason, fetch->Reason);
  while (!error.empty() && (error.back() == '\n' || error.back() == '\r')) error.pop_back();
  // Callers report a single line, so only the first line of the library's text is kept. Without a
  // line break find returns npos and substr keeps the whole text.
  const size_t line = error.find('\n');
  return Fail(reason, error.empty() ? "the glTF library could not read it" : error.substr(0, line));
}

// ---- accessors -------------------------------------------------------------------

struct View {
  // First byte of element 0, inside a buffer that is not owned. GetAccessor has proved that Count
  // elements fit, so the functions that read a view test nothing: their callers must keep the
  // element below Count and the component below Components.
  const uint8_t* Data;
  // Bytes from the start of one element to the next, never less than one element; interleaved
  // vertices make it larger.
  size_t Stride;
  size_t Count;
  int Components;
  int ComponentType;
  bool Normalized;
};

// Signed bytes and shorts are left out on purpose: this test guards indices and joints, where a
// negative value has no meaning.
bool IsIntegerType(int type) {
  return type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE ||
         type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ||
         type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
}

// A buffer view's bytes, after checking that they lie inside their buffer.
bool GetBufferView(const tinygltf::Model& model, const std::vector<BufferSpan>& buffers, int index,
                   const std::string& what, const uint8_t** data, size_t* length, size_t* stride,
                   std::string* reason) {
  if (index < 0 || size_t(index) >= model.bufferViews.size())
    return Fail(reason, what + " names buffer view " + std::to_string(index) + ", which does not exist");
  const tinygltf::BufferView& view = model.bufferViews[size_t(index)];
  // Tested against the spans and not the library's buffers, which hold a single byte for a buffer
  // that lies in the BIN chunk.
  if (view.buffer < 0 || size_t(view.buffer) >= buffers.size())
    return Fail(reason, "buffer view " + Num(size_t(index)) + " names a buffer that does not exist");
  const BufferSpan& buffer = buffers[size_t(view.buffer)];
  // Written as a subtraction so that a huge length cannot wrap the sum; the first test keeps the
  // difference from going below zero. Offset 100 and length 50 in a buffer of 120 bytes: 50 is
  // more than 20, refused.
  if (view.byteOffset > buffer.Size || view.byteLength > buffer.Size - view.byteOffset)
    return Fail(reason, "buffer view " + Num(size_t(index)) + " reaches past the end of its buffer");
  *data = buffer.Data + view.byteOffset;
  *length = view.byteLength;
  *stride = view.byteStride;
  return true;
}

// Turns an accessor index into a view after every check the readers rely on. *out is filled at the
// very end, so after a failure it holds nothing new.
bool GetAccessor(const tinygltf::Model& model, const std::vector<BufferSpan>& buffers, int index,
                 const std::string& what, View* out, std::string* reason) {
  if (index < 0 || size_t(index) >= model.accessors.size())
    return Fail(reason, what + " names accessor " + std::to_string(index) + ", which does not exist");
  const tinygltf::Accessor& accessor = model.accessors[size_t(index)];
  const std::string name = "accessor " + std::to_string(index);
  if (accessor.sparse.isSparse) return Fail(reason, name + " is sparse, which is not supported");
  const int components = tinygltf::GetNumComponentsInType(uint32_t(accessor.type));
  const int componentSize = tinygltf::GetComponentSizeInBytes(uint32_t(accessor.componentType));
  // Matrices of nine or sixteen components and unknown types stop here, since the readers handle
  // at most four components. Doubles stop too, as ReadComponent has no case for them.
  if (components <= 0 || components > 4 || componentSize <= 0 ||
      accessor.componentType == TINYGLTF_COMPONENT_TYPE_DOUBLE)
    return Fail(reason, name + " has a type this loader cannot read");
  if (accessor.bufferView < 0) return Fail(reason, name + " has no buffer view");
  const uint8_t* data = nullptr;
  size_t length = 0, stride = 0;
  if (!GetBufferView(model, buffers, accessor.bufferView, name, &data, &length, &stride, reason)) return false;
  const uint64_t elementSize = uint64_t(components) * uint64_t(componentSize);
  // A stride of 0 means tightly packed: three floats follow each other every 12 bytes.
  if (stride == 0) stride = size_t(elementSize);
  if (stride < elementSize) return Fail(reason, name + " has a stride smaller than its elements");
  if (accessor.count > 0) {
    const uint64_t offset = accessor.byteOffset;
    // Asks whether the last element ends inside the view, without a product that could overflow.
    // Length 100, offset 4, elements of 12 bytes and stride 16: (100 - 4 - 12) / 16 is 5, so 6
    // elements fit, the last from byte 84 to 96, and a seventh is refused.
    if (offset > length || elementSize > length - offset ||
        uint64_t(accessor.count - 1) > (length - offset - elementSize) / stride)
      return Fail(reason, name + " reaches past the end of its buffer view");
  }
  out->Data = data + accessor.byteOffset;
  out->Stride = stride;
  out->Count = accessor.count;
  out->Components = components;
  out->ComponentType = accessor.componentType;
  out->Normalized = accessor.normalized;
  return true;
}

float ReadComponent(const View& view, size_t element, int component) {
  // Offset and stride come from the file and need not suit the type's alignment, so values wider
  // than a byte are copied out with memcpy rather than read through a cast pointer.
  const uint8_t* p = view.Data + element * view.Stride;
  switch (view.ComponentType) {
    case TINYGLTF_COMPONENT_TYPE_FLOAT: {
      float value;
      memcpy(&value, p + 4 * component, 4);
      return value;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: {
      const float value = p[component];
      return view.Normalized ? value / 255.0f : value;
    }
    case TINYGLTF_COMPONENT_TYPE_BYTE: {
      const float value = float(int8_t(p[component]));
      // The signed range has one value more below zero: -128 / 127 is about -1.008, so it is held
      // at -1. The same goes for -32768 in the short case.
      return view.Normalized ? std::max(value / 127.0f, -1.0f) : value;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
      uint16_t raw;
      memcpy(&raw, p + 2 * component, 2);
      return view.Normalized ? raw / 65535.0f : float(raw);
    }
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
      int16_t raw;
      memcpy(&raw, p + 2 * component, 2);
      return view.Normalized ? std::max(raw / 32767.0f, -1.0f) : float(raw);
    }
    default: {
      uint32_t raw;
      memcpy(&raw, p + 4 * component, 4);
      // Divided in double because a float cannot hold 4294967295 exactly.
      return view.Normalized ? float(raw / 4294967295.0) : float(raw);
    }
  }
}

// For views that passed IsIntegerType, so the default case is a 32-bit unsigned value. Reading as
// an integer keeps indices above 2^24 exact, which a float would round.
uint32_t ReadInteger(const View& view, size_t element, int component) {
  const uint8_t* p = view.Data + element * view.Stride;
  switch (view.ComponentType) {
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return p[component];
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
      uint16_t raw;
      memcpy(&raw, p + 2 * component, 2);
      return raw;
    }
    default: {
      uint32_t raw;
      memcpy(&raw, p + 4 * component, 4);
      return raw;
    }
  }
}

// Components 0..n-1 of an element as floats; float data is copied as it is.
void ReadFloats(const View& view, size_t element, int n, float* out) {
  // n must not exceed the view's components; each caller asks for a count that the attribute's
  // check has settled.
  if (view.ComponentType == TINYGLTF_COMPONENT_TYPE_FLOAT) {
    memcpy(out, view.Data + element * view.Stride, sizeof(float) * size_t(n));
    return;
  }
  for (int c = 0; c < n; ++c) out[c] = ReadComponent(view, element, c);
}

// An attribute of the primitive, or false in *present when it has none.
bool GetAttribute(const tinygltf::Model& model, const std::vector<BufferSpan>& buffers,
                  const tinygltf::Primitive& primitive,
                  const char* semantic, size_t vertexCount, int minComponents, int maxComponents,
                  bool integer, const std::string& where, View* view, bool* present,
                  std::string* reason) {
  // Absence is no error: the result is true, *present is false and the view is left alone. False
  // is returned only for an attribute that is there but cannot be used.
  const auto found = primitive.attributes.find(semantic);
  *present = found != primitive.attributes.end();
  if (!*present) return true;
  const std::string what = where + " " + semantic;
  if (!GetAccessor(model, buffers, found->second, what, view, reason)) return false;
  if (view->Components < minComponents || view->Components > maxComponents)
    return Fail(reason, what + " has the wrong number of components");
  if (integer && !IsIntegerType(view->ComponentType))
    return Fail(reason, what + " is not of an unsigned integer type");
  // The equal count is what allows one vertex number to be used in every attribute: 24 positions
  // with 20 normals are refused, so vertex 23 cannot be read past the normals' end.
  if (view->Count != vertexCount)
    return Fail(reason, what + " holds " + Num(view->Count) + " elements for " + Num(vertexCount) +
                            " positions");
  return true;
}

// ---- transforms --------------------------------------------------------------------

// A node's local transform in the engine's row-vector layout: glTF stores
// column vectors column by column, which is exactly that layout.
bool LocalMatrix(const tinygltf::Node& node, dvCMatrix* local) {
  local->Identity();
  // Checked as doubles, before narrowing. A finite double can still become infinite as a float,
  // which CheckGraph catches in the world matrix.
  for (double value : node.matrix) if (!isfinite(value)) return false;
  for (double value : node.rotation) if (!isfinite(value)) return false;
  for (double value : node.scale) if (!isfinite(value)) return false;
  for (double value : node.translation) if (!isfinite(value)) return false;
  // A matrix takes precedence: rotation, scale and translation are not looked at when it is there.
  if (node.matrix.size() == 16) {
    for (int i = 0; i < 16; ++i) local->m[i] = float(node.matrix[size_t(i)]);
    return true;
  }
  // Starts as the quaternion of no rotation, so that a node without one gets the unit matrix
  // below.
  double x = 0, y = 0, z = 0, w = 1;
  if (node.rotation.size() == 4) {
    x = node.rotation[0], y = node.rotation[1], z = node.rotation[2], w = node.rotation[3];
  }
  // Each row is where an axis ends up. For a quarter turn about z, z and w are both about 0.7071,
  // and row 0 becomes (0, 1, 0): the x axis turns into y.
  const double rows[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)},
                             {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)},
                             {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)}};
  for (int r = 0; r < 3; ++r) {
    // Scaling whole rows applies the scale before the rotation, and the translation in row 3 comes
    // last and is not scaled, which is the order glTF asks for.
    const double s = node.scale.size() == 3 ? node.scale[size_t(r)] : 1.0;
    for (int c = 0; c < 3; ++c) local->At(r, c) = float(rows[r][c] * s);
  }
  if (node.translation.size() == 3)
    for (int c = 0; c < 3; ++c) local->At(3, c) = float(node.translation[size_t(c)]);
  return true;
}

bool IsFinite(const dvCMatrix& m) {
  for (float value : m.m) if (!isfinite(value)) return false;
  return true;
}

struct Transform {
  dvCMatrix M;
  double Cofactors[3][3];  // for normals: the inverse transpose up to scale
  bool Flips;              // negative determinant
};

Transform MakeTransform(const dvCMatrix& m) {
  Transform t;
  t.M = m;
  auto a = [&](int r, int c) { return double(m.At(r, c)); };
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      // Taking the next two rows and columns cyclically gives each cofactor its sign without a
      // separate factor: for r 0, c 1 it is a12 a20 - a10 a22.
      const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
      t.Cofactors[r][c] = a(r1, c1) * a(r2, c2) - a(r1, c2) * a(r2, c1);
    }
  const double determinant =
      a(0, 0) * t.Cofactors[0][0] + a(0, 1) * t.Cofactors[0][1] + a(0, 2) * t.Cofactors[0][2];
  t.Flips = determinant < 0;
  // The cofactors are the inverse transpose times the determinant, so a negative one would turn
  // normals inwards. With a scale of (-1, 1, 1) they are (1, -1, -1) on the diagonal; negated,
  // (-1, 1, 1) mirrors a normal along x and leaves one along y as it was.
  if (t.Flips)
    for (auto& row : t.Cofactors)
      for (double& value : row) value = -value;
  return t;
}

// A vector of zero or non-finite length stays as it is, rather than being divided into NaN. The
// squares are summed in double so that large floats do not overflow.
void Normalise(float* v) {
  const double length = sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
  if (length > 0 && isfinite(length))
    for (int i = 0; i < 3; ++i) v[i] = float(v[i] / length);
}

void TransformVertex(const Transform& t, dvCModelVertex* v) {
  const dvCMatrix& m = t.M;
  // Results are gathered apart and copied back at the end, because each output component needs all
  // three of the old ones.
  float p[3], n[3], tangent[3], binormal[3];
  for (int c = 0; c < 3; ++c) {
    // Only the position takes the translation row. Normals go through the cofactors, so that they
    // stay at right angles to the surface under uneven scale; tangent and binormal lie in the
    // surface and go through the matrix itself.
    p[c] = float(double(v->Position[0]) * m.At(0, c) + double(v->Position[1]) * m.At(1, c) +
                 double(v->Position[2]) * m.At(2, c) + m.At(3, c));
    n[c] = float(v->Normal[0] * t.Cofactors[0][c] + v->Normal[1] * t.Cofactors[1][c] +
                 v->Normal[2] * t.Cofactors[2][c]);
    tangent[c] = float(double(v->Tangent[0]) * m.At(0, c) + double(v->Tangent[1]) * m.At(1, c) +
                       double(v->Tangent[2]) * m.At(2, c));
    binormal[c] = float(double(v->Binormal[0]) * m.At(0, c) + double(v->Binormal[1]) * m.At(1, c) +
                        double(v->Binormal[2]) * m.At(2, c));
  }
  Normalise(n);
  Normalise(tangent);
  Normalise(binormal);
  memcpy(v->Position, p, sizeof(p));
  memcpy(v->Normal, n, sizeof(n));
  memcpy(v->Tangent, tangent, sizeof(tangent));
  memcpy(v->Binormal, binormal, sizeof(binormal));
}

// ---- the model ----------------------------------------------------------------------

uint8_t ToByte(float value) {
  // Written as a negated test so that NaN also ends as 0 instead of reaching the conversion to a
  // byte.
  if (!(value > 0)) return 0;
  if (value >= 1) return 255;
  // Adding a half rounds to the nearest step: 0.5 becomes 128.
  return uint8_t(value * 255.0f + 0.5f);
}

// A primitive with its accessors checked, and what it adds to its mesh.
struct PrimitivePlan {
  std::string Where;  // "mesh M primitive P", for the reasons
  int Mode = TINYGLTF_MODE_TRIANGLES;
  // A view is valid only when its flag below is true; Positions is always needed and has no flag.
  View Positions = {}, Normals = {}, Tangents = {}, Uv0 = {}, Uv1 = {}, Colours = {}, Joints0 = {},
       Weights0 = {}, Joints1 = {}, Weights1 = {}, Indices = {};
  bool HasNormals = false, HasTangents = false, HasUv0 = false, HasUv1 = false, HasColours = false,
       HasJoints0 = false, HasWeights0 = false, HasJoints1 = false, HasWeights1 = false, Indexed = false;
  // The three counts differ: an indexed strip listing 5 indices over 4 vertices has a Count of 4,
  // a NumListed of 5 and a NumIndices of 9, for its 3 triangles.
  size_t Count = 0;       // vertices
  size_t NumListed = 0;   // indices as listed, or Count without indices
  size_t NumIndices = 0;  // in triangle lists
  uint32_t Material = 0;
  float Factor[4] = {1, 1, 1, 1};  // the material's base colour
};

// State for reading one file once. CheckGraph fills the parents and world matrices, the lookup
// tables make materials, images and bones on first use, and each drawn node then adds a mesh to
// Data. The referenced model and spans must outlive it.
struct Reader {
  Reader(const tinygltf::Model& model, const std::vector<BufferSpan>& buffers, dvModelData* data,
         const dvModelSink* sink, std::string* reason)
      : Model(model), Buffers(buffers), Data(data), Sink(sink), Reason(reason) {}
  const tinygltf::Model& Model;
  const std::vector<BufferSpan>& Buffers;
  dvModelData* Data;
  const dvModelSink* Sink;
  std::string* Reason;
  // Per node: the node above it, or -1 for a root.
  std::vector<int> Parents;
  // Per node: its placement in the model, with the transforms of all the nodes above it applied.
  std::vector<dvCMatrix> Worlds;
  std::vector<int32_t> MaterialOf;  // glTF material + 1 -> model material, or -1
  std::vector<int32_t> ImageOf;     // glTF image -> model image, or -1
  std::vector<int32_t> BoneOf;      // node -> model bone, or -1
  uint64_t TotalVertices = 0, TotalIndices = 0;

  bool Run();
  bool CheckGraph();
  bool CollectNodes(std::vector<int>* drawn);
  bool AddMaterial(int material, uint32_t* index);
  bool AddImage(int texture, int32_t* image);
  bool AddSkin(int skin, std::vector<int32_t>* jointBones);
  bool AddInstance(int node);
  bool PlanPrimitive(const tinygltf::Primitive& primitive, PrimitivePlan* plan, bool* drawn);
  bool CheckIndices(const PrimitivePlan& plan);
  template <typename Index>
  void WriteIndices(const PrimitivePlan& plan, bool flips, Index* out);
  bool ReadVertex(const PrimitivePlan& plan, size_t i, const std::vector<int32_t>* jointBones, dvCModelVertex* v);
  bool PlaceVertex(const PrimitivePlan& plan, size_t i, const Transform& transform, dvCModelVertex* v,
                   dvCModelVertex* out);
  bool WriteVertices(const PrimitivePlan& plan, const Transform& transform, const std::vector<int32_t>* jointBones,
                     dvCModelVertex* out);
};

// Each node has at most one parent and every node hangs from a root: a node
// named as a child twice, or a loop, is refused. World matrices follow from
// the roots down, without recursion.
bool Reader::CheckGraph() {
  const size_t count = Model.nodes.size();
  Parents.assign(count, -1);
  for (size_t n = 0; n < count; ++n) {
    for (int child : Model.nodes[n].children) {
      if (child < 0 || size_t(child) >= count)
        return Fail(Reason, "node " + Num(n) + " names child " + std::to_string(child) +
                                ", which does not exist");
      // Parents are noted as they are found, so a child named twice in one list is caught as well
      // as one named by two nodes. The second test refuses a node that names itself.
      if (Parents[size_t(child)] >= 0 || size_t(child) == n)
        return Fail(Reason, "node " + std::to_string(child) + " has more than one parent");
      Parents[size_t(child)] = int(n);
    }
  }
  Worlds.assign(count, dvCMatrix());
  std::vector<bool> done(count, false);
  std::vector<int> stack;
  // With at most one parent each, nodes are reached once at most, so the walk must end. Nodes in a
  // loop all have a parent, so none of them is a root and the walk never gets to them.
  for (size_t n = 0; n < count; ++n)
    if (Parents[n] < 0) stack.push_back(int(n));
  while (!stack.empty()) {
    const size_t n = size_t(stack.back());
    stack.pop_back();
    dvCMatrix local;
    if (!LocalMatrix(Model.nodes[n], &local))
      return Fail(Reason, "node " + Num(n) + " has a transform that is not finite");
    // The node's own transform comes first and its parent's second, as row vectors need. The
    // parent's matrix is ready, because a child goes on the stack only after its parent is done.
    if (Parents[n] >= 0)
      Worlds[n].Multiply(local, Worlds[size_t(Parents[n])]);
    else
      Worlds[n] = local;
    // Tested again after the product: two finite matrices with very large entries can still
    // overflow when multiplied.
    if (!IsFinite(Worlds[n])) return Fail(Reason, "node " + Num(n) + " has a transform that is not finite");
    done[n] = true;
    for (int child : Model.nodes[n].children) stack.push_back(child);
  }
  // What the walk did not reach has no root above it. Nodes 0 and 1 that name each other both have
  // a parent and both stay undone.
  for (size_t n = 0; n < count; ++n)
    if (!done[n]) return Fail(Reason, "node " + Num(n) + " is part of a loop of nodes");
  return true;
}

// The nodes that carry a mesh, below the default scene's roots (scene 0 when
// none is named; every root when the file has no scene), in depth-first
// order. A node listed twice is drawn twice.
bool Reader::CollectNodes(std::vector<int>* drawn) {
  std::vector<int> roots;
  if (!Model.scenes.empty()) {
    int scene = Model.defaultScene;
    if (scene < 0) scene = 0;
    if (size_t(scene) >= Model.scenes.size())
      return Fail(Reason, "the default scene " + std::to_string(scene) + " does not exist");
    for (int root : Model.scenes[size_t(scene)].nodes) {
      if (root < 0 || size_t(root) >= Model.nodes.size())
        return Fail(Reason, "the scene names node " + std::to_string(root) + ", which does not exist");
      // A scene may start at roots only, which keeps a node from being drawn once for itself and
      // again below its parent.
      if (Parents[size_t(root)] >= 0)
        return Fail(Reason, "the scene names node " + std::to_string(root) + ", which is not a root");
      roots.push_back(root);
    }
  } else {
    for (size_t n = 0; n < Model.nodes.size(); ++n)
      if (Parents[n] < 0) roots.push_back(int(n));
  }
  // Pushed in reverse because the stack hands back the last one first. The children below are
  // treated alike: of children 4 and 7, 7 is pushed first and 4 is visited first.
  std::vector<int> stack(roots.rbegin(), roots.rend());
  while (!stack.empty()) {
    const int n = stack.back();
    stack.pop_back();
    const tinygltf::Node& node = Model.nodes[size_t(n)];
    if (node.mesh >= 0) drawn->push_back(n);
    for (auto child = node.children.rbegin(); child != node.children.rend(); ++child)
      stack.push_back(*child);
  }
  return true;
}

std::string DecodePercent(const std::string& uri) {
  std::string out;
  for (size_t i = 0; i < uri.size(); ++i) {
    // Needs both digits within the string; a percent sign without them stays as it is.
    // "my%20tex.png" becomes "my tex.png", and "50%.png" is unchanged.
    if (uri[i] == '%' && i + 2 < uri.size() && isxdigit((unsigned char)uri[i + 1]) &&
        isxdigit((unsigned char)uri[i + 2])) {
      out += char(strtol(uri.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += uri[i];
    }
  }
  return out;
}

bool Reader::AddImage(int texture, int32_t* image) {
  *image = -1;
  // No texture is a success, with -1 for the image. The caller tells it from a failure by the
  // result and not by the index.
  if (texture < 0) return true;
  if (size_t(texture) >= Model.textures.size())
    return Fail(Reason, "a material names texture " + std::to_string(texture) + ", which does not exist");
  const int source = Model.textures[size_t(texture)].source;
  if (source < 0) return true;  // an image only an extension knows
  if (size_t(source) >= Model.images.size())
    return Fail(Reason, "texture " + std::to_string(texture) + " names image " + std::to_string(source) +
                            ", which does not exist");
  // An image used by several textures or materials is stored once and shared by its index.
  if (ImageOf[size_t(source)] >= 0) {
    *image = ImageOf[size_t(source)];
    return true;
  }
  const tinygltf::Image& gltfImage = Model.images[size_t(source)];
  dvModelImageData out;
  // The source is picked in this order: a buffer view, bytes kept from a data: URI, then the name
  // of a file. A name is only stored here; the file itself is not read.
  if (gltfImage.bufferView >= 0) {
    const uint8_t* bytes = nullptr;
    size_t length = 0, stride = 0;
    if (!GetBufferView(Model, Buffers, gltfImage.bufferView, "image " + std::to_string(source), &bytes, &length,
                       &stride, Reason))
      return false;
    out.Bytes.assign(bytes, bytes + length);
  } else if (!gltfImage.image.empty()) {
    out.Bytes = gltfImage.image;
  } else if (!gltfImage.uri.empty()) {
    // Decoded before the check, so that "%2e%2e/a.png" is seen as "../a.png" and refused.
    if (!dvCleanRelativeName(DecodePercent(gltfImage.uri), &out.Uri))
      return Fail(Reason, "it names the image \"" + gltfImage.uri + "\" outside its folder");
  } else {
    return Fail(Reason, "image " + std::to_string(source) + " has no data");
  }
  // A buffer view of length zero gets this far with neither bytes nor a name.
  if (out.Uri.empty() && out.Bytes.empty())
    return Fail(Reason, "image " + std::to_string(source) + " is empty");
  ImageOf[size_t(source)] = int32_t(Data->Images.size());
  *image = ImageOf[size_t(source)];
  Data->Images.push_back(std::move(out));
  return true;
}

// A model material per glTF material drawn (and one for primitives without).
bool Reader::AddMaterial(int material, uint32_t* index) {
  if (material < -1 || (material >= 0 && size_t(material) >= Model.materials.size()))
    return Fail(Reason, "a primitive names material " + std::to_string(material) + ", which does not exist");
  // Shifted by one so that -1, a primitive without a material, has slot 0. The reference stays
  // valid through the AddImage calls below, which change other tables.
  int32_t& slot = MaterialOf[size_t(material + 1)];
  if (slot >= 0) {
    *index = uint32_t(slot);
    return true;
  }
  dvModelMaterialData out;
  for (int32_t& image : out.Images) image = -1;
  if (material >= 0) {
    const tinygltf::Material& m = Model.materials[size_t(material)];
    // The position in this list is the position in the material's Images, so the order must agree
    // with the model's texture slots.
    const int textures[dvNumModelSlots] = {
        m.pbrMetallicRoughness.baseColorTexture.index, m.normalTexture.index,
        m.pbrMetallicRoughness.metallicRoughnessTexture.index, m.occlusionTexture.index,
        m.emissiveTexture.index};
    for (uint32_t s = 0; s < dvNumModelSlots; ++s)
      if (!AddImage(textures[s], &out.Images[s])) return false;
  }
  slot = int32_t(Data->Materials.size());
  *index = uint32_t(slot);
  Data->Materials.push_back(out);
  return true;
}

// The model bone of every joint of the skin, made on first use. A bone's
// transform is relative to its parent bone, or the joint's whole placement
// when its parent node is no bone.
bool Reader::AddSkin(int skin, std::vector<int32_t>* jointBones) {
  if (skin < 0 || size_t(skin) >= Model.skins.size())
    return Fail(Reason, "a node names skin " + std::to_string(skin) + ", which does not exist");
  const std::vector<int>& joints = Model.skins[size_t(skin)].joints;
  jointBones->clear();
  for (int joint : joints) {
    if (joint < 0 || size_t(joint) >= Model.nodes.size())
      return Fail(Reason, "skin " + std::to_string(skin) + " names joint node " + std::to_string(joint) +
                              ", which does not exist");
    // Bones belong to nodes and not to skins: two skins that name the same node share one bone.
    // jointBones keeps the skin's own order, because the vertices name joints by their place in
    // it.
    if (BoneOf[size_t(joint)] < 0) {
      BoneOf[size_t(joint)] = int32_t(Data->Bones.size());
      dvModelBoneData bone;
      // Provisional: the parent node may become a bone only through a later joint or skin, so Run
      // links the bones once they are all known.
      bone.Parent = -1;
      bone.Local = Worlds[size_t(joint)];
      Data->Bones.push_back(bone);
    }
    jointBones->push_back(BoneOf[size_t(joint)]);
  }
  return true;
}

bool Reader::Run() {
  // Comes first because all that follows uses Parents and Worlds without checking them.
  if (!CheckGraph()) return false;
  MaterialOf.assign(Model.materials.size() + 1, -1);
  ImageOf.assign(Model.images.size(), -1);
  BoneOf.assign(Model.nodes.size(), -1);
  std::vector<int> drawn;
  if (!CollectNodes(&drawn)) return false;
  for (int node : drawn)
    if (!AddInstance(node)) return false;
  if (Data->Meshes.empty()) return Fail(Reason, "it has no triangles to draw");
  // Bones whose parent node is a bone hang from it, with their own transform.
  for (size_t n = 0; n < Model.nodes.size(); ++n) {
    const int32_t bone = BoneOf[n];
    // Passed over when the node is no bone, is a root, or has a parent that is no bone; such a
    // bone keeps its whole placement from AddSkin.
    if (bone < 0 || Parents[n] < 0 || BoneOf[size_t(Parents[n])] < 0) continue;
    dvCMatrix local;
    // The result needs no test: CheckGraph has already refused nodes whose transform is not
    // finite.
    LocalMatrix(Model.nodes[n], &local);
    Data->Bones[size_t(bone)].Parent = BoneOf[size_t(Parents[n])];
    Data->Bones[size_t(bone)].Local = local;
  }
  dvFinishModelData(Data);
  return true;
}

bool Reader::AddInstance(int nodeIndex) {
  const tinygltf::Node& node = Model.nodes[size_t(nodeIndex)];
  // Only the upper end is tested, since CollectNodes passes on no node with a negative mesh.
  if (size_t(node.mesh) >= Model.meshes.size())
    return Fail(Reason, "node " + std::to_string(nodeIndex) + " names mesh " + std::to_string(node.mesh) +
                            ", which does not exist");
  std::vector<int32_t> jointBones;
  if (node.skin >= 0 && !AddSkin(node.skin, &jointBones)) return false;
  const Transform transform = MakeTransform(Worlds[size_t(nodeIndex)]);
  const tinygltf::Mesh& gltfMesh = Model.meshes[size_t(node.mesh)];

  // Every primitive is checked and sized first, so that the mesh's memory is
  // taken once and each vertex and index written straight into it.
  std::vector<PrimitivePlan> plans;
  dvModelMeshData mesh;
  uint32_t numVertices = 0, numIndices = 0;
  for (size_t p = 0; p < gltfMesh.primitives.size(); ++p) {
    PrimitivePlan plan;
    plan.Where = "mesh " + std::to_string(node.mesh) + " primitive " + Num(p);
    bool drawn = false;
    if (!PlanPrimitive(gltfMesh.primitives[p], &plan, &drawn)) return false;
    if (!drawn) continue;
    dvModelRangeData range;
    // Ranges lie one after another. If the first primitive has 24 vertices and 36 indices, the
    // second starts at vertex 24 and index 36. Its indices still count from its own first vertex,
    // so BaseVertex must be added when drawing.
    range.Range.BaseVertex = numVertices;
    range.Range.NumVertices = uint32_t(plan.Count);
    range.Range.StartIndex = numIndices;
    range.Range.NumTriangles = uint32_t(plan.NumIndices / 3);
    range.Material = plan.Material;
    numVertices += uint32_t(plan.Count);
    numIndices += uint32_t(plan.NumIndices);
    mesh.Ranges.push_back(range);
    plans.push_back(std::move(plan));
  }
  // A mesh of nothing but points, lines or too few vertices adds nothing and is no error here; Run
  // fails only if no mesh at all was made.
  if (plans.empty()) return true;

  dvCModelVertex* vertices = nullptr;
  void* indices = nullptr;
  bool narrow = false;
  if (!dvTakeMeshMemory(Sink, &mesh, numVertices, numIndices, &vertices, &indices, &narrow))
    return Fail(Reason, "there is no memory for its " + Num(numVertices) + " vertices");
  const std::vector<int32_t>* bones = node.skin >= 0 ? &jointBones : nullptr;
  // Plans and ranges were pushed together, so the same number finds both.
  for (size_t p = 0; p < plans.size(); ++p) {
    const dvCMeshRange& range = mesh.Ranges[p].Range;
    if (narrow)
      WriteIndices(plans[p], transform.Flips, static_cast<uint16_t*>(indices) + range.StartIndex);
    else
      WriteIndices(plans[p], transform.Flips, static_cast<uint32_t*>(indices) + range.StartIndex);
    if (!WriteVertices(plans[p], transform, bones, vertices + range.BaseVertex)) return false;
  }
  // Added only after all its primitives are written, so Data never lists a half-filled mesh.
  Data->Meshes.push_back(std::move(mesh));
  return true;
}

// Triangles a primitive of `listed` indices draws, times three.
size_t TriangleIndexCount(int mode, size_t listed) {
  // Left-over indices of a list are dropped: 7 listed give 6. A strip or fan of 5 gives 3
  // triangles, 9 indices.
  if (mode == TINYGLTF_MODE_TRIANGLES) return (listed / 3) * 3;
  // The test keeps the unsigned subtraction from wrapping when fewer than two are listed.
  return listed >= 3 ? (listed - 2) * 3 : 0;  // strips and fans
}

// The i-th index as the primitive lists it (its own vertex order without indices).
uint32_t Listed(const PrimitivePlan& plan, size_t i) {
  return plan.Indexed ? ReadInteger(plan.Indices, i, 0) : uint32_t(i);
}

// Every listed index lies among the primitive's vertices.
bool Reader::CheckIndices(const PrimitivePlan& plan) {
  // Without indices the i-th one is i itself, and as many are listed as there are vertices, so
  // there is nothing to check.
  if (!plan.Indexed) return true;
  for (size_t i = 0; i < plan.NumListed; ++i) {
    const uint32_t index = Listed(plan, i);
    // WriteIndices and the normal and tangent steps use these values as they are, so this is the
    // place where an index past the vertices has to stop.
    if (index >= plan.Count)
      return Fail(Reason, plan.Where + " index " + Num(i) + " is " + Num(index) + ", beyond its " +
                              Num(plan.Count) + " vertices");
  }
  return true;
}

// The k-th triangle of a list, strip or fan, in glTF's winding.
void TriangleAt(const PrimitivePlan& plan, size_t k, uint32_t* corner) {
  if (plan.Mode == TINYGLTF_MODE_TRIANGLES) {
    for (int c = 0; c < 3; ++c) corner[c] = Listed(plan, 3 * k + size_t(c));
  } else if (plan.Mode == TINYGLTF_MODE_TRIANGLE_STRIP) {
    // Every second triangle of a strip runs the other way, so its last two corners are swapped.
    // For vertices 0 1 2 3 the triangles are 0 1 2 and 1 3 2, which face the same side.
    const bool odd = k % 2 != 0;
    corner[0] = Listed(plan, k);
    corner[1] = Listed(plan, k + (odd ? 2 : 1));
    corner[2] = Listed(plan, k + (odd ? 1 : 2));
  } else {  // fan
    // All triangles share the first corner: for vertices 0 1 2 3 they are 0 1 2 and 0 2 3.
    corner[0] = Listed(plan, 0);
    corner[1] = Listed(plan, k + 1);
    corner[2] = Listed(plan, k + 2);
  }
}

bool Reader::PlanPrimitive(const tinygltf::Primitive& primitive, PrimitivePlan* plan, bool* drawn) {
  const std::string& where = plan->Where;
  *drawn = false;
  // The library may leave the mode at -1 when the file gives none, which means a triangle list.
  plan->Mode = primitive.mode < 0 ? TINYGLTF_MODE_TRIANGLES : primitive.mode;
  if (plan->Mode != TINYGLTF_MODE_TRIANGLES && plan->Mode != TINYGLTF_MODE_TRIANGLE_STRIP &&
      plan->Mode != TINYGLTF_MODE_TRIANGLE_FAN) {
    // A warning and not a failure: the result is true with *drawn still false, and the caller
    // leaves the primitive out.
    Data->Warnings.push_back(where + " draws " + (plan->Mode == TINYGLTF_MODE_POINTS ? "points" : "lines") +
                             " (mode " + std::to_string(plan->Mode) + "), skipped");
    return true;
  }
  const auto position = primitive.attributes.find("POSITION");
  if (position == primitive.attributes.end()) return Fail(Reason, where + " has no positions");
  if (!GetAccessor(Model, Buffers, position->second, where + " POSITION", &plan->Positions, Reason)) return false;
  if (plan->Positions.Components != 3)
    return Fail(Reason, where + " POSITION is not a three-component vector");
  const size_t count = plan->Count = plan->Positions.Count;
  PrimitivePlan& p = *plan;
  // The two numbers after the count are the fewest and most components allowed. Only colours have
  // a choice, with or without alpha; the flag after them asks for unsigned integers, which joints
  // need.
  if (!GetAttribute(Model, Buffers, primitive, "NORMAL", count, 3, 3, false, where, &p.Normals, &p.HasNormals, Reason) ||
      !GetAttribute(Model, Buffers, primitive, "TANGENT", count, 4, 4, false, where, &p.Tangents, &p.HasTangents, Reason) ||
      !GetAttribute(Model, Buffers, primitive, "TEXCOORD_0", count, 2, 2, false, where, &p.Uv0, &p.HasUv0, Reason) ||
      !GetAttribute(Model, Buffers, primitive, "TEXCOORD_1", count, 2, 2, false, where, &p.Uv1, &p.HasUv1, Reason) ||
      !GetAttribute(Model, Buffers, primitive, "COLOR_0", count, 3, 4, false, where, &p.Colours, &p.HasColours, Reason) ||
      !GetAttribute(Model, Buffers, primitive, "JOINTS_0", count, 4, 4, true, where, &p.Joints0, &p.HasJoints0, Reason) ||
      !GetAttribute(Model, Buffers, primitive, "WEIGHTS_0", count, 4, 4, false, where, &p.Weights0, &p.HasWeights0, Reason) ||
      !GetAttribute(Model, Buffers, primitive, "JOINTS_1", count, 4, 4, true, where, &p.Joints1, &p.HasJoints1, Reason) ||
      !GetAttribute(Model, Buffers, primitive, "WEIGHTS_1", count, 4, 4, false, where, &p.Weights1, &p.HasWeights1, Reason))
    return false;

  // Indices: checked against the vertices before anything else is read.
  p.Indexed = primitive.indices >= 0;
  if (p.Indexed) {
    if (!GetAccessor(Model, Buffers, primitive.indices, where + " indices", &p.Indices, Reason)) return false;
    if (p.Indices.Components != 1 || !IsIntegerType(p.Indices.ComponentType))
      return Fail(Reason, where + " has indices that are not unsigned integers");
  }
  // Without indices the vertices are drawn in their own order, so as many are listed as there are
  // vertices.
  p.NumListed = p.Indexed ? p.Indices.Count : count;
  if (!CheckIndices(p)) return false;
  p.NumIndices = TriangleIndexCount(p.Mode, p.NumListed);
  // Fewer than three listed make no triangle. Returning here keeps the primitive out of the totals
  // and makes no material for it.
  if (p.NumIndices == 0) return true;
  // Counted before any memory for the mesh is taken, so a file over the limit is refused without
  // the allocation.
  TotalVertices += count;
  TotalIndices += p.NumIndices;
  if (TotalVertices > kMaxModelVertices || TotalIndices > kMaxModelIndices)
    return Fail(Reason, "it draws more than " + Num(kMaxModelVertices) + " vertices or " +
                            Num(kMaxModelIndices) + " indices");

  if (!AddMaterial(primitive.material, &p.Material)) return false;
  for (float& factor : p.Factor) factor = 1;
  if (primitive.material >= 0) {
    const std::vector<double>& f = Model.materials[size_t(primitive.material)].pbrMetallicRoughness.baseColorFactor;
    // A factor that is not finite counts as 1. The colour is not stored in the material here:
    // ReadVertex multiplies it into each vertex.
    for (size_t c = 0; c < 4 && c < f.size(); ++c) p.Factor[c] = isfinite(f[c]) ? float(f[c]) : 1.0f;
  }
  *drawn = true;
  return true;
}

// Triangle lists in the engine's winding: mirroring into the engine's space
// turns every triangle over, unless the node's transform mirrors it back.
template <typename Index>
void Reader::WriteIndices(const PrimitivePlan& plan, bool flips, Index* out) {
  // out needs room for NumIndices entries. Without a flip the triangle 0 1 2 is written as 0 2 1,
  // with one as 0 1 2; the first corner stays first either way.
  uint32_t corner[3];
  for (size_t k = 0; k < plan.NumIndices / 3; ++k, out += 3) {
    TriangleAt(plan, k, corner);
    out[0] = Index(corner[0]);
    out[1] = Index(corner[flips ? 1 : 2]);
    out[2] = Index(corner[flips ? 2 : 1]);
  }
}

// Reads a vertex's own attributes (no normals or tangents computed yet).
bool Reader::ReadVertex(const PrimitivePlan& p, size_t i, const std::vector<int32_t>* jointBones,
                        dvCModelVertex* v) {
  // Expects *v zeroed: attributes the primitive does not have are not written and so stay zero.
  ReadFloats(p.Positions, i, 3, v->Position);
  for (int c = 0; c < 3; ++c)
    if (!isfinite(v->Position[c]))
      return Fail(Reason, p.Where + " position " + Num(i) + " is not a finite number");
  if (p.HasNormals) ReadFloats(p.Normals, i, 3, v->Normal);
  if (p.HasUv0) ReadFloats(p.Uv0, i, 2, v->TexCoord0);
  if (p.HasUv1) ReadFloats(p.Uv1, i, 2, v->TexCoord1);
  // Starts as opaque white, so colours without alpha leave it at 1, and without any colours the
  // material's factor is what remains.
  float rgba[4] = {1, 1, 1, 1};
  if (p.HasColours) ReadFloats(p.Colours, i, p.Colours.Components, rgba);
  // Packed as alpha, red, green, blue from the top byte down. Red (1, 0, 0, 1) with a factor of
  // (0.5, 1, 1, 1) gives 0xFF800000.
  v->Colour = uint32_t(ToByte(rgba[3] * p.Factor[3])) << 24 | uint32_t(ToByte(rgba[0] * p.Factor[0])) << 16 |
              uint32_t(ToByte(rgba[1] * p.Factor[1])) << 8 | uint32_t(ToByte(rgba[2] * p.Factor[2]));
  // Joints without weights, or weights without joints, are of no use: the blend fields then stay
  // zero, as they do for a node without a skin.
  if (!jointBones || !p.HasJoints0 || !p.HasWeights0) return true;
  // Up to eight influences; the four largest stay, renormalised.
  uint32_t joint[8] = {};
  float weight[8] = {};
  // The second set counts only when both its halves are there.
  const int sets = p.HasJoints1 && p.HasWeights1 ? 2 : 1;
  for (int s = 0; s < sets; ++s)
    for (int c = 0; c < 4; ++c) {
      joint[s * 4 + c] = ReadInteger(s ? p.Joints1 : p.Joints0, i, c);
      weight[s * 4 + c] = ReadComponent(s ? p.Weights1 : p.Weights0, i, c);
      // Set to zero before the sort, because a NaN among the weights would break the ordering the
      // sort depends on.
      if (!isfinite(weight[s * 4 + c]) || weight[s * 4 + c] < 0) weight[s * 4 + c] = 0;
    }
  // The slots are sorted, not the values, so joint and weight stay paired. Equal weights keep the
  // file's order, which makes the choice of four the same every time.
  int order[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  std::stable_sort(order, order + 4 * sets, [&](int a, int b) { return weight[a] > weight[b]; });
  float sum = 0;
  // Weights 0.4, 0.2 and four times 0.1 keep the first four, with a sum of 0.8; divided by it they
  // become 0.5, 0.25, 0.125 and 0.125, which add up to 1 again.
  for (int c = 0; c < 4; ++c) sum += weight[order[c]];
  for (int c = 0; c < 4; ++c) {
    const int k = order[c];
    // Skipped before its joint is looked at, so an unused influence may name any joint without
    // failing the file.
    if (weight[k] == 0) continue;
    if (joint[k] >= jointBones->size())
      return Fail(Reason, p.Where + " vertex " + Num(i) + " names joint " + Num(joint[k]) + " of a skin with " +
                              Num(jointBones->size()));
    const int32_t bone = (*jointBones)[joint[k]];
    // Blend indices are single bytes, and the number stored is the bone's in the whole model and
    // not the joint's in its skin.
    if (bone > 255)
      return Fail(Reason, p.Where + " vertex " + Num(i) + " uses bone " + std::to_string(bone) +
                              ", beyond the 256 a vertex can name");
    v->BlendIndices[c] = uint8_t(bone);
    v->BlendWeights[c] = sum > 0 ? weight[k] / sum : 0;
  }
  return true;
}

// Places a finished vertex with the node's transform and writes it out.
bool Reader::PlaceVertex(const PrimitivePlan& p, size_t i, const Transform& transform, dvCModelVertex* v,
                         dvCModelVertex* out) {
  // Changes *v itself, so a vertex must be placed once and only after its tangent and binormal are
  // complete.
  TransformVertex(transform, v);
  // A finite position and a finite matrix can still overflow together, and a single infinite
  // corner would spoil the bounds grown below.
  for (float value : v->Position)
    if (!isfinite(value)) return Fail(Reason, p.Where + " position " + Num(i) + " is not finite once placed");
  dvGrowBounds(Data, v->Position);
  memcpy(out, v, sizeof(*v));
  return true;
}

bool Reader::WriteVertices(const PrimitivePlan& p, const Transform& transform,
                           const std::vector<int32_t>* jointBones, dvCModelVertex* out) {
  if (p.HasNormals && p.HasTangents) {
    // Everything is in the file: each vertex is made whole and written once.
    for (size_t i = 0; i < p.Count; ++i) {
      dvCModelVertex v = {};
      if (!ReadVertex(p, i, jointBones, &v)) return false;
      float tangent[4];
      ReadFloats(p.Tangents, i, 4, tangent);
      memcpy(v.Tangent, tangent, sizeof(v.Tangent));
      // The fourth tangent component carries only a sign, which says on which side the binormal
      // lies. Zero and above count as positive.
      dvMakeBinormal(&v, tangent[3] < 0 ? -1.0f : 1.0f);
      if (!PlaceVertex(p, i, transform, &v, out + i)) return false;
    }
    return true;
  }
  // Normals or tangents come from the triangles, so the vertices are made
  // here first.
  std::vector<dvCModelVertex> vertices(p.Count);  // zeroed
  for (size_t i = 0; i < p.Count; ++i)
    if (!ReadVertex(p, i, jointBones, &vertices[i])) return false;
  // In glTF's winding and not the engine's, so that computed normals face outwards as the file
  // means them; WriteIndices turns the order separately.
  std::vector<uint32_t> triangles(p.NumIndices);
  for (size_t k = 0; k < p.NumIndices / 3; ++k) TriangleAt(p, k, &triangles[3 * k]);
  // Normals must be there before the binormals are made further down, whichever way the tangents
  // come.
  if (!p.HasNormals) dvComputeNormals(vertices, triangles);
  std::vector<float> signs;
  if (p.HasTangents) {
    signs.resize(p.Count);
    for (size_t i = 0; i < p.Count; ++i) {
      float tangent[4];
      ReadFloats(p.Tangents, i, 4, tangent);
      memcpy(vertices[i].Tangent, tangent, sizeof(vertices[i].Tangent));
      signs[i] = tangent[3] < 0 ? -1.0f : 1.0f;
    }
  } else {
    dvComputeTangents(vertices, triangles, p.HasUv0, &signs);
  }
  dvComputeBinormals(vertices, signs);
  // Placed last, so that normals and tangents are computed in the mesh's own space and go through
  // the node's transform together with the positions.
  for (size_t i = 0; i < p.Count; ++i)
    if (!PlaceVertex(p, i, transform, &vertices[i], out + i)) return false;
  return true;
}

}  // namespace


bool dvCleanRelativeName(const std::string& name, std::string* clean) {
  clean->clear();
  // Both kinds of slash count, because either may begin an absolute path depending on the
  // platform.
  if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
  // A colon would allow a drive letter or a scheme such as "file:". A zero byte would cut the name
  // short where it is passed on as a C string, so the name opened would not be the name checked.
  if (name.find(':') != std::string::npos || name.find('\0') != std::string::npos) return false;
  size_t start = 0;
  // Splits at either slash and joins the parts again with "/": "a/./b\\c.png" with one backslash
  // becomes "a/b/c.png". The loop ends because start moves past the end after the last part.
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(start, end - start);
    // Refused wherever it stands, even in "a/../b", which would stay inside the folder.
    if (part == "..") return false;
    if (!part.empty() && part != ".") {
      if (!clean->empty()) *clean += '/';
      *clean += part;
    }
    start = end + 1;
  }
  // A name made only of dots and slashes, such as "./", leaves nothing and is no file.
  return !clean->empty();
}

bool dvReadGltf(const uint8_t* bytes, size_t size, dvFetchModelFile fetch, void* context,
                dvModelData* data, std::string* reason, const dvModelSink* sink) {
  *data = dvModelData();
  reason->clear();
  if (!bytes || size == 0) return Fail(reason, "the file is empty");
  // Keeps the length within the 32 bits in which the library takes it.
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
  std::vector<BufferSpan> inChunk;
  // Must outlive the parse: bytes is pointed into it below. The BIN chunk is still read from the
  // caller's memory, which bin and the spans point to.
  std::string glb;  // what the library reads of a binary file
  if (binary) {
    if (!TakeChunkBuffers(&document, bin, binSize, &inChunk, reason)) return false;
    try {
      // Written out again because TakeChunkBuffers has changed the lengths in the document; the
      // library must see those and not the original text.
      glb = MakeGlb(document.dump());
    } catch (...) {
      return Fail(reason, "the JSON cannot be read back");
    }
    bytes = reinterpret_cast<const uint8_t*>(glb.data());
    size = glb.size();
  }

  FetchContext fetchContext;
  fetchContext.Fetch = fetch;
  fetchContext.Context = context;
  tinygltf::Model model;
  if (!ParseWithLibrary(bytes, size, &fetchContext, &model, reason)) return false;

  // One span for each of the library's buffers. inChunk is empty for a text file, or when no
  // buffer lies in the chunk, hence the test of i against its size.
  std::vector<BufferSpan> buffers(model.buffers.size());
  for (size_t i = 0; i < buffers.size(); ++i)
    buffers[i] = i < inChunk.size() && inChunk[i].Data
                     ? inChunk[i]
                     : BufferSpan{model.buffers[i].data.data(), model.buffers[i].data.size()};
  Reader reader(model, buffers, data, sink, reason);
  // What had been gathered so far is thrown away, warnings included, so a failed read leaves empty
  // data and a reason.
  if (!reader.Run()) {
    *data = dvModelData();
    return false;
  }
  return true;
}
