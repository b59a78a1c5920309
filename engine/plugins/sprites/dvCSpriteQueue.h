/// \file
/// The queue behind the sprite and quad managers: the pictures asked for
/// during a frame, as four finished vertices each, and the device buffers
/// they are drawn from. Everything is allocated by Init; nothing per frame.
#pragma once

#include <d3d9.h>
#include <stdint.h>

#include "dvCTextureManager.h"
#include "dvQuadSpriteTable.h"
#include "dvSpriteDraw.h"
#include "dvString.h"

/// One queued picture: its corners top-left, top-right, bottom-left,
/// bottom-right, and what orders and groups it.
struct dvSQueuedPicture {
  dvSQuadVertex V[4];
  IDirect3DTexture9* Texture;  ///< not held: alive until Render, the caller's promise
  float MinX, MinY, MaxX, MaxY;  ///< 2D: the bounds on the screen
  float Depth;                   ///< 3D: distance along the camera's view, for blended ones
  int32_t Layer;                 ///< 2D: the layer; 3D: the blend value
  uint32_t Flags;                ///< dvSpriteLinear, dvSpriteWrap
};

/// Values of dvCSpriteQueue::Render's order.
enum : uint32_t {
  dvOrderScreen = 0,           ///< by layer; by texture within a layer where order cannot show
  dvOrderScreenByTexture = 1,  ///< by layer, then by texture whatever overlaps
  dvOrderWorld = 2,            ///< opaque and alpha-tested by texture, then blended far to near
};

/// \copydoc dvCSpriteQueue.h
class dvCSpriteQueue {
 public:
  static const uint32_t kBufferPictures = 4096;  ///< pictures per vertex-buffer fill
  static const uint32_t kLookBack = 16;          ///< groups of a layer a picture may join

  dvSQueuedPicture* Items;
  uint64_t* Keys;          ///< sort keys, then the order drawn
  uint32_t* GroupOf;       ///< each item's group
  dvSQuadDraw* Requests;   ///< quads: each item as asked for, placed at Render; null for sprites
  struct Group {
    IDirect3DTexture9* Texture;
    uint32_t Flags;
    float MinX, MinY, MaxX, MaxY;
  }* Groups;
  uint32_t Count, Capacity;
  IDirect3DVertexBuffer9* VertexBuffer;
  IDirect3DIndexBuffer9* IndexBuffer;
  uint32_t Refused;        ///< pictures refused since the last Render
  bool RefusedThisFrame;   ///< a warning was written since the last Render
  bool RefusedLastFrame;

  /// Room for capacity pictures (and their requests, for quads); false
  /// after an error line when memory runs out.
  bool Init(uint32_t capacity, bool requests = false);
  void Shutdown();
  /// The device buffers; false (and none) without a device or when it refuses.
  bool CreateBuffers();
  void ReleaseBuffers();
  /// The next free picture, or null when the queue is full.
  dvSQueuedPicture* Take();
  /// Counts a refused picture. True: write its warning; false unless one was written this frame
  /// or the last (a bad call repeated every frame says so once).
  bool ShouldWarn();
  /// Draws the queue on device with declaration, in order, and empties it.
  /// The caller has set the pass's states.
  void Render(IDirect3DDevice9* device, IDirect3DVertexDeclaration9* declaration, uint32_t order,
              class dvCSpriteStates* states, dvSSpriteStats* stats);
  /// Empties the queue.
  void Discard();
};

/// Fills picture's four corners for a sprite: source (texels) of a texture of
/// textureWidth x textureHeight, placed as how says. False when the
/// destination has no area.
bool dvSpriteCorners(const dvSSpriteRect& source, uint32_t textureWidth, uint32_t textureHeight,
                     const dvSSpriteDraw& how, dvSQueuedPicture* picture);
/// The texture coordinates of the four corners (top-left, top-right,
/// bottom-left, bottom-right): flips, then the transform, then the source
/// rectangle's place in the texture.
void dvSpriteCornerUVs(const dvSSpriteRect& source, uint32_t textureWidth, uint32_t textureHeight,
                       uint32_t flags, const dvSUVTransform* uv, dvSQueuedPicture* picture);
/// True when source lies inside a texture of width x height and has area.
bool dvSpriteRectInside(const dvSSpriteRect& source, uint32_t width, uint32_t height);
/// The source rectangle of a new sprite or quad in *rect: source, or the
/// whole width x height texture when null. False after an error line
/// ("Failed to create WORD: NAME (rectangle ... is not inside its WxH
/// texture)", at location) when it does not lie inside the texture.
bool dvSpriteSourceInside(const dvSSpriteRect* source, uint32_t width, uint32_t height, const char* location,
                          const char* word, const char* name, dvSSpriteRect* rect);

/// The top level's size of texture; false (and 0 x 0) when it has none.
bool dvSpriteTextureSize(IDirect3DTexture9* texture, uint32_t* width, uint32_t* height);
/// One more reference of the texture manager's textureName, or null after
/// the texture manager's error line.
dvCTexture* dvSpriteTakeTexture(const char* textureName);
/// Gives back the reference dvSpriteTakeTexture took; *texture becomes null.
void dvSpriteGiveTexture(dvCTexture** texture);

/// The record of a new sprite or quad (T: dvCSprite or dvCQuad) named name
/// with one reference of the texture textureName and its size, or the
/// existing record of that name (*existing set). Null after an error line
/// ("Failed to create WORD: NAME (why)", at location): an empty or too long
/// name, a texture that does not load; or the container's line when the
/// table cannot grow.
template <class T>
T* dvSpriteNewRecord(dvCLinkedArrays* table, const char* name, const char* textureName, const char* location,
                     const char* word, bool* existing) {
  *existing = false;
  if (!name || !name[0] || strlen(name) >= sizeof(T::Name)) {
    DV_ERROR(location, "Failed to create %s: %s (an empty or too long name)\n", word, name ? name : "");
    return nullptr;
  }
  if (T* found = table->FindByName<T>(name)) {
    *existing = true;
    return found;
  }
  dvCTexture* texture = dvSpriteTakeTexture(textureName);
  uint32_t width = 0, height = 0;
  if (!texture || !dvSpriteTextureSize(texture->Texture, &width, &height)) {
    DV_ERROR(location, "Failed to create %s: %s (no texture %s)\n", word, name, textureName ? textureName : "");
    dvSpriteGiveTexture(&texture);
    return nullptr;
  }
  T* record = table->TakeSlot<T>();
  if (!record) {
    dvSpriteGiveTexture(&texture);
    return nullptr;  // the container wrote the error line
  }
  memset(record, 0, sizeof(*record));
  CopyString(record->Name, sizeof(record->Name), name);
  record->Texture = texture;
  record->TextureWidth = width;
  record->TextureHeight = height;
  DV_LOG(location, " Creating %s: %s\n", word, name);
  return record;
}
