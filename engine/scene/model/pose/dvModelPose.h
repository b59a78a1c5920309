// Posing a model on the processor: the reference the device's skinning is
// held to, and what a device without vertex shaders draws. A pose state is
// made once per model instance (everything it needs allocated then), and
// evaluating a clip into it, or writing its vertices, allocates nothing.
// Free of Windows headers, like the readers.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "dvAnimationClip.h"
#include "dvModelData.h"

/// One pose of a model: per node its transform and morph weights, then its
/// world matrix.
struct dvPoseState {
  struct Node {
    float Translation[3], Rotation[4], Scale[3];
    bool Animated;       // a clip moved its translation, rotation or scale
    uint32_t Weights;    // offset of its morph weights in WeightPool
    uint32_t NumWeights; // its mesh's targets (0 without a mesh)
  };
  const dvModelPoseData* Data = nullptr;
  std::vector<Node> Nodes;
  std::vector<float> WeightPool;
  std::vector<dvCMatrix> Worlds;   ///< per node, after dvEvaluatePose
  std::vector<uint32_t> Order;     ///< nodes, every parent before its children
  std::vector<uint32_t> Cursors;   ///< per sampler of the clip last evaluated
  std::vector<float> Value;        ///< one sampled value
  std::vector<dvCMatrix> Palette;  ///< one skin's joint matrices
};

/// Makes the state for a model's pose data (every buffer sized here), at
/// rest; false (the state emptied) when memory runs out. The data must
/// outlive the state.
bool dvInitPoseState(dvPoseState* state, const dvModelPoseData& data, uint32_t maxSamplers, uint32_t maxWidth);

/// Poses every node at seconds of clip (null: the rest pose). The clip must
/// have at most the maxSamplers and maxWidth the state was made for.
void dvEvaluatePose(dvPoseState* state, const dvAnimationClip* clip, float seconds);

/// Writes the posed position of every drawn vertex (three floats each, each
/// triangle's corners in glTF's order, draw by draw), at most capacity
/// vertices; returns how many the pose has. Morph weights (the clip's, else
/// the node's, else the mesh's), then skins (joint world x inverse bind
/// matrix; the skinned node's own transform is not used) or the node's world
/// transform, in the file's own coordinates. A coordinate that overflows a
/// float (huge morph offsets times huge weights) is written as 0.
size_t dvWritePose(dvPoseState* state, float* out, size_t capacity);

/// True when the transform mirrors (its 3x3 part has a negative determinant):
/// triangles placed by it turn over.
bool dvMirrors(const dvCMatrix& m);

/// The matrix that places a draw's unskinned vertices (its node's world), or
/// for a skinned one its first joint's (which decides its winding). Valid
/// after dvEvaluatePose; skins need dvSkinPalette first.
const dvCMatrix& dvDrawPlacement(const dvPoseState* state, const dvModelPoseDraw& draw, bool skinned);

/// Fills state->Palette with the draw's skin's joint matrices (inverse bind
/// matrix x joint world); false when the draw has no skin.
bool dvSkinPalette(dvPoseState* state, const dvModelPoseDraw& draw);

/// The vertices of a drawn primitive as an instance draws them: one per
/// vertex of the file, or for a flat primitive one per triangle corner.
inline size_t dvPosedVertexCount(const dvModelPosePrimitive& primitive) {
  return primitive.Flat ? primitive.Corners.size() : primitive.Positions.size() / 3;
}

/// Writes the dvPosedVertexCount vertices of one drawn primitive posed on the
/// processor, in the order dvInstanceGeometry keeps them: morphed by the node's
/// weights, skinned by state->Palette (dvSkinPalette first) or placed by the
/// node's world, in the model's own space, normals turned likewise (a flat
/// primitive's from its posed triangle, facing glTF's front); texture
/// coordinates and colour as drawn, blend weights zero. Returns the count.
size_t dvWritePosedPrimitive(const dvPoseState* state, const dvModelPoseDraw& draw,
                             const dvModelPosePrimitive& primitive, dvCModelVertex* out);

/// The largest sampler count and value width over a model's clips, for
/// dvInitPoseState.
void dvClipNeeds(const dvAnimationClip* const* clips, uint32_t numClips, uint32_t* maxSamplers, uint32_t* maxWidth);

struct dvCModel;
/// Readies state for the model (its pose data made on first use, see
/// dvCModelManager::Pose); false after an error line when there is none, or
/// with *outOfMemory set (when given) when memory ran out.
bool dvPreparePose(dvCModel* model, dvPoseState* state, bool* outOfMemory = nullptr);
/// The block of the model's clip, or null for -1 and clips it lacks.
const dvAnimationClip* dvModelClip(const dvCModel* model, int32_t clip);
