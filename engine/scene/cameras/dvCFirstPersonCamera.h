/// \file
/// A first-person camera: an eye position turned by yaw and pitch (the
/// convention of dvCCameraRig.h: a positive yaw turns left, a positive pitch
/// looks up), moved by Walk along the level ground in the way it faces. Put
/// Position at a walking body's eye height each frame to walk a level.
#pragma once

#include "dvCCamera.h"
#include "dvCVector3.h"

/// \copydoc dvCFirstPersonCamera.h
class dvCFirstPersonCamera {
 public:
  dvCVector3 Position;  ///< the eye
  float Yaw;            ///< degrees, -180..180 after Turn
  float Pitch;          ///< degrees, -89..89

  /// Puts the eye at position looking along yaw and pitch (degrees).
  void Init(const dvCVector3& position, float yaw, float pitch);
  /// Adds to the yaw and pitch (degrees), the pitch clamped, the yaw wrapped.
  void Turn(float yawDegrees, float pitchDegrees);
  /// The unit direction of a walk on level ground: forward along the yaw
  /// (the pitch left out) times forward plus the camera's right times right;
  /// (0, 0, 0) when both are 0. The caller scales it by a speed.
  dvCVector3 WalkDirection(float forward, float right) const;
  /// Moves Position by distance along WalkDirection(forward, right), and up by up.
  void Walk(float forward, float right, float up, float distance);
  /// Places the camera (dvCCameraRig::LookAt); false after its error line.
  bool Apply(dvCCamera* camera) const;
};
