/*
 * Hands out cameras by name from a table and sets each new one up for a rectangle of the back
 * buffer. Init has to run first, as it tells the table the record size. Create returns a live
 * camera of the same name if there is one. Cameras carry no reference count, so a single Destroy
 * ends a camera for everyone who asked for that name. Shutdown reports and destroys what is left,
 * then frees the table.
 */
#include "dvCCameraManager.h"

#include <string.h>

#include "dvCCore.h"
#include "dvCD3D.h"
#include "dvLog.h"

namespace {

void ClearName(dvCCamera* camera) { memset(camera->Name, 0, sizeof(camera->Name)); }

}  // namespace

// Frees nothing, so Shutdown destroys the table before calling this.
void dvCCameraManager::Clear() { memset(this, 0, sizeof(*this)); }

bool dvCCameraManager::Init(uint32_t camerasPerArray) {
  DV_LOG("dvCCameraManager::Init", "Initializing dvCCameraManager\n");
  Clear();
  Cameras.Init(sizeof(dvCCamera), camerasPerArray);
  return true;
}

void dvCCameraManager::Shutdown() {
  DV_LOG("dvCCameraManager::Shutdown", "Shutting down dvCCameraManager\n");
  Cameras.VisitLive<dvCCamera>([this](dvCCamera& camera) {
    DV_ERROR("dvCCameraManager::Shutdown", "Found not destroyed camera: %s\n", camera.Name);
    // A local handle: Destroy nulls this one, while pointers kept elsewhere still refer to the
    // slot.
    dvCCamera* handle = &camera;
    Destroy(&handle);
  });
  Cameras.Destroy();
  Clear();
}

dvCCamera* dvCCameraManager::Create(const char* name, uint32_t x, uint32_t y, uint32_t width,
                                    uint32_t height, float fovDegrees, float aspect,
                                    float nearPlane, float farPlane, uint32_t projectionType) {
  if (!name || !name[0]) {
    DV_ERROR("dvCCameraManager::Create", "Failed to create camera, no name specified\n");
    return nullptr;
  }
  // A longer name would be cut and could never be found again by its full text.
  if (strlen(name) >= sizeof(dvCCamera::Name)) {
    DV_ERROR("dvCCameraManager::Create", "Failed to create camera: %s\n", name);
    return nullptr;
  }
  // The camera comes back as it stands; the rectangle, planes and projection passed in this time
  // are ignored.
  if (dvCCamera* existing = Cameras.FindByName<dvCCamera>(name)) {
    DV_WARNING("dvCCameraManager::Create",
               "Camera: %s has already been created, returning the already created camera\n",
               name);
    return existing;
  }
  dvCCamera* camera = Cameras.TakeSlot<dvCCamera>();
  if (!camera) return nullptr;  // the container wrote the error line
  DV_LOG("dvCCameraManager::Create", " Creating camera: %s\n", name);
  // Reset zeroes the whole record, so it runs before the name is copied. Those zeros also
  // terminate the name, as strncpy fills at most 255 of its 256 bytes.
  camera->Reset();
  strncpy(camera->Name, name, sizeof(camera->Name) - 1);

  const dvCD3D* d3d = g_pCore ? g_pCore->D3D : nullptr;
  // Targets 1 to 15 stay null from Reset. Without a core or device wrapper these are null as well,
  // and the camera is still created.
  camera->RenderTargets[0] = d3d ? d3d->BackBuffer : nullptr;
  camera->DepthStencil = d3d ? d3d->DepthStencil : nullptr;
  camera->ClearColour = 0xFF000000;

  D3DVIEWPORT9 viewport = {x, y, width, height, 0.0f, 1.0f};
  // The viewport goes first because SetScissor clips to it; against the zeroed one, a scissor
  // ending at 740 would be cut to 0.
  camera->SetViewport(viewport);
  RECT scissor = {(LONG)x, (LONG)y, (LONG)(x + width), (LONG)(y + height)};
  camera->SetScissor(scissor);

  dvCVector2 size;
  size.Set((float)width, (float)height);
  // The size must be known before SetNear and SetFar, which rebuild Orthographic from it.
  camera->SetOrthoSize(size);
  camera->SetScreenSize(size);
  camera->SetAspect(aspect);
  camera->SetNear(nearPlane);
  camera->SetFar(farPlane);
  // The calls above built Perspective with Reset's 73.74 degrees; this last one sees the final
  // aspect, planes and angle together.
  camera->SetFov(fovDegrees);
  // No rebuild is needed, since all three projections are ready and this just picks one.
  camera->ProjectionType = projectionType;
  return camera;
}

void dvCCameraManager::Destroy(dvCCamera** handle) {
  if (!handle) return;
  dvCCamera* camera = *handle;
  *handle = nullptr;
  if (!camera || !camera->Name[0]) return;
  // A record from outside this table loses its name, but no slot is released for it.
  if (!Cameras.FindArrayOf(camera)) {
    DV_ERROR("dvCCameraManager::Destroy", "Failed to destroy camera: %s\n", camera->Name);
    ClearName(camera);
    return;
  }
  DV_LOG("dvCCameraManager::Destroy", " Destroying camera: %s\n", camera->Name);
  // Cleared after the log line has printed the name and before the slot is handed back, since an
  // empty name marks it as free.
  ClearName(camera);
  Cameras.ReleaseSlot(camera);
}
