// Making a model's device resources from a file: the reader its name says
// writes the geometry straight into locked managed-pool buffers (which
// survive a device reset), then the meshes, their materials with their
// texture references, the bones, the bounds and the pose copy are made in
// one place. A failure at any step gives back what was made.
#pragma once

#include <string>

#include "dvModelData.h"

struct dvCModel;
class dvCModelManager;
struct dvModelFile;

/// Reads file (the .x reader when isX, else glTF's, with the pose copy for a
/// file with skins, clips or morph targets, or for any while the manager's
/// PoseStaticFiles is set) and makes the model called name
/// in manager: the model, or null with *reason and nothing left behind. The
/// clips stay in data->Clips for the manager.
dvCModel* dvMakeModel(dvCModelManager* manager, const char* name, dvModelFile* file, bool isX, dvModelData* data,
                      std::string* reason);

/// Makes the model called name in manager from geometry made in memory (the
/// meshes' vectors filled, no images): the model, or null with *reason and
/// nothing left behind.
dvCModel* dvMakeModelFromData(dvCModelManager* manager, const char* name, dvModelData* data, std::string* reason);

/// Gives model the pose copy in data when its n-th draw is the model's n-th
/// mesh and its primitives the mesh's ranges, so that instances draw with the
/// model's own materials; false with *reason (the copy left in data) when it
/// does not match, or memory runs out.
bool dvKeepPose(dvCModel* model, dvModelData& data, std::string* reason);
