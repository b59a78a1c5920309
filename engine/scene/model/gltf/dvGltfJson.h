// The glTF reader's JSON checks, shared by dvGltfDocument.cpp (which parses
// through the library) and dvGltfJsonChecks.cpp (which checks): before the
// library sees a document, its nesting, version, every property's type and
// every index against the array it names, and the extensions it requires.
#pragma once

#include <stddef.h>

#include <string>

#include "dvGltfParts.h"
#include <nlohmann/json.hpp>

namespace dvGltf {

/// Parses the JSON text into *parsed, drops what the reader never reads
/// (extras, extensions other than the texture transform) and checks the
/// rest; false with *reason.
bool CheckJson(const char* text, size_t length, nlohmann::json* parsed, std::string* reason);

}  // namespace dvGltf
