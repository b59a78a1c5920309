// Making a loaded world's sections: the still triangles of a level, as the
// glTF reader hands them over (world space, in the meshes' vectors), grouped
// into sections by space, each section one mesh with a range per material in
// device buffers, and the triangle tree over them. The world manager's Load
// finds and reads the file and places the moving part; this is the rest.
#pragma once

#include <d3d9.h>
#include <stdint.h>

#include <string>

#include "dvModelData.h"

struct dvCWorld;
class dvCWorldManager;
struct dvModelFile;

/// Most triangles a section holds: its vertices then fit 16-bit indices.
const uint32_t kLevelMaxSectionTriangles = 4096;
/// Fewest triangles a section is cut down to (a small level still gets a few sections).
const uint32_t kLevelMinSectionTriangles = 256;

/// Makes the world called name in manager from data's meshes (their vectors
/// are emptied on the way): its sections, blocks and level (tree included).
/// Null with *reason, and nothing left behind, when the device or memory
/// fails. *numTextures gets the texture references taken (images drawn).
dvCWorld* dvBuildLevel(IDirect3DDevice9* device, dvCWorldManager* manager, const char* name, const dvModelFile& file,
                       dvModelData* data, uint32_t* numTextures, std::string* reason);

/// The triangles per section for a level of numTriangles: about a 64th of the
/// level, between kLevelMinSectionTriangles and kLevelMaxSectionTriangles.
uint32_t dvLevelSectionSize(uint64_t numTriangles);
