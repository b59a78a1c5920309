/*
 * Collects debug primitives in per-kind arrays and submits each vertex array to Direct3D 9 with
 * one user-pointer draw call. The vertex Add functions reserve space through TakeVertices, which
 * allocates the array on first use and advances the count; AddText does the same for its own
 * record type. Render3D and Render2D submit what the counts cover, then zero the counts but keep
 * the memory for the next frame. The code sets no transforms, so the pass in progress decides
 * where vertices land. Init must come before any queueing, because zero capacities reject
 * everything.
 */
#include "dvCPluginDebug.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "dvCCameraManager.h"
#include "dvCCore.h"
#include "dvCD3D.h"
#include "dvLog.h"

namespace {

const double kPi = 3.14159265358979323846;

// Looked up anew on each call, so no device pointer is kept here; null when the core or its D3D
// object does not exist.
IDirect3DDevice9* Device() {
  return g_pCore && g_pCore->D3D ? g_pCore->D3D->Device : nullptr;
}

// Texts are placed relative to the viewport of the pass being drawn; with no
// current camera the origin is the render target's own.
void CurrentViewportOrigin(uint32_t* x, uint32_t* y) {
  *x = 0;
  *y = 0;
  if (!g_pCore || !g_pCore->CameraManager) return;
  const dvCCamera* camera = g_pCore->CameraManager->CurrentCamera;
  if (!camera) return;
  *x = camera->Viewport.X;
  *y = camera->Viewport.Y;
}

// Untextured, unculled, alpha-blended position + colour vertices.
void BeginDebugStates(IDirect3DDevice9* device) {
  // With no texture bound, the vertex colour alone determines the output.
  device->SetTexture(0, nullptr);
  device->SetFVF(dvDebugVertexFormat);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
}

// Writes fixed values, not ones saved by BeginDebugStates: counter-clockwise culling and blending
// off. Texture stage 0 stays empty and the vertex format stays set, so later drawing must set its
// own.
void EndDebugStates(IDirect3DDevice9* device) {
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

// The count is in primitives, as DrawPrimitiveUP expects. A zero count must be skipped because the
// queue pointer may still be null when that kind was never used.
void Draw(IDirect3DDevice9* device, D3DPRIMITIVETYPE type, uint32_t count,
          const dvCDebugVertex* vertices) {
  if (count) device->DrawPrimitiveUP(type, count, vertices, sizeof(dvCDebugVertex));
}

// Takes the pointer by reference so that it ends up null and a second call does nothing. Uses free
// because EnsureQueue gets the memory from calloc.
template <class T>
void FreeQueue(T*& queue) {
  if (queue) {
    free(queue);
    queue = nullptr;
  }
}

// One allocation per queue for its whole capacity, made the first time the
// queue is used.
template <class T>
bool EnsureQueue(T** queue, uint32_t capacity, uint32_t elementsPerPrimitive) {
  if (*queue) return true;
  // Multiplied in 64 bits so that a product too large for a 32-bit size_t is caught before calloc.
  // For example, 1000 lines of 2 vertices at 16 bytes need 32000 bytes.
  uint64_t bytes = (uint64_t)capacity * elementsPerPrimitive * sizeof(T);
  if (bytes > SIZE_MAX || !(*queue = (T*)calloc((size_t)capacity * elementsPerPrimitive, sizeof(T)))) {
    DV_ERROR("dvCPluginDebug::EnsureQueue", "Failed to allocate debug queue of %u entries\n",
             capacity);
    // The pointer is still null here, so the next Add call tries the allocation again and logs
    // again if it fails.
    return false;
  }
  return true;
}

dvCDebugVertex Vertex(float x, float y, float z, uint32_t colour) {
  dvCDebugVertex vertex = {x, y, z, colour};
  return vertex;
}

}  // namespace

// Overwrites the font and queue pointers without releasing them, so whatever they own must be gone
// first; Shutdown clears last for that reason.
void dvCPluginDebug::Clear() { memset(this, 0, sizeof(*this)); }

bool dvCPluginDebug::Init(uint32_t maxTexts, uint32_t maxPoints2D, uint32_t maxLines2D,
                          uint32_t maxPoints3D, uint32_t maxLines3D, uint32_t maxTriangles3D) {
  DV_LOG("dvCPluginDebug::Init", "Initializing dvCPluginDebug\n");
  Clear();
  // Recorded before the font is attempted, so the capacities stay set even when Init returns
  // false.
  MaxTexts = maxTexts;
  MaxPoints2D = maxPoints2D;
  MaxLines2D = maxLines2D;
  MaxPoints3D = maxPoints3D;
  MaxLines3D = maxLines3D;
  MaxTriangles3D = maxTriangles3D;
  BuildSpherePoints();

  IDirect3DDevice9* device = Device();
  if (!device || FAILED(D3DXCreateFontA(device, 10, 0, 400, 0, FALSE, DEFAULT_CHARSET, 0, 0, 0,
                                        "Fixedsys", &Font))) {
    // Keeps the pointer null after a failure, which Render2D, Shutdown and the device callbacks
    // test before using the font.
    Font = nullptr;
    DV_ERROR_AT("dvCPluginDebug::Init", 53, "Failed to create debug font\n");
    return false;
  }
  return true;
}

void dvCPluginDebug::Shutdown() {
  DV_LOG("dvCPluginDebug::Shutdown", "Shutting down dvCPluginDebug\n");
  if (Font) {
    Font->Release();
    Font = nullptr;
  }
  FreeQueue(Texts);
  FreeQueue(Points2D);
  FreeQueue(Lines2D);
  FreeQueue(Points3D);
  FreeQueue(Lines3D);
  FreeQueue(Triangles3D);
  Clear();
}

// Seven rings from -67.5 to 67.5 degrees latitude, eight points 45 degrees
// apart on each; every step is rounded to float so the points are the same on
// every build.
void dvCPluginDebug::BuildSpherePoints() {
  for (int ring = 1; ring <= 7; ++ring) {
    // Ring 1 gives (0.125 - 0.5) * 180 = -67.5 degrees, ring 4 the equator and ring 7 +67.5.
    float latitude = (float)((ring * 0.125 - 0.5) * kPi);
    float cosLatitude = (float)cos((double)latitude);
    float sinLatitude = (float)sin((double)latitude);
    for (int step = 0; step < 8; ++step) {
      float longitude = (float)(step * 0.125 * 2.0 * kPi);
      float cosLongitude = (float)cos((double)longitude);
      float sinLongitude = (float)sin((double)longitude);
      // Rings count from 1 but rows from 0: ring 3, step 2 lands in row 18, and the last point,
      // ring 7, step 7, in row 55.
      float* point = SpherePoints[(ring - 1) * 8 + step];
      point[0] = (float)(cosLongitude * cosLatitude);
      // The sign flip puts ring 1, the most negative latitude, at the top with Y about +0.92.
      point[1] = -sinLatitude;
      point[2] = (float)(sinLongitude * cosLatitude);
    }
  }
}

// Draw order: triangles, lines, points. States are touched only when
// something is queued, so an empty frame makes no device call.
void dvCPluginDebug::Render3D() {
  if (!NumTriangles3D && !NumLines3D && !NumPoints3D) return;
  IDirect3DDevice9* device = Device();
  BeginDebugStates(device);
  Draw(device, D3DPT_TRIANGLELIST, NumTriangles3D, Triangles3D);
  Draw(device, D3DPT_LINELIST, NumLines3D, Lines3D);
  Draw(device, D3DPT_POINTLIST, NumPoints3D, Points3D);
  EndDebugStates(device);
  // Only the counts are reset; the arrays stay allocated and the next frame overwrites them from
  // the start.
  NumTriangles3D = 0;
  NumLines3D = 0;
  NumPoints3D = 0;
}

// Draw order: lines, points, texts.
void dvCPluginDebug::Render2D() {
  if (!NumLines2D && !NumPoints2D && !NumTexts) return;
  IDirect3DDevice9* device = Device();
  BeginDebugStates(device);
  Draw(device, D3DPT_LINELIST, NumLines2D, Lines2D);
  Draw(device, D3DPT_POINTLIST, NumPoints2D, Points2D);

  uint32_t viewportX, viewportY;
  CurrentViewportOrigin(&viewportX, &viewportY);
  // Texts come after the vertex draws, so they appear over the lines and points. Entries are
  // emptied even without a font, so the queue still drains.
  for (uint32_t k = 0; k < NumTexts; ++k) {
    dvCDebugText* entry = &Texts[k];
    if (Font) {
      RECT rect;
      // A rectangle of no size serves as an anchor, since DT_NOCLIP lets the text extend beyond
      // it. The sum is truncated to whole pixels: viewport X 100 plus 12.7 gives 112.
      rect.left = rect.right = (LONG)((float)viewportX + entry->X);
      rect.top = rect.bottom = (LONG)((float)viewportY + entry->Y);
      Font->DrawTextA(nullptr, entry->Text, -1, &rect, DT_NOCLIP, entry->Colour);
    }
    entry->Text[0] = 0;
    entry->X = 0;
    entry->Y = 0;
  }
  EndDebugStates(device);
  NumLines2D = 0;
  NumPoints2D = 0;
  NumTexts = 0;
}

// A D3DX font holds device resources that must be let go before the device can be reset. The
// queues are ordinary heap memory and need no such step.
void dvCPluginDebug::OnLostDevice() {
  if (Font) Font->OnLostDevice();
}

void dvCPluginDebug::OnResetDevice() {
  if (Font) Font->OnResetDevice();
}

// Reserves one primitive and returns its first vertex. The count already includes it on return, so
// the caller must fill every vertex. With 3 lines queued, the next starts at vertex 3 * 2 = 6 and
// the count becomes 4.
dvCDebugVertex* dvCPluginDebug::TakeVertices(dvCDebugVertex** queue, uint32_t* count,
                                             uint32_t capacity, uint32_t verticesPerPrimitive) {
  if (*count >= capacity) return nullptr;  // full: the new primitive is dropped
  // Checked after the capacity test, so a queue of capacity 0 is never allocated; a failure leaves
  // the count unchanged.
  if (!EnsureQueue(queue, capacity, verticesPerPrimitive)) return nullptr;
  return *queue + (size_t)(*count)++ * verticesPerPrimitive;
}

bool dvCPluginDebug::AddText(const char* text, float x, float y, uint32_t colour) {
  if (!text || NumTexts >= MaxTexts) return false;
  if (!EnsureQueue(&Texts, MaxTexts, 1)) return false;
  dvCDebugText* entry = &Texts[NumTexts++];
  // Zeroing the whole buffer first supplies the terminator that strncpy omits when the text fills
  // all 255 characters it may copy.
  memset(entry->Text, 0, sizeof(entry->Text));
  strncpy(entry->Text, text, sizeof(entry->Text) - 1);
  entry->X = x;
  entry->Y = y;
  entry->Colour = colour;
  return true;
}

bool dvCPluginDebug::AddPoint2D(float x, float y, uint32_t colour) {
  dvCDebugVertex* v = TakeVertices(&Points2D, &NumPoints2D, MaxPoints2D, 1);
  if (!v) return false;
  v[0] = Vertex(x, y, 0, colour);
  return true;
}

bool dvCPluginDebug::AddLine2D(float x1, float y1, float x2, float y2, uint32_t colour) {
  dvCDebugVertex* v = TakeVertices(&Lines2D, &NumLines2D, MaxLines2D, 2);
  if (!v) return false;
  v[0] = Vertex(x1, y1, 0, colour);
  v[1] = Vertex(x2, y2, 0, colour);
  return true;
}

bool dvCPluginDebug::AddPoint3D(float x, float y, float z, uint32_t colour) {
  dvCDebugVertex* v = TakeVertices(&Points3D, &NumPoints3D, MaxPoints3D, 1);
  if (!v) return false;
  v[0] = Vertex(x, y, z, colour);
  return true;
}

bool dvCPluginDebug::AddLine3D(float x1, float y1, float z1, float x2, float y2, float z2,
                               uint32_t colour) {
  dvCDebugVertex* v = TakeVertices(&Lines3D, &NumLines3D, MaxLines3D, 2);
  if (!v) return false;
  v[0] = Vertex(x1, y1, z1, colour);
  v[1] = Vertex(x2, y2, z2, colour);
  return true;
}

// The corners may be given in either winding order, because BeginDebugStates turns culling off.
bool dvCPluginDebug::AddTriangle3D(float x1, float y1, float z1, float x2, float y2, float z2,
                                   float x3, float y3, float z3, uint32_t colour) {
  dvCDebugVertex* v = TakeVertices(&Triangles3D, &NumTriangles3D, MaxTriangles3D, 3);
  if (!v) return false;
  v[0] = Vertex(x1, y1, z1, colour);
  v[1] = Vertex(x2, y2, z2, colour);
  v[2] = Vertex(x3, y3, z3, colour);
  return true;
}

bool dvCPluginDebug::AddPoint2D(const dvCVector2& p, uint32_t colour) {
  return AddPoint2D(p.x, p.y, colour);
}

bool dvCPluginDebug::AddLine2D(const dvCVector2& a, const dvCVector2& b, uint32_t colour) {
  return AddLine2D(a.x, a.y, b.x, b.y, colour);
}

bool dvCPluginDebug::AddPoint3D(const dvCVector3& p, uint32_t colour) {
  return AddPoint3D(p.x, p.y, p.z, colour);
}

bool dvCPluginDebug::AddLine3D(const dvCVector3& a, const dvCVector3& b, uint32_t colour) {
  return AddLine3D(a.x, a.y, a.z, b.x, b.y, b.z, colour);
}

bool dvCPluginDebug::AddTriangle3D(const dvCVector3& a, const dvCVector3& b, const dvCVector3& c,
                                   uint32_t colour) {
  return AddTriangle3D(a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z, colour);
}
