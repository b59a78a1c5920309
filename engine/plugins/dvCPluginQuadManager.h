/// \file
/// Quad manager: a table of named quads and the vertex declaration they are
/// drawn with, and the queue that draws quads in the 3D camera's pass.
/// Owned by the application; the declaration and the queue's vertex buffer
/// live on the device, so they are released before a device reset
/// (OnLostDevice) and created again after it (OnResetDevice).
///
/// Drawing: during a frame, Draw and DrawTexture queue quads placed in the
/// world: fixed in a plane, billboards that face the camera, or turning about
/// one axis. Render, called inside the 3D camera's pass, draws the queue and
/// empties it: opaque and alpha-tested quads first (depth-tested, writing
/// depth), then alpha-blended and additive ones sorted far to near
/// (depth-tested, not writing depth).
#pragma once

#include <d3d9.h>
#include <stdint.h>

#include "dvCLinkedArrays.h"
#include "dvSpriteDraw.h"

struct dvCTexture;
struct dvCUVAnimation;
class dvCCamera;
class dvCSpriteQueue;

/// One named quad: a texture of the texture manager and a rectangle of it.
struct dvCQuad {
  char Name[256];          ///< empty: free slot
  dvCTexture* Texture;     ///< one reference of the texture manager's record, given back by Destroy
  uint32_t TextureWidth;   ///< texels, of the top level
  uint32_t TextureHeight;  ///< texels, of the top level
  dvSSpriteRect Source;    ///< texels
};

/// \copydoc dvCPluginQuadManager.h
class dvCPluginQuadManager {
 public:
  static const uint32_t kDefaultQueueSize = 4096;  ///< quads queued per frame at most, unless Init is told

  IDirect3DVertexDeclaration9* VertexDeclaration;  ///< null while released
  dvCLinkedArrays Quads;                           ///< dvCQuad records
  dvCSpriteQueue* Queue;                               ///< the frame's queue and its device buffer; null until the first Draw
  dvSSpriteStats Stats;                            ///< of the last Render
  uint32_t QueueSize;                              ///< pictures a frame, as Init was told
  bool QueueRefused;                               ///< the queue could not be made: not tried again

  /// Sets every field to zero.
  void Clear();
  /// Clears, sets up the table (elementsPerArray records per array), the
  /// size of the queue (queueSize quads a frame; made by the first Draw) and makes the declaration when there is
  /// a device. Always true: the manager works without it.
  bool Init(uint32_t elementsPerArray, uint32_t queueSize = kDefaultQueueSize);
  /// Destroys every quad still alive (each after an error line), releases the
  /// declaration and frees the table.
  void Shutdown();
  /// Frees the record and sets *quad to null. A record the manager does not hold
  /// loses its name after an error line.
  void Destroy(dvCQuad** quad);
  /// Before a device reset: releases the declaration and the queue's buffer
  /// (harmless when there are none).
  void OnLostDevice();
  /// After a device reset: makes the declaration and the buffer; a failure leaves them null.
  void OnResetDevice();

  /// A quad showing the whole texture textureName (through the texture
  /// manager), or the rectangle source of it. An existing name gives the
  /// existing quad unchanged. Null after an error line.
  dvCQuad* Create(const char* name, const char* textureName, const dvSSpriteRect* source = nullptr);
  /// Queues quad. False after a warning (not drawn): no quad, a zero size, the queue full.
  bool Draw(const dvCQuad* quad, const dvSQuadDraw& how);
  /// Queues quad with the texture transform animation gives now.
  bool Draw(const dvCQuad* quad, const dvCUVAnimation* animation, const dvSQuadDraw& how);
  /// Queues the rectangle source (texels) of any texture; it must stay alive
  /// until Render. False after a warning.
  bool DrawTexture(IDirect3DTexture9* texture, const dvSSpriteRect& source, const dvSQuadDraw& how);
  /// Inside the 3D pass of camera (between its Begin and End): draws the
  /// queue and empties it. Every device state it changes is given back.
  void Render(const dvCCamera* camera);
  /// Empties the queue without drawing it.
  void Discard();
 private:
  /// The queue, made by the first call that queues (a program that never
  /// draws keeps no queue and no buffers); false when it cannot be made.
  bool OpenQueue();
};
