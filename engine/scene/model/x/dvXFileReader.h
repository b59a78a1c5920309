// DirectX .x reader: the bytes of a .x file (text, binary or compressed) read
// by D3DX's own loader and turned into CPU-side model data in the engine's
// model vertex, one range per material. Texture file names are kept by their
// last part only, to be looked for beside the model and then in the texture
// search folders. Needs the device (D3DX builds its mesh on it).
#pragma once

#include <d3d9.h>
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "dvModelData.h"

/// Reads a .x file held in memory into *data, its geometry into the sink's
/// memory (the mesh's vectors without one); false with *reason set when
/// D3DX refuses it or it has nothing to draw.
bool dvReadXFile(IDirect3DDevice9* device, const uint8_t* bytes, size_t size, dvModelData* data,
                 std::string* reason, const dvModelSink* sink = nullptr);
