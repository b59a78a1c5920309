/// \file
/// One camera: the unit of rendering. A pass is drawn between Begin and End;
/// Begin binds the camera's surfaces, viewport and scissor, clears, and loads
/// its projection, view and world transforms. A camera keeps perspective,
/// orthographic and screen (pixel) projections at once; ProjectionType picks
/// the one in use. Records live in the camera manager and never move.
/// The surfaces are not owned: after a device reset the owner hands the
/// camera the device wrapper's new back buffer and depth-stencil surface.
#pragma once

#include <windows.h>
#include <d3d9.h>
#include <stdint.h>

#include "dvCMatrix.h"
#include "dvCNode.h"
#include "dvCVector2.h"

/// Values of dvCCamera::ProjectionType.
enum : uint32_t {
  dvProjectionPerspective = 0,   ///< the Perspective matrix
  dvProjectionOrthographic = 1,  ///< the Orthographic matrix
  dvProjectionScreen = 2,        ///< any other value acts as perspective
};

/// \copydoc dvCCamera.h
class dvCCamera {
 public:
  IDirect3DSurface9* RenderTargets[16];  ///< bound as target i by Begin; not owned
  IDirect3DSurface9* DepthStencil;       ///< not owned
  float FrustumPlanes[6][4];             ///< (a, b, c, d): inside when a.p >= d
  char Name[256];                        ///< empty marks a free slot
  D3DVIEWPORT9 Viewport;                 ///< set by SetViewport; bound by Begin
  RECT Scissor;                          ///< always inside the viewport
  uint32_t ProjectionType;               ///< the projection Begin loads: a dvProjection value
  dvCNode Node;                          ///< places the camera; View = inverse of its World
  dvCMatrix Perspective;                 ///< set by SetFov, SetAspect, SetNear, SetFar; X mirrored
  dvCMatrix Orthographic;                ///< set by SetOrthoSize, SetNear, SetFar; X mirrored
  dvCMatrix Screen;                      ///< pixels, (0, 0) top-left, y down; set by SetScreenSize
  dvCMatrix View;                        ///< inverse of Node.World, set by UpdateView and Begin
  dvCMatrix ViewProjection;              ///< View x the active projection
  dvCVector2 OrthoSize;                  ///< width and height of the orthographic volume
  dvCVector2 ScreenSize;                 ///< pixels
  float Aspect;                          ///< width / height
  float Near;                            ///< near plane distance; 1 after Reset
  float Far;                             ///< far plane distance; 256 after Reset
  float Fov;                             ///< vertical, degrees
  uint32_t ClearColour;                  ///< ARGB

  /// Zeroes the record, then sets identity matrices and node, near 1, far 256,
  /// a vertical field of view of 73.74 degrees and opaque black as clear colour.
  void Reset();
  /// The projection ProjectionType selects.
  const dvCMatrix& ActiveProjection() const;

  /// Updates Node (with its subtree), View and ViewProjection.
  void UpdateView();
  /// Recomputes FrustumPlanes from ViewProjection.
  void UpdateFrustum();
  /// Clears the bound targets (D3DCLEAR_* flags) with ClearColour; nothing
  /// without a device.
  void ClearTargets(DWORD flags);
  /// Binds the camera's targets, depth-stencil surface, scissor and viewport,
  /// clears with flags, loads the transforms and begins the scene. False without a
  /// device or when the device refuses BeginScene; then do not call End.
  bool Begin(DWORD flags);
  /// Ends the scene begun by Begin.
  void End();

  /// Sets the viewport (the scissor is not adjusted).
  void SetViewport(const D3DVIEWPORT9& viewport);
  /// Sets the scissor rectangle, clipped to the viewport.
  void SetScissor(const RECT& rect);
  /// Sets the vertical field of view and rebuilds Perspective.
  void SetFov(float fovDegrees);
  /// Sets width / height and rebuilds Perspective.
  void SetAspect(float aspect);
  /// Sets the near plane and rebuilds Perspective and Orthographic.
  void SetNear(float nearPlane);
  /// Sets the far plane and rebuilds Perspective and Orthographic.
  void SetFar(float farPlane);
  /// Sets the orthographic volume's width and height and rebuilds Orthographic.
  void SetOrthoSize(const dvCVector2& size);
  /// Sets the pixel size of the screen projection and rebuilds Screen.
  void SetScreenSize(const dvCVector2& size);
};
