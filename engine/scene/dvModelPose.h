// Posing a model on the processor: the reference the device's skinning is
// held to, and what a device without vertex shaders draws. Free of Windows
// headers, like the readers.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "dvAnimationClip.h"
#include "dvModelData.h"

/// Writes the posed position of every drawn vertex (three floats each, each
/// triangle's corners in glTF's order, draw by draw) at the given time of
/// the clip (null: the rest pose), at most capacity vertices; returns how
/// many the pose has, written or not. Node transforms, morph weights (the
/// clip's, else the node's, else the mesh's), then skins (joint world x
/// inverse bind matrix; the skinned node's own transform is not used) or
/// the node's world transform, in the file's own coordinates.
size_t dvPoseModel(const dvModelPoseData& pose, const dvAnimationClip* clip, float seconds, float* out,
                   size_t capacity);
