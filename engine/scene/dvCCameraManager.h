// Camera manager: every camera record, created by name and destroyed through
// the caller's handle; cameras still alive at Shutdown are reported. Owned by
// the core (Init with 4 cameras per array). CurrentCamera is set by the
// application around each pass; the font manager places text inside its
// viewport. Nothing here survives or needs a device reset: the cameras'
// surfaces are handed to them by their owners.
#pragma once

#include <stdint.h>

#include "dvCCamera.h"
#include "dvCLinkedArrays.h"

class dvCCameraManager {
 public:
  dvCLinkedArrays Cameras;
  dvCCamera* CurrentCamera;  // the camera whose pass is being drawn; never set here

  void Clear();
  bool Init(uint32_t camerasPerArray);
  void Shutdown();

  // An existing name returns that camera unchanged (with a warning).
  dvCCamera* Create(const char* name, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                    float fovDegrees, float aspect, float nearPlane, float farPlane,
                    uint32_t projectionType);
  // Sets *camera to null; does not touch CurrentCamera.
  void Destroy(dvCCamera** camera);
};
