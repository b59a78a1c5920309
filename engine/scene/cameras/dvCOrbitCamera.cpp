// Orbit camera: a target, two angles and a distance, placed by look-at.
#include "dvCOrbitCamera.h"

#include "dvCCameraRig.h"

void dvCOrbitCamera::Init(const dvCVector3& target, float yaw, float pitch, float distance) {
  Target = target;
  MinDistance = 0.1f;
  MaxDistance = 1000.0f;
  Yaw = dvCCameraRig::WrapYaw(yaw);
  Pitch = dvCCameraRig::ClampPitch(pitch);
  // Zero, negative and NaN distances start at the minimum, because Zoom would otherwise have to
  // scale a meaningless value.
  Distance = distance > 0.0f ? distance : MinDistance;
  // A factor of 1 changes nothing but applies the clamp, so the limits must be set before this
  // call. A distance of 5000 becomes 1000.
  Zoom(1.0f);
}

void dvCOrbitCamera::Turn(float yawDegrees, float pitchDegrees) {
  Yaw = dvCCameraRig::WrapYaw(Yaw + yawDegrees);
  Pitch = dvCCameraRig::ClampPitch(Pitch + pitchDegrees);
}

void dvCOrbitCamera::Zoom(float factor) {
  if (!(factor > 0.0f)) return;
  float d = Distance * factor;
  // Written as a negated test so that a NaN product also lands on MinDistance. From 0.15, a factor
  // of 0.5 gives 0.075, which is raised to 0.1.
  if (!(d >= MinDistance)) d = MinDistance;
  if (d > MaxDistance) d = MaxDistance;
  Distance = d;
}

dvCVector3 dvCOrbitCamera::Eye() const {
  const dvCVector3 f = dvCCameraRig::Forward(Yaw, Pitch);
  // With pitch -30, yaw 0 and distance 4, f is about (0, -0.5, 0.87), so the eye sits 2 above the
  // target and about 3.5 behind it.
  dvCVector3 eye = {Target.x - f.x * Distance, Target.y - f.y * Distance, Target.z - f.z * Distance};
  return eye;
}

bool dvCOrbitCamera::Apply(dvCCamera* camera) const {
  const dvCVector3 up = {0.0f, 1.0f, 0.0f};
  return dvCCameraRig::LookAt(camera, Eye(), Target, up);
}
