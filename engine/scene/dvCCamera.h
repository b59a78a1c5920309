// One camera: the unit of rendering. A pass is drawn between Begin and End;
// Begin binds the camera's surfaces, viewport and scissor, clears, and loads
// its projection, view and world transforms. A camera keeps perspective,
// orthographic and screen (pixel) projections at once; ProjectionType picks
// the one in use. Records live in the camera manager and never move.
// The surfaces are not owned: after a device reset the owner hands the
// camera the device wrapper's new back buffer and depth-stencil surface.
#pragma once

#include <windows.h>
#include <d3d9.h>
#include <stdint.h>

#include "dvCMatrix.h"
#include "dvCNode.h"
#include "dvCVector2.h"

enum : uint32_t {
  dvProjectionPerspective = 0,
  dvProjectionOrthographic = 1,
  dvProjectionScreen = 2,  // any other value acts as perspective
};

class dvCCamera {
 public:
  IDirect3DSurface9* RenderTargets[16];  // bound as target i by Begin; not owned
  IDirect3DSurface9* DepthStencil;       // not owned
  float FrustumPlanes[6][4];             // (a, b, c, d): inside when a.p >= d
  char Name[256];                        // empty marks a free slot
  D3DVIEWPORT9 Viewport;
  RECT Scissor;                          // always inside the viewport
  uint32_t ProjectionType;
  dvCNode Node;                          // places the camera; View = inverse of its World
  dvCMatrix Perspective;
  dvCMatrix Orthographic;
  dvCMatrix Screen;
  dvCMatrix View;
  dvCMatrix ViewProjection;              // View x the active projection
  dvCVector2 OrthoSize;                  // width and height of the orthographic volume
  dvCVector2 ScreenSize;                 // pixels
  float Aspect;                          // width / height
  float Near;
  float Far;
  float Fov;                             // vertical, degrees
  uint32_t ClearColour;                  // ARGB

  void Reset();
  const dvCMatrix& ActiveProjection() const;

  void UpdateView();
  void UpdateFrustum();
  void ClearTargets(DWORD flags);
  bool Begin(DWORD flags);
  void End();

  void SetViewport(const D3DVIEWPORT9& viewport);
  void SetScissor(const RECT& rect);
  void SetFov(float fovDegrees);
  void SetAspect(float aspect);
  void SetNear(float nearPlane);
  void SetFar(float farPlane);
  void SetOrthoSize(const dvCVector2& size);
  void SetScreenSize(const dvCVector2& size);
};
