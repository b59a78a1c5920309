/*
 * Wraps one engine camera from the core's camera manager and steers it by a stored position and
 * rotation. The setters write both the stored values and the node's matrix, while Update rebuilds
 * that matrix from the stored values before the view and frustum, so a change made to the matrix
 * alone is lost. Without an engine camera, the setters and Update do nothing.
 */
#include "CCamera.h"

#include <string.h>

#include "dvCCameraManager.h"
#include "dvCCore.h"
#include "dvCPluginInput.h"
#include "dvLog.h"

void CCamera::Clear() { memset(this, 0, sizeof(*this)); }

bool CCamera::Create(const char* name, int32_t width, int32_t height, float fovDegrees,
                     float aspect, float nearPlane, float farPlane, int32_t projectionType) {
  // Forgets a held Camera pointer without destroying it, so a wrapper in use needs Destroy first.
  Clear();
  dvCCameraManager* manager = g_pCore->CameraManager;
  Camera = manager->Create(name, 0, 0, (uint32_t)width, (uint32_t)height, fovDegrees, aspect,
                           nearPlane, farPlane, (uint32_t)projectionType);
  if (!Camera) {
    DV_ERROR("CCamera::Create", "Failed to Create camera: %s!", name ? name : "");
    return false;
  }
  manager->CurrentCamera = Camera;
  Camera->ClearColour = 0xFF000000;
  // The program tracks the free system cursor: no confinement, no re-centring.
  if (g_pInputPlugin) g_pInputPlugin->MouseLocked = 0;
  g_pCore->SetCursorVisible(1);
  return true;
}

void CCamera::Destroy() {
  if (Camera && g_pCore && g_pCore->CameraManager) g_pCore->CameraManager->Destroy(&Camera);
  Clear();
}

void CCamera::SetPosition(float x, float y, float z) {
  if (!Camera) return;
  Position.Set(x, y, z);
  dvCMatrix& local = Camera->Node.Local;
  local.At(3, 0) = x;
  local.At(3, 1) = y;
  local.At(3, 2) = z;
  Camera->Node.Update(true);
}

void CCamera::SetRotation(float x, float y, float z) {
  if (!Camera) return;
  dvCMatrix& local = Camera->Node.Local;
  // Read before RotateTranslate sets the matrix anew, so that turning the camera keeps its place.
  const dvCVector3 translation = {local.At(3, 0), local.At(3, 1), local.At(3, 2)};
  Rotation.Set(x, y, z);
  local.RotateTranslate(Rotation, translation, dvMatrixSet);
  Camera->Node.Update(true);
}

void CCamera::Update() {
  if (!Camera) return;
  Camera->Node.Local.RotateTranslate(Rotation, Position, dvMatrixSet);
  Camera->UpdateView();
  Camera->UpdateFrustum();
}

void CCamera::TrackMouse() {
  // Each axis is tested alone: a move of (3, -3) counts, though its sum is zero.
  MouseMoved = g_pInputPlugin &&
               (g_pInputPlugin->MouseDeltaX != 0 || g_pInputPlugin->MouseDeltaY != 0);
}
