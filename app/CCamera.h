// The test program's camera: wraps one engine camera of the camera manager and
// keeps the position and rotation its placement is built from. Owned by the
// application (Camera2D, Camera3D); the 3D camera also records whether the
// mouse moved in the current frame, which the label answers.
#pragma once

#include <stdint.h>

#include "dvCVector3.h"

class dvCCamera;

class CCamera {
 public:
  dvCCamera* Camera;    // null before Create and after Destroy
  dvCVector3 Position;  // world space
  dvCVector3 Rotation;  // degrees about X, Y, Z
  bool MouseMoved;      // the mouse moved during the current frame

  void Clear();
  // Creates the engine camera at viewport origin (0, 0) and makes it current.
  bool Create(const char* name, int32_t width, int32_t height, float fovDegrees, float aspect,
              float nearPlane, float farPlane, int32_t projectionType);
  void Destroy();
  void SetPosition(float x, float y, float z);
  void SetRotation(float x, float y, float z);
  // Rebuilds the placement, the view and view-projection matrices and the frustum.
  void Update();
  void TrackMouse();
};
