/// \file
/// A third-person camera: it follows a target (a character's position)
/// from behind and above, looking at a point over it, turned by yaw and pitch
/// (the convention of dvCCameraRig.h; put Yaw at the character's heading to
/// look the way it faces). Given a triangle tree, it casts a ray from the
/// looked-at point back to where it would be and comes in front of the first
/// wall, Clearance short of it, so that a wall never comes between the
/// camera and the character.
#pragma once

#include "dvCCamera.h"
#include "dvCTriangleTree.h"
#include "dvCVector3.h"

/// \copydoc dvCThirdPersonCamera.h
class dvCThirdPersonCamera {
 public:
  dvCVector3 Target;  ///< the followed point (a character's feet or centre)
  float Yaw;          ///< degrees: the way the camera looks, -180..180 after Turn
  float Pitch;        ///< degrees, -89..89; negative looks down on the target
  float Distance;     ///< behind the looked-at point along the view, units; 4 after Init
  float LookHeight;   ///< the looked-at point is this far above Target; 1.5 after Init
  float Clearance;    ///< kept between the camera and a wall, units; 0.2 after Init

  /// Follows target looking along yaw, pitch -15 degrees, with the defaults above.
  void Init(const dvCVector3& target, float yaw);
  /// Adds to the yaw and pitch (degrees), the pitch clamped, the yaw wrapped.
  void Turn(float yawDegrees, float pitchDegrees);
  /// The looked-at point: Target raised by LookHeight.
  dvCVector3 LookPoint() const;
  /// Where the camera goes: LookPoint - Forward(Yaw, Pitch) x Distance, brought
  /// in front of the first triangle of the tree in between (no tree: null).
  dvCVector3 Eye(const dvCTriangleTree* tree) const;
  /// Places the camera at Eye(tree) (dvCCameraRig::LookAt); false after its error line.
  bool Apply(dvCCamera* camera, const dvCTriangleTree* tree) const;
};
