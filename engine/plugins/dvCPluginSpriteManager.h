/// \file
/// Sprite manager: a table of named sprites and the vertex declaration they are
/// drawn with, and the queue that draws them. Owned by the application; the
/// declaration and the queue's vertex buffers live on the device, so they are
/// released before a device reset (OnLostDevice) and created again after it
/// (OnResetDevice).
///
/// Drawing: during a frame, Draw and DrawTexture queue pictures; Render,
/// called inside the 2D camera's pass, draws the whole queue and empties it:
/// by layer (higher over lower), and within a layer grouped by texture where
/// the order cannot show (sprites that overlap keep the order of the calls).
/// A sprite drawn at integer pixels with point filtering and no rotation puts
/// texel (i, j) of its source rectangle on pixel (x + i, y + j).
#pragma once

#include <d3d9.h>
#include <stdint.h>

#include "dvCLinkedArrays.h"
#include "dvSpriteDraw.h"

struct dvCTexture;
struct dvCUVAnimation;
class dvCSpriteQueue;

/// One named sprite: a texture of the texture manager and its frames (one
/// source rectangle, a sheet of equal frames, or a list of rectangles).
struct dvCSprite {
  static const uint32_t kMaxFrames = 64;  ///< rectangles of a list at most

  char Name[256];              ///< empty: free slot
  dvCTexture* Texture;         ///< one reference of the texture manager's record, given back by Destroy
  uint32_t TextureWidth;       ///< texels, of the top level
  uint32_t TextureHeight;      ///< texels, of the top level
  uint32_t NumFrames;          ///< 1 for a single rectangle
  uint32_t Columns;            ///< a sheet: frame f is column f % Columns, row f / Columns; 0 for a list
  uint32_t Rows;               ///< a sheet's rows; 0 for a list
  dvSSpriteRect Frames[kMaxFrames];  ///< a list's rectangles; Frames[0] is a sheet's first frame
};

/// \copydoc dvCPluginSpriteManager.h
class dvCPluginSpriteManager {
 public:
  static const uint32_t kDefaultQueueSize = 16384;  ///< sprites queued per frame at most, unless Init is told

  IDirect3DVertexDeclaration9* VertexDeclaration;  ///< null while released
  dvCLinkedArrays Sprites;                         ///< dvCSprite records
  dvCSpriteQueue* Queue;                           ///< the frame's queue and its device buffers; null until the first Draw
  dvSSpriteStats Stats;                            ///< of the last Render
  uint32_t QueueSize;                              ///< pictures a frame, as Init was told
  bool QueueRefused;                               ///< the queue could not be made: not tried again
  bool SortByTexture;                              ///< see SetSortByTexture

  /// Sets every field to zero.
  void Clear();
  /// Clears, sets up the table (elementsPerArray records per array), the size
  /// of the queue (queueSize sprites a frame; made by the first Draw) and makes the declaration when there is a
  /// device. Always true: the manager works without it.
  bool Init(uint32_t elementsPerArray, uint32_t queueSize = kDefaultQueueSize);
  /// Destroys every sprite still alive (each after an error line), releases the
  /// declaration and frees the table.
  void Shutdown();
  /// Frees the record and sets *sprite to null. A record the manager does not hold
  /// loses its name after an error line.
  void Destroy(dvCSprite** sprite);
  /// Before a device reset: releases the declaration and the queue's buffers
  /// (harmless when there are none).
  void OnLostDevice();
  /// After a device reset: makes the declaration and the buffers; a failure leaves them null.
  void OnResetDevice();

  /// A sprite of the whole texture textureName (loaded or shared through the
  /// texture manager), or of the rectangle source of it. An existing name
  /// gives the existing sprite unchanged. Null after an error line: an empty
  /// name, a texture that does not load, a rectangle outside the texture or of
  /// zero size.
  dvCSprite* Create(const char* name, const char* textureName, const dvSSpriteRect* source = nullptr);
  /// A sheet of count equal frames, columns x rows over the whole texture,
  /// row by row from the top-left. Null after an error line (as Create, and
  /// zero columns or rows, count 0 or more than columns x rows).
  dvCSprite* CreateSheet(const char* name, const char* textureName, uint32_t columns, uint32_t rows,
                         uint32_t count);
  /// A list of count rectangles (1 .. dvCSprite::kMaxFrames), each inside
  /// the texture. Null after an error line.
  dvCSprite* CreateFrames(const char* name, const char* textureName, const dvSSpriteRect* frames,
                          uint32_t count);
  /// A sprite from a sheet file: its first line names the texture, then
  /// "sheet COLUMNS ROWS COUNT" or one "X Y W H" rectangle a line. Null after
  /// an error line naming the file and the line.
  dvCSprite* LoadSheet(const char* name, const char* fileName);

  /// Queues frame frame of sprite. False after a warning (and not drawn): no
  /// sprite, a frame beyond its frames, the queue full.
  bool Draw(const dvCSprite* sprite, uint32_t frame, const dvSSpriteDraw& how);
  /// Queues the frame and the texture transform that animation gives now.
  bool Draw(const dvCSprite* sprite, const dvCUVAnimation* animation, const dvSSpriteDraw& how);
  /// Queues the rectangle source (texels) of any texture: one the program
  /// made itself, a video frame. The texture must stay alive until Render.
  /// False after a warning: no texture, a rectangle outside it or of zero
  /// size, the queue full.
  bool DrawTexture(IDirect3DTexture9* texture, const dvSSpriteRect& source, const dvSSpriteDraw& how);
  /// The same for a texture of the texture manager; null source: the whole texture.
  bool DrawTexture(const dvCTexture* texture, const dvSSpriteRect* source, const dvSSpriteDraw& how);
  /// Inside the 2D camera's pass (between its Begin and End): draws the
  /// queue and empties it. Every device state it changes is given back.
  void Render();
  /// Empties the queue without drawing it.
  void Discard();
  /// False: within a layer, overlapping sprites keep the order of the calls
  /// (the default). True: a layer is drawn grouped by texture whatever overlaps.
  void SetSortByTexture(bool byTexture);
 private:
  /// The queue, made by the first call that queues (a program that never
  /// draws keeps no queue and no buffers); false when it cannot be made.
  bool OpenQueue();
};
