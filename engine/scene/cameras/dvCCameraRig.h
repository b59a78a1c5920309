/// \file
/// Placing a camera from where it is and what it looks at, and the angle
/// convention the camera rigs (orbit, first and third person) share.
///
/// The engine's world is right-handed with +Y up. A camera looks along its
/// node's local +Z; LookAt builds that node so the camera at eye looks at
/// target with world "up" up on the screen, and world right on the right.
/// Angles are degrees. A view direction is given by a yaw and a pitch:
///   forward = (sin yaw cos pitch, sin pitch, cos yaw cos pitch)
/// so yaw 0 looks along +Z, yaw 90 along +X, yaw 180 along -Z; a positive
/// yaw turns the view to the left (counter-clockwise seen from above, the
/// right-hand rule about +Y), and a positive pitch looks up. The rigs keep
/// the pitch within -89..89 degrees, so that "up" is never along the view.
///
/// Every rig keeps the camera's own order: it sets the node's Local, then
/// calls UpdateView and UpdateFrustum.
#pragma once

#include "dvCCamera.h"
#include "dvCVector3.h"

/// \copydoc dvCCameraRig.h
class dvCCameraRig {
 public:
  /// Highest pitch a rig takes, degrees (and its negative the lowest).
  static const int kMaxPitch = 89;

  /// Places the camera at eye looking at target (both in the space of the
  /// node's parent: the world for a camera without one) with up as the screen's up
  /// (up need not be unit or square to the view; when it lies along the view,
  /// (0, 0, -1) is used, and when that does too, (0, 1, 0)). Sets the node's
  /// Local, then UpdateView and UpdateFrustum. False after an error line,
  /// the camera unchanged, for a null camera, eye equal to target, or
  /// anything not finite.
  static bool LookAt(dvCCamera* camera, const dvCVector3& eye, const dvCVector3& target,
                     const dvCVector3& up);
  /// The unit view direction of a yaw and a pitch, degrees (see above).
  static dvCVector3 Forward(float yawDegrees, float pitchDegrees);
  /// The pitch clamped to -kMaxPitch..kMaxPitch (NaN gives 0).
  static float ClampPitch(float pitchDegrees);
  /// The yaw brought into -180..180 (not finite gives 0).
  static float WrapYaw(float yawDegrees);
};
