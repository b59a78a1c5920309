// Look-at placement and the yaw and pitch convention of the camera rigs.
#include "dvCCameraRig.h"

#include <math.h>

#include "dvLog.h"

namespace {

const double kDegreesToRadians = 0.017453292519943295;

// NaN fails any comparison, so it is refused together with both infinities. The limit lies a
// little under the largest float, so finite values beyond 3.0e38 are refused as well.
bool Finite(const dvCVector3& v) {
  return fabsf(v.x) <= 3.0e38f && fabsf(v.y) <= 3.0e38f && fabsf(v.z) <= 3.0e38f;
}

void Cross(const double a[3], const double b[3], double out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

double Length(const double v[3]) { return sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

}  // namespace

bool dvCCameraRig::LookAt(dvCCamera* camera, const dvCVector3& eye, const dvCVector3& target,
                          const dvCVector3& up) {
  // The subtraction runs in double, so two finite floats far apart cannot overflow to infinity.
  // This happens before the null check, which is fine because camera is not touched until the test
  // below has passed.
  double f[3] = {(double)target.x - eye.x, (double)target.y - eye.y, (double)target.z - eye.z};
  const double distance = Length(f);
  if (!camera || !Finite(eye) || !Finite(target) || !Finite(up) || !(distance > 0.0) ||
      !(distance < 1e300)) {
    DV_ERROR("dvCCameraRig::LookAt",
             "Failed to aim camera: %s, eye (%g, %g, %g), target (%g, %g, %g)\n",
             camera ? camera->Name : "(none)", eye.x, eye.y, eye.z, target.x, target.y, target.z);
    return false;
  }
  for (double& c : f) c /= distance;
  // Right = forward x up in a right-handed world; up along the view falls back.
  const double ups[3][3] = {{up.x, up.y, up.z}, {0.0, 0.0, -1.0}, {0.0, 1.0, 0.0}};
  double right[3] = {0.0, 0.0, 0.0};
  // The cross product's length is |u| times the sine of the angle to the view, so scaling the
  // limit by Length(u) makes the test independent of how long up is. A zero up fails too, as 0 > 0
  // is false. Looking straight down, f = (0, -1, 0) and up (0, 1, 0) give zero; (0, 0, -1) then
  // gives right = (1, 0, 0) and trueUp = (0, 0, -1).
  for (const double* u : ups) {
    Cross(f, u, right);
    const double length = Length(right);
    if (length > 1e-6 * Length(u)) {
      for (double& c : right) c /= length;
      break;
    }
  }
  double trueUp[3];
  // No normalising is needed here, since right and f are already unit length and perpendicular.
  Cross(right, f, trueUp);
  // Clip space mirrors the camera's local X, so its local +X is world left.
  float* m = camera->Node.Local.m;
  m[0] = (float)-right[0], m[1] = (float)-right[1], m[2] = (float)-right[2], m[3] = 0.0f;
  m[4] = (float)trueUp[0], m[5] = (float)trueUp[1], m[6] = (float)trueUp[2], m[7] = 0.0f;
  m[8] = (float)f[0], m[9] = (float)f[1], m[10] = (float)f[2], m[11] = 0.0f;
  m[12] = eye.x, m[13] = eye.y, m[14] = eye.z, m[15] = 1.0f;
  // The order matters: UpdateView refreshes ViewProjection from the new Local, and UpdateFrustum
  // takes its planes from ViewProjection.
  camera->UpdateView();
  camera->UpdateFrustum();
  return true;
}

dvCVector3 dvCCameraRig::Forward(float yawDegrees, float pitchDegrees) {
  const double yaw = yawDegrees * kDegreesToRadians, pitch = pitchDegrees * kDegreesToRadians;
  dvCVector3 f = {(float)(sin(yaw) * cos(pitch)), (float)sin(pitch), (float)(cos(yaw) * cos(pitch))};
  return f;
}

float dvCCameraRig::ClampPitch(float pitch) {
  // NaN would pass both comparisons below and be returned as it is, so it is caught first.
  // Infinities need no such test and clamp to 89 or -89.
  if (!(pitch == pitch)) return 0.0f;
  if (pitch > kMaxPitch) return (float)kMaxPitch;
  if (pitch < -kMaxPitch) return (float)-kMaxPitch;
  return pitch;
}

float dvCCameraRig::WrapYaw(float yaw) {
  if (!(fabsf(yaw) <= 3.0e38f)) return 0.0f;
  // fmod keeps the sign of its first argument, hence the correction below for negative results. A
  // yaw of 190 becomes 370, then 10, then -170; -190 becomes -10, then 350, then 170. Exactly 180
  // comes back as -180.
  double wrapped = fmod((double)yaw + 180.0, 360.0);
  if (wrapped < 0.0) wrapped += 360.0;
  return (float)(wrapped - 180.0);
}
