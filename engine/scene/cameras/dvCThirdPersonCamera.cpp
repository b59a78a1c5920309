// Third-person camera: a boom behind a followed point, shortened by a ray
// where a wall is in the way.
#include "dvCThirdPersonCamera.h"

#include "dvCCameraRig.h"

void dvCThirdPersonCamera::Init(const dvCVector3& target, float yaw) {
  Target = target;
  Yaw = dvCCameraRig::WrapYaw(yaw);
  Pitch = -15.0f;
  Distance = 4.0f;
  LookHeight = 1.5f;
  Clearance = 0.2f;
}

void dvCThirdPersonCamera::Turn(float yawDegrees, float pitchDegrees) {
  Yaw = dvCCameraRig::WrapYaw(Yaw + yawDegrees);
  Pitch = dvCCameraRig::ClampPitch(Pitch + pitchDegrees);
}

dvCVector3 dvCThirdPersonCamera::LookPoint() const {
  dvCVector3 p = {Target.x, Target.y + LookHeight, Target.z};
  return p;
}

dvCVector3 dvCThirdPersonCamera::Eye(const dvCTriangleTree* tree) const {
  const dvCVector3 look = LookPoint();
  const dvCVector3 f = dvCCameraRig::Forward(Yaw, Pitch);
  const dvCVector3 back = {-f.x, -f.y, -f.z};
  float distance = Distance > 0.0f ? Distance : 0.0f;
  dvCRayHit hit;
  if (tree && distance > 0.0f && tree->CastRay(look, back, distance + Clearance, &hit)) {
    distance = hit.Distance - Clearance;
    if (distance < 0.0f) distance = 0.0f;
  }
  // Never onto the looked-at point itself: the view needs a direction.
  if (distance < 1e-3f) distance = 1e-3f;
  dvCVector3 eye = {look.x + back.x * distance, look.y + back.y * distance, look.z + back.z * distance};
  return eye;
}

bool dvCThirdPersonCamera::Apply(dvCCamera* camera, const dvCTriangleTree* tree) const {
  const dvCVector3 up = {0.0f, 1.0f, 0.0f};
  return dvCCameraRig::LookAt(camera, Eye(tree), LookPoint(), up);
}
