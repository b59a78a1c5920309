// First-person camera: an eye, two angles, and walking on level ground.
#include "dvCFirstPersonCamera.h"

#include <math.h>

#include "dvCCameraRig.h"

// Both angles go through the same wrap and clamp as in Turn, so the stored ranges hold from the
// start. The position is taken unchecked; a value that is not finite shows up only when Apply
// fails.
void dvCFirstPersonCamera::Init(const dvCVector3& position, float yaw, float pitch) {
  Position = position;
  Yaw = dvCCameraRig::WrapYaw(yaw);
  Pitch = dvCCameraRig::ClampPitch(pitch);
}

void dvCFirstPersonCamera::Turn(float yawDegrees, float pitchDegrees) {
  Yaw = dvCCameraRig::WrapYaw(Yaw + yawDegrees);
  Pitch = dvCCameraRig::ClampPitch(Pitch + pitchDegrees);
}

dvCVector3 dvCFirstPersonCamera::WalkDirection(float forward, float right) const {
  const dvCVector3 ahead = dvCCameraRig::Forward(Yaw, 0.0f);
  // Right-handed, +Y up: right = ahead x up = (-ahead.z, 0, ahead.x).
  double x = ahead.x * forward - ahead.z * right;
  // At yaw 0 ahead is (0, 0, 1), so right = 1 alone gives (-1, 0, 0): world -X is on the right
  // when looking along +Z.
  double z = ahead.z * forward + ahead.x * right;
  const double length = sqrt(x * x + z * z);
  dvCVector3 d = {0.0f, 0.0f, 0.0f};
  // Normalising keeps a diagonal walk no faster than a straight one, but it also drops the input's
  // strength: forward 0.5 gives the same direction as forward 1. NaN input fails the test and
  // leaves zero.
  if (length > 0.0 && length < 1e300) d.Set((float)(x / length), 0.0f, (float)(z / length));
  return d;
}

void dvCFirstPersonCamera::Walk(float forward, float right, float up, float distance) {
  const dvCVector3 d = WalkDirection(forward, right);
  Position.x += d.x * distance;
  // The vertical part stays outside the normalising, so forward 1, up 1 and distance 2 move the
  // eye 2 level and 2 up.
  Position.y += up * distance;
  Position.z += d.z * distance;
}

bool dvCFirstPersonCamera::Apply(dvCCamera* camera) const {
  const dvCVector3 f = dvCCameraRig::Forward(Yaw, Pitch);
  const dvCVector3 target = {Position.x + f.x, Position.y + f.y, Position.z + f.z};
  const dvCVector3 up = {0.0f, 1.0f, 0.0f};
  return dvCCameraRig::LookAt(camera, Position, target, up);
}
