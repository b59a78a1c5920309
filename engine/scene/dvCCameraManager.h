/// \file
/// Camera manager: every camera record, created by name and destroyed through
/// the caller's handle; cameras still alive at Shutdown are reported. Owned by
/// the core (Init with 4 cameras per array). CurrentCamera is set by the
/// application around each pass; the font manager places text inside its
/// viewport. Nothing here survives or needs a device reset: the cameras'
/// surfaces are handed to them by their owners.
#pragma once

#include <stdint.h>

#include "dvCCamera.h"
#include "dvCLinkedArrays.h"

/// \copydoc dvCCameraManager.h
class dvCCameraManager {
 public:
  dvCLinkedArrays Cameras;   ///< dvCCamera records
  dvCCamera* CurrentCamera;  ///< the camera whose pass is being drawn; never set here

  /// Sets every field to zero.
  void Clear();
  /// Clears the manager and sets up its table, camerasPerArray records per array;
  /// always true (a table without its first array grows on first use).
  bool Init(uint32_t camerasPerArray);
  /// Destroys every camera still alive, each after an error line, and frees the table.
  void Shutdown();

  /// A new camera on the device wrapper's back buffer and depth-stencil surface
  /// with that viewport and scissor, orthographic and screen sizes of width x
  /// height and the given projection settings.
  /// An existing name returns that camera unchanged (with a warning).
  /// Null after an error line when the name is empty or too long, or memory runs
  /// out.
  dvCCamera* Create(const char* name, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                    float fovDegrees, float aspect, float nearPlane, float farPlane,
                    uint32_t projectionType);
  /// Frees the camera's record.
  /// Sets *camera to null; does not touch CurrentCamera.
  /// A record the manager does not hold loses its name after an error line.
  void Destroy(dvCCamera** camera);
};
