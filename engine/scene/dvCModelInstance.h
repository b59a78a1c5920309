/// \file
/// Model instance: one playing copy of a model's pose. Any number of
/// instances share one loaded model (its geometry, textures and clips) and
/// each plays its own clip at its own time. Everything an instance needs is
/// allocated by Init; playing (Advance, SetTime) and reading the pose
/// allocate nothing. The program owns its instances: Clear, Init after the
/// model is loaded, Shutdown before the model is destroyed. The pose is
/// evaluated on the processor (dvCModelManager::Pose's evaluation); Draw
/// skins on the device where it can (see dvCModelManager::SkinOnProcessor).
#pragma once

#include <stdint.h>

#include "dvCMatrix.h"

struct dvCModel;
struct dvPoseState;

/// \copydoc dvCModelInstance.h
class dvCModelInstance {
 public:
  dvCModel* Model;     ///< the model it poses; not owned
  dvPoseState* State;  ///< owned: the pose and what evaluating it needs
  int32_t Clip;        ///< the clip playing (index into the model's Clips), -1 for the rest pose
  float Time;          ///< seconds on the clip's own time line (its key times)
  float Speed;         ///< how fast Advance moves Time: 1 is real time
  bool Looping;        ///< at the clip's end Time wraps to its start, else it stays at the end
  bool Paused;         ///< Advance leaves Time where it is

  /// Sets every field to zero.
  void Clear();
  /// Readies the instance for a loaded glTF model, at its rest pose, playing
  /// nothing, Speed 1. False after an error line for a model with nothing to
  /// pose (a .x file, or a file that cannot be read again) or out of memory.
  bool Init(dvCModel* model);
  /// Frees what Init made and clears the instance.
  void Shutdown();
  /// Plays clip from its first key (looped or once), or the rest pose for
  /// -1; false, and nothing changed, for a clip the model does not have.
  bool Play(int32_t clip, bool loop);
  /// Moves Time on by seconds x Speed (unless paused), wrapping or stopping
  /// at the clip's end, and poses the model there.
  void Advance(float seconds);
  /// Sets Time (clamped to the clip's first and last key) and poses the model there.
  void SetTime(float seconds);
  /// The world matrix of node n in the model's own space (glTF node order), or null.
  const dvCMatrix* NodeWorld(uint32_t n) const;
  /// Writes the posed vertices as dvCModelManager::Pose does (three floats
  /// each, at most capacity); returns how many the pose has.
  uint32_t WritePose(float* positions, uint32_t capacity) const;
  /// Draws the model in its current pose with the given world matrix through
  /// the current camera, lit as dvCModelManager::Draw lights: each mesh
  /// placed by its node, skins skinned by a vs_2_0 shader where the device
  /// has one (on the processor otherwise, and always for meshes with morph
  /// targets). Allocates nothing; draws nothing without a device.
  void Draw(const dvCMatrix& world) const;
  /// Queues the model in its current pose for dvCModelManager::DrawQueued,
  /// as dvCModelManager::Queue says: the instance must not advance, nor go,
  /// before it. Allocates nothing.
  void Queue(const dvCMatrix& world) const;
};
