// glTF 2.0 reader: the bytes of a .gltf (JSON) or .glb file, and a function
// that fetches the files it names (buffers), turned into CPU-side model data.
// Everything is validated before anything is handed over: a file that fails
// gives false and one reason, never a half-read model. No Windows headers and
// no device: the model manager creates the buffers and textures afterwards.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "dvModelData.h"

/// Fetches a file named by a model relative to the model's folder into *bytes;
/// false (with *reason set) when it is not there or cannot be read. The name
/// it gets never starts with a slash, holds no ':' and no ".." part.
typedef bool (*dvFetchModelFile)(void* context, const char* relativeName,
                                 std::vector<uint8_t>* bytes, std::string* reason);

/// Whether dvReadGltf also makes the processor's copy for posing
/// (dvModelData::Pose, with HasPose set).
enum dvEPoseCopy {
  dvPoseNone,        ///< the drawn geometry only
  dvPoseAlways,      ///< the copy too, whatever the file holds
  dvPoseIfAnimated,  ///< the copy when the file has skins, animations or morph targets
};

/// Reads a glTF 2.0 file (JSON or binary, told apart by its first bytes) into
/// *data, its geometry into the sink's memory (the meshes' vectors without
/// one); false with *reason set when the file cannot be drawn as a model.
/// The pose copy is made in the same read, as poseCopy says.
bool dvReadGltf(const uint8_t* bytes, size_t size, dvFetchModelFile fetch, void* context,
                dvModelData* data, std::string* reason, const dvModelSink* sink = nullptr,
                dvEPoseCopy poseCopy = dvPoseNone);
/// The same with the copy always (true) or never (false).
inline bool dvReadGltf(const uint8_t* bytes, size_t size, dvFetchModelFile fetch, void* context,
                       dvModelData* data, std::string* reason, const dvModelSink* sink, bool withPose) {
  return dvReadGltf(bytes, size, fetch, context, data, reason, sink, withPose ? dvPoseAlways : dvPoseNone);
}

/// A name from a model file (a clip's, a file's, a property's) as a message
/// or a record shows it: control characters (a NUL among them) written
/// \uXXXX, so that it is shown whole and keeps to one line; cut, at a whole
/// character or escape, to at most limit bytes.
std::string dvEscapedName(const std::string& name, size_t limit = SIZE_MAX);

/// Checks a name that a model file gives for another file: false for an
/// empty name, an absolute path, a drive or scheme (':'), or a ".." part.
/// *clean gets the name with "." parts and backslashes made plain slashes.
bool dvCleanRelativeName(const std::string& name, std::string* clean);
