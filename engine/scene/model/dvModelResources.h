// Making a model's device resources from a file: the reader its name says
// writes the geometry straight into locked managed-pool buffers (which
// survive a device reset), then the meshes, their materials with their
// texture references, the bones, the bounds and the pose copy are made in
// one place. A failure at any step gives back what was made.
#pragma once

#include <string>
#include <vector>

#include "dvModelData.h"

struct dvCModel;
class dvCModelManager;
struct dvModelFile;
struct dvGltfPick;

/// Reads file (the .x reader when isX, else glTF's, with the pose copy for a
/// file with skins, clips or morph targets, or for any while the manager's
/// PoseStaticFiles is set) and makes the model called name
/// in manager: the model, or null with *reason and nothing left behind. The
/// clips stay in data->Clips for the manager. A glTF file's pick, when
/// given, says which scene and nodes are read.
dvCModel* dvMakeModel(dvCModelManager* manager, const char* name, dvModelFile* file, bool isX, dvModelData* data,
                      std::string* reason, const dvGltfPick* pick = nullptr);

/// Makes the model called name in manager from geometry made in memory (the
/// meshes' vectors filled, no images): the model, or null with *reason and
/// nothing left behind.
dvCModel* dvMakeModelFromData(dvCModelManager* manager, const char* name, dvModelData* data, std::string* reason);

/// Gives model the pose copy in data when its n-th draw is the model's n-th
/// mesh and its primitives the mesh's ranges, so that instances draw with the
/// model's own materials; false with *reason (the copy left in data) when it
/// does not match, or memory runs out.
bool dvKeepPose(dvCModel* model, dvModelData& data, std::string* reason);

struct dvCMaterial;
struct dvCTexture;
struct dvMaterialParameters;

/// One texture reference per image of data, in its order (embedded images
/// named "<file>#image<N>", files after where they were found); false with
/// *reason, and nothing held, when one cannot be made.
bool dvTakeImageTextures(const dvModelFile& file, const dvModelData& data, std::vector<dvCTexture*>* textures,
                         std::string* reason);
/// Gives back the references dvTakeImageTextures took.
void dvGiveBackImageTextures(std::vector<dvCTexture*>* textures);
/// A mesh material drawn as the file's material says, its parameters
/// (dvMaterialParameters.h: the linear factors, each texture's transform and
/// sampler), and a reference of its own to each slot's texture (images:
/// dvTakeImageTextures's).
void dvMakeMaterial(const dvModelMaterialData& from, const std::vector<dvCTexture*>& images, dvCMaterial* to,
                    dvMaterialParameters* parameters);
