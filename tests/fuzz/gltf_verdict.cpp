// The engine's verdict on glTF files, for the outside oracles
// (tests/oracle/gltf_validator_oracle.js): dvReadGltf on each file given,
// one line per file on stdout, in the order given:
//     PATH ok
//     PATH refused: REASON
// With --counts first, a loaded file's line also gives what the model draws
// as the model manager's "Loading model" line counts it (to set beside
// tools/gltf_counts.py): "PATH ok MESHES VERTICES TRIANGLES MATERIALS
// TEXTURES BONES".
// A file the model names (a .bin) is read from disk, only inside the model's
// own folder; a name that is not clean (dvCleanRelativeName) is refused.
// Built natively with AddressSanitizer and UndefinedBehaviorSanitizer
// (tests/fuzz/CMakeLists.txt), so a reader that crashes or reads out of
// bounds ends the run with the sanitizer's report, never with a verdict.
// Only dvGltfReader.h is used.
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dvGltfReader.h"

namespace {

bool ReadWhole(const std::string& path, std::vector<uint8_t>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool FetchBeside(void* context, const char* name, std::vector<uint8_t>* bytes, std::string* reason) {
  const std::string& folder = *static_cast<const std::string*>(context);
  std::string clean;
  if (!dvCleanRelativeName(name, &clean)) {
    *reason = std::string("\"") + name + "\" is not a name inside the model's folder";
    return false;
  }
  if (!ReadWhole(folder + clean, bytes)) {
    *reason = "\"" + clean + "\" cannot be read";
    return false;
  }
  return true;
}

// Reasons are printed on one line.
std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const bool counts = argc > 1 && strcmp(argv[1], "--counts") == 0;
  if (argc < 2 + counts) {
    fprintf(stderr, "usage: gltf_verdict [--counts] FILE...\n");
    return 2;
  }
  for (int i = 1 + counts; i < argc; ++i) {
    const std::string path = argv[i];
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::vector<uint8_t> bytes;
    std::string reason;
    dvModelData model;
    bool ok = false;
    if (!ReadWhole(path, &bytes))
      reason = "the file cannot be read";
    else
      ok = dvReadGltf(bytes.data(), bytes.size(), &FetchBeside, const_cast<std::string*>(&folder), &model,
                      &reason);
    if (ok && counts)
      printf("%s ok %zu %u %u %zu %zu %zu\n", path.c_str(), model.Meshes.size(), model.NumVertices,
             model.NumTriangles, model.Materials.size(), model.Images.size(), model.Bones.size());
    else if (ok)
      printf("%s ok\n", path.c_str());
    else
      printf("%s refused: %s\n", path.c_str(), OneLine(reason.empty() ? "(no reason given)" : reason).c_str());
    fflush(stdout);
  }
  return 0;
}
