/// \file
/// Debug drawing: texts, 2D points and lines for the screen overlay and 3D
/// points, lines and triangles for the scene, queued during a frame and drawn
/// in one go. Each kind has its own fixed-capacity queue, allocated on first
/// use; a full queue drops new primitives. Render3D draws and empties the 3D
/// queues inside the 3D camera's pass, Render2D the 2D queues and the texts
/// inside the 2D camera's pass, so a primitive lives for exactly one frame.
/// Owned by the application; the font is released before a device reset and
/// re-created after it (OnLostDevice / OnResetDevice).
#pragma once

#include <d3dx9.h>
#include <stdint.h>

#include "dvCVector2.h"
#include "dvCVector3.h"

/// Fixed-function position + diffuse vertex; 2D vertices are in the 2D
/// camera's pixel space, 3D vertices in world space.
struct dvCDebugVertex {
  ///@{
  /// Position: pixels in 2D (Z unused), world units in 3D.
  float X, Y, Z;
  ///@}
  uint32_t Colour;  ///< ARGB
};

/// One queued text of the overlay.
struct dvCDebugText {
  char Text[256];   ///< zero-terminated
  ///@{
  /// Pixels from the current camera's viewport origin.
  float X, Y;
  ///@}
  uint32_t Colour;  ///< ARGB
};

#if !defined(_WIN64)
static_assert(sizeof(dvCDebugVertex) == 16, "32-bit debug vertex record");
static_assert(sizeof(dvCDebugText) == 268, "32-bit debug text record");
#endif

/// Flexible vertex format of dvCDebugVertex.
const uint32_t dvDebugVertexFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE;  ///< 0x42

/// \copydoc dvCPluginDebug.h
class dvCPluginDebug {
 public:
  ID3DXFont* Font;              ///< the texts' "Fixedsys" font; null when it could not be made
  dvCDebugText* Texts;          ///< one entry per text
  dvCDebugVertex* Points2D;     ///< one vertex per point
  dvCDebugVertex* Lines2D;      ///< two vertices per line
  dvCDebugVertex* Points3D;     ///< one vertex per point
  dvCDebugVertex* Lines3D;      ///< two vertices per line
  dvCDebugVertex* Triangles3D;  ///< three vertices per triangle
  float SpherePoints[56][3];    ///< unit sphere: 7 rings of 8, no poles
  ///@{
  /// Capacities and counts are in primitives, not vertices.
  uint32_t MaxTexts, NumTexts;
  uint32_t MaxPoints2D, NumPoints2D;
  uint32_t MaxLines2D, NumLines2D;
  uint32_t MaxPoints3D, NumPoints3D;
  uint32_t MaxLines3D, NumLines3D;
  uint32_t MaxTriangles3D, NumTriangles3D;
  ///@}

  /// Sets every field to zero.
  void Clear();
  /// Clears, records the capacities (in primitives) and makes the font; the queues
  /// are allocated on first use. False after an error line when there is no device
  /// or the font cannot be made.
  bool Init(uint32_t maxTexts, uint32_t maxPoints2D, uint32_t maxLines2D, uint32_t maxPoints3D,
            uint32_t maxLines3D, uint32_t maxTriangles3D);
  /// Releases the font, frees the queues and clears.
  void Shutdown();

  /// Draws and empties the 3D queues (triangles, lines, points); no device call
  /// when they are empty.
  void Render3D();
  /// Draws and empties the 2D queues and the texts (lines, points, texts); no
  /// device call when they are empty.
  void Render2D();

  /// Before a device reset: tells the font.
  void OnLostDevice();
  /// After a device reset: tells the font.
  void OnResetDevice();

  /// Queues a text (cut to 255 characters; false for null) at x, y for Render2D.
  /// Queueing: each returns false (and queues nothing) when the queue is full
  /// or cannot be allocated.
  bool AddText(const char* text, float x, float y, uint32_t colour);
  /// Queues a 2D point (pixels) for Render2D; false when the queue is full.
  bool AddPoint2D(float x, float y, uint32_t colour);
  /// Queues a 2D line (pixels) for Render2D; false when the queue is full.
  bool AddLine2D(float x1, float y1, float x2, float y2, uint32_t colour);
  /// Queues a 3D point (world space) for Render3D; false when the queue is full.
  bool AddPoint3D(float x, float y, float z, uint32_t colour);
  /// Queues a 3D line (world space) for Render3D; false when the queue is full.
  bool AddLine3D(float x1, float y1, float z1, float x2, float y2, float z2, uint32_t colour);
  /// Queues a 3D triangle (world space) for Render3D; false when the queue is full.
  bool AddTriangle3D(float x1, float y1, float z1, float x2, float y2, float z2, float x3,
                     float y3, float z3, uint32_t colour);
  /// AddPoint2D with a vector.
  bool AddPoint2D(const dvCVector2& p, uint32_t colour);
  /// AddLine2D with vectors.
  bool AddLine2D(const dvCVector2& a, const dvCVector2& b, uint32_t colour);
  /// AddPoint3D with a vector.
  bool AddPoint3D(const dvCVector3& p, uint32_t colour);
  /// AddLine3D with vectors.
  bool AddLine3D(const dvCVector3& a, const dvCVector3& b, uint32_t colour);
  /// AddTriangle3D with vectors.
  bool AddTriangle3D(const dvCVector3& a, const dvCVector3& b, const dvCVector3& c,
                     uint32_t colour);

 private:
  void BuildSpherePoints();
  dvCDebugVertex* TakeVertices(dvCDebugVertex** queue, uint32_t* count, uint32_t capacity,
                               uint32_t verticesPerPrimitive);
};
