/*
 * Turns a camera's placement and lens settings into matrices and frustum planes, and loads them
 * with its surfaces into the Direct3D 9 device. The setters store a value and at once rebuild the
 * projections that depend on it. UpdateView brings the node up to date and derives View and
 * ViewProjection from it; UpdateFrustum reads ViewProjection, so it belongs after that. Begin
 * derives both matrices again from Node.World but does not update the node, so a moved camera
 * needs UpdateView first. A successful Begin is paired with End.
 */
#include "dvCCamera.h"

#include <d3dx9.h>
#include <string.h>

#include "dvCCore.h"
#include "dvCD3D.h"
#include "dvCVector3.h"

namespace {

const double kDegreesToRadians = 0.017453292519943295;

// Looked up on each call rather than stored, so a camera can exist before the device does; callers
// test for null.
IDirect3DDevice9* Device() {
  return (g_pCore && g_pCore->D3D) ? g_pCore->D3D->Device : nullptr;
}

D3DXMATRIX* AsD3DX(dvCMatrix* m) { return reinterpret_cast<D3DXMATRIX*>(m); }
const D3DMATRIX* AsD3D(const dvCMatrix* m) { return reinterpret_cast<const D3DMATRIX*>(m); }

// Clip space X is mirrored in the perspective and orthographic projections.
void MirrorX(dvCMatrix* projection) {
  // Negating X also reverses the winding of triangles on screen, which matters for culling.
  dvCVector3 mirror = {-1.0f, 1.0f, 1.0f};
  projection->Scale(mirror, dvMatrixAppend);
}

}  // namespace

static_assert(sizeof(D3DMATRIX) == sizeof(dvCMatrix), "dvCMatrix has the D3D matrix layout");

void dvCCamera::Reset() {
  // The name, surfaces, viewport and sizes are wiped too, so a caller sets them afterwards. The
  // projections stay identity until a setter runs; the near, far and field of view values below
  // are just stored.
  memset(this, 0, sizeof(*this));
  Node.Init();
  Perspective.Identity();
  Orthographic.Identity();
  Screen.Identity();
  View.Identity();
  ViewProjection.Identity();
  Near = 1.0f;
  Far = 256.0f;
  Fov = 73.74f;
  ClearColour = 0xFF000000;
}

const dvCMatrix& dvCCamera::ActiveProjection() const {
  if (ProjectionType == dvProjectionOrthographic) return Orthographic;
  if (ProjectionType == dvProjectionScreen) return Screen;
  return Perspective;
}

void dvCCamera::UpdateView() {
  // The node must be updated before its World matrix is inverted, or the view would lag behind the
  // latest move.
  Node.Update(true);
  View.Inverse(Node.World);  // a singular placement keeps the adjugate
  ViewProjection.Multiply(View, ActiveProjection());
}

void dvCCamera::UpdateFrustum() {
  const dvCMatrix& m = ViewProjection;
  // Planes from the columns: left, right, bottom, top, near, far pairs.
  for (int plane = 0; plane < 6; ++plane) {
    // Planes 0 and 1 use the x column, 2 and 3 the y column, 4 and 5 the z column. Even planes
    // keep points whose clip coordinate is at most w, odd ones those where it is at least -w.
    const int column = plane / 2;
    const double sign = (plane & 1) ? 1.0 : -1.0;
    dvCVector3 normal;
    normal.x = (float)(m.At(0, 3) + sign * m.At(0, column));
    normal.y = (float)(m.At(1, 3) + sign * m.At(1, column));
    normal.z = (float)(m.At(2, 3) + sign * m.At(2, column));
    // Negated because the stored test is a.p >= d rather than a.p + d >= 0.
    float d = (float)(-(m.At(3, 3) + sign * m.At(3, column)));
    const float length = normal.Normalize();
    // d is scaled like the normal so that it becomes a true distance: a normal of length 2 with d
    // = 6 is stored as a unit normal with d = 3.
    d = (float)((double)d * (float)(1.0 / length));
    FrustumPlanes[plane][0] = normal.x;
    FrustumPlanes[plane][1] = normal.y;
    FrustumPlanes[plane][2] = normal.z;
    FrustumPlanes[plane][3] = d;
  }
}

void dvCCamera::ClearTargets(DWORD flags) {
  IDirect3DDevice9* device = Device();
  if (!device) return;
  // This clears whatever is bound at the moment, within the device's current viewport; the
  // camera's own surfaces are bound by Begin.
  device->Clear(0, nullptr, flags, ClearColour, 1.0f, 0);
}

bool dvCCamera::Begin(DWORD flags) {
  IDirect3DDevice9* device = Device();
  if (!device) return false;
  const dvCMatrix& projection = ActiveProjection();
  uint32_t targets = g_pCore->D3D->NumSimultaneousRTs;
  // RenderTargets has 16 entries, whatever number the device wrapper reports.
  if (targets > 16) targets = 16;
  // Null entries above 0 unbind targets left over from another camera. Setting target 0 makes
  // Direct3D reset the viewport and scissor to the full surface, so both are set after this loop,
  // and Clear follows them because it is confined to the viewport.
  for (uint32_t i = 0; i < targets; ++i) device->SetRenderTarget(i, RenderTargets[i]);
  device->SetDepthStencilSurface(DepthStencil);
  device->SetScissorRect(&Scissor);
  device->SetViewport(&Viewport);
  device->Clear(0, nullptr, flags, ClearColour, 1.0f, 0);

  View.Inverse(Node.World);
  ViewProjection.Multiply(View, projection);
  dvCMatrix identity;
  identity.Identity();
  device->SetTransform(D3DTS_PROJECTION, AsD3D(&projection));
  device->SetTransform(D3DTS_VIEW, AsD3D(&View));
  device->SetTransform(D3DTS_WORLDMATRIX(0), AsD3D(&identity));
  return SUCCEEDED(device->BeginScene());
}

void dvCCamera::End() {
  IDirect3DDevice9* device = Device();
  if (device) device->EndScene();
}

void dvCCamera::SetViewport(const D3DVIEWPORT9& viewport) { Viewport = viewport; }

void dvCCamera::SetScissor(const RECT& rect) {
  // Reads the viewport as it is now, so SetViewport goes first. A viewport at (100, 50) of 640 x
  // 480 cuts the rectangle (0, 0, 800, 600) to (100, 50, 740, 530).
  const LONG left = (LONG)Viewport.X, top = (LONG)Viewport.Y;
  const LONG right = (LONG)(Viewport.X + Viewport.Width);
  const LONG bottom = (LONG)(Viewport.Y + Viewport.Height);
  Scissor.left = rect.left > left ? rect.left : left;
  Scissor.top = rect.top > top ? rect.top : top;
  Scissor.right = rect.right < right ? rect.right : right;
  Scissor.bottom = rect.bottom < bottom ? rect.bottom : bottom;
}

void dvCCamera::SetFov(float fovDegrees) {
  Fov = fovDegrees;
  // Aspect, Near and Far come from the fields, which is why their setters store the value and then
  // call this with the unchanged Fov.
  D3DXMatrixPerspectiveFovLH(AsD3DX(&Perspective), (float)(fovDegrees * kDegreesToRadians),
                             Aspect, Near, Far);
  MirrorX(&Perspective);
}

void dvCCamera::SetAspect(float aspect) {
  Aspect = aspect;
  SetFov(Fov);
}

void dvCCamera::SetNear(float nearPlane) {
  Near = nearPlane;
  SetFov(Fov);
  SetOrthoSize(OrthoSize);
}

void dvCCamera::SetFar(float farPlane) {
  Far = farPlane;
  SetFov(Fov);
  SetOrthoSize(OrthoSize);
}

void dvCCamera::SetOrthoSize(const dvCVector2& size) {
  OrthoSize = size;
  D3DXMatrixOrthoLH(AsD3DX(&Orthographic), size.x, size.y, Near, Far);
  MirrorX(&Orthographic);
}

void dvCCamera::SetScreenSize(const dvCVector2& size) {
  ScreenSize = size;
  // The depth range of -1 to 1 puts z = 0 in the middle, at depth 0.5.
  D3DXMatrixOrthoLH(AsD3DX(&Screen), size.x, size.y, -1.0f, 1.0f);
  // Pixels: (0, 0) at the top-left corner, y growing downwards.
  dvCMatrix toPixels;
  dvCVector3 flipY = {1.0f, -1.0f, 1.0f};
  dvCVector3 toCorner = {-1.0f, 1.0f, 0.0f};
  toPixels.Scale(flipY, dvMatrixSet);
  // For 800 x 600, pixel (0, 0) lands on (-1, 1), the top-left corner, and (800, 600) is scaled to
  // (2, 2), flipped to (2, -2) and moved to (1, -1). X is not mirrored here.
  toPixels.Translate(toCorner, dvMatrixAppend);
  Screen.MultiplyBy(toPixels);
}
