// Finding and reading model files: a model is looked for by the texture
// manager's own search walk (dvCTextureManager::Search: each texture search
// folder on disk, then the same folders in the archive catalogue, the working
// directory's archives before "data/"), and the files it names are read
// beside it, on disk or in the catalogue as it came.
#pragma once

#include <windows.h>
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

// Where a model came from: its folder on disk or in the archive catalogue,
// which the files it names are looked up relative to.
// A file on disk is mapped rather than read: a large model's bytes are paged
// in as the reader walks them instead of being copied whole into fresh
// memory first. Only readers share it while it is mapped.
struct dvModelFile {
  std::string Path;    // as opened: a disk path or a catalogued member name
  std::string Folder;  // Path up to its last slash, with the slash; or empty
  bool InArchive = false;
  std::vector<uint8_t> Bytes;             // a member read from the catalogue
  HANDLE File = INVALID_HANDLE_VALUE;     // a file on disk, and its view
  HANDLE Mapping = nullptr;
  const void* View = nullptr;
  const uint8_t* Data = nullptr;  // the file's bytes, wherever they are
  size_t Size = 0;
};

/// Finds a model file by name (see above) and maps or reads it into *out;
/// false when no place has it (or none that holds it can be opened).
bool dvFindModelFile(const char* name, dvModelFile* out);
/// Lets go of what dvFindModelFile opened; harmless when nothing is.
void dvCloseModelFile(dvModelFile* file);
/// A dvFetchModelFile (dvGltfReader.h) for files beside the model (context: the dvModelFile).
bool dvFetchBesideModel(void* context, const char* relativeName, std::vector<uint8_t>* bytes,
                        std::string* reason);
/// Whether name ends in suffix (lower case), whatever the case of name's letters.
bool dvEndsWith(const char* name, const char* suffix);
