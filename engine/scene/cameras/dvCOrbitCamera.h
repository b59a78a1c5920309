/// \file
/// An orbit camera: it circles a target point at a distance, turned by yaw
/// and pitch (the convention of dvCCameraRig.h: the camera looks along
/// Forward(Yaw, Pitch), so a positive yaw turns the view left and carries the
/// camera round to the right of the target), and zoomed by distance. A model
/// viewer's camera.
#pragma once

#include "dvCCamera.h"
#include "dvCVector3.h"

/// \copydoc dvCOrbitCamera.h
class dvCOrbitCamera {
 public:
  dvCVector3 Target;   ///< the point looked at and circled
  float Yaw;           ///< degrees, -180..180 after Turn
  float Pitch;         ///< degrees, -89..89; positive looks up, so the camera sits below the target
  float Distance;      ///< from the target, MinDistance..MaxDistance
  float MinDistance;   ///< 0.1 after Init
  float MaxDistance;   ///< 1000 after Init

  /// Looks at target from distance, along yaw and pitch (degrees).
  void Init(const dvCVector3& target, float yaw, float pitch, float distance);
  /// Adds to the yaw and pitch (degrees), the pitch clamped, the yaw wrapped.
  void Turn(float yawDegrees, float pitchDegrees);
  /// Multiplies the distance by factor (below 1 comes nearer), clamped to
  /// MinDistance..MaxDistance; a factor that is not positive is ignored.
  void Zoom(float factor);
  /// Where the camera is: Target - Forward(Yaw, Pitch) x Distance.
  dvCVector3 Eye() const;
  /// Places the camera (dvCCameraRig::LookAt); false after its error line.
  bool Apply(dvCCamera* camera) const;
};
