/// \file
/// What a program says when it queues a picture: a source rectangle in
/// texels, where and how a sprite lands in the 2D camera's pass
/// (dvSSpriteDraw), and where and how a quad stands in the 3D camera's pass
/// (dvSQuadDraw). Plain records with no Windows types: fill one with dvSpriteAt / dvQuadAt and
/// change the fields that differ.
#pragma once

#include <stdint.h>

#include "dvCVector3.h"

/// A rectangle: texels of a texture (a source), or pixels (a destination).
/// X, Y: the top-left corner; W, H: the size. A source rectangle must lie
/// inside its texture.
struct dvSSpriteRect {
  float X;  ///< left
  float Y;  ///< top
  float W;  ///< width
  float H;  ///< height
};

/// A texture-coordinate transform, as an animation evaluates it:
/// u' = M[0] u + M[1] v + M[2], v' = M[3] u + M[4] v + M[5], with (u, v)
/// running from (0, 0) to (1, 1) across the source rectangle (the same
/// layout a model material's texture transform has). Identity: 1 0 0 0 1 0.
struct dvSUVTransform {
  float M[6];  ///< the two rows of the 2 x 3 matrix
};

/// Bits of dvSSpriteDraw::Flags and dvSQuadDraw::Flags.
enum : uint32_t {
  dvSpriteFlipX = 1,   ///< mirrored left to right
  dvSpriteFlipY = 2,   ///< mirrored top to bottom
  dvSpriteLinear = 4,  ///< bilinear filtering; point filtering without it
  dvSpriteWrap = 8,    ///< wrapped addressing (a scrolling texture); clamped without it
};

/// How one sprite is drawn. Positions are pixels from the top-left of the
/// current camera's viewport, y down.
struct dvSSpriteDraw {
  float X;               ///< the destination's left edge
  float Y;               ///< the destination's top edge
  float Width;           ///< the destination's width; 0: the source rectangle's; negative: refused
  float Height;          ///< the destination's height; 0: the source rectangle's; negative: refused
  float ScaleX;          ///< multiplies the width, about the pivot
  float ScaleY;          ///< multiplies the height, about the pivot
  float Rotation;        ///< degrees, clockwise as seen on the screen, about the pivot
  float PivotX;          ///< pixels from the destination's left edge
  float PivotY;          ///< pixels from the destination's top edge
  uint32_t Colour;       ///< ARGB (a D3DCOLOR), multiplies the texel, alpha included
  int32_t Layer;         ///< higher layers are drawn over lower ones
  uint32_t Flags;        ///< dvSprite* bits
  const dvSUVTransform* UV;  ///< null: none; copied when the sprite is queued
};

/// A sprite at (x, y) at its source rectangle's size: no rotation, scale 1,
/// white, layer 0, point filtering, clamped.
inline dvSSpriteDraw dvSpriteAt(float x, float y) {
  dvSSpriteDraw how = {x, y, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0xFFFFFFFFu, 0, 0, nullptr};
  return how;
}

/// Values of dvSQuadDraw::Facing.
enum : uint32_t {
  dvQuadFixed = 0,      ///< the plane given by Right and Up
  dvQuadBillboard = 1,  ///< faces the camera fully (particles)
  dvQuadAxis = 2,       ///< turns about Up only, towards the camera (trees)
};

/// Values of dvSQuadDraw::Blend.
enum : uint32_t {
  dvQuadOpaque = 0,      ///< writes depth, no blending
  dvQuadAlphaTest = 1,   ///< texels of alpha below one half are dropped; writes depth
  dvQuadAlphaBlend = 2,  ///< blended over what is behind, far to near; no depth write
  dvQuadAdditive = 3,    ///< added to what is behind, far to near; no depth write
};

/// How one quad is drawn in the 3D camera's pass. World coordinates.
struct dvSQuadDraw {
  dvCVector3 Centre;     ///< the quad's middle
  dvCVector3 Right;      ///< dvQuadFixed: the direction of the texture's +u (normalised here)
  dvCVector3 Up;         ///< dvQuadFixed: the texture's -v; dvQuadAxis: the turning axis
  float Width;           ///< world units
  float Height;          ///< world units
  float Rotation;        ///< degrees, in the quad's own plane, clockwise as seen from its front
  uint32_t Facing;       ///< dvQuad* facing value
  uint32_t Blend;        ///< dvQuad* blend value
  uint32_t Colour;       ///< ARGB (a D3DCOLOR), multiplies the texel
  uint32_t Flags;        ///< dvSprite* bits (flip, filter, wrap)
  const dvSUVTransform* UV;  ///< null: none; copied when the quad is queued
};

/// A billboard facing the camera at centre, width x height world units,
/// alpha-blended, white, point filtering.
inline dvSQuadDraw dvQuadAt(const dvCVector3& centre, float width, float height) {
  dvSQuadDraw how = {centre, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, width, height, 0.0f,
                     dvQuadBillboard, dvQuadAlphaBlend, 0xFFFFFFFFu, 0, nullptr};
  return how;
}

/// What the last Render drew.
struct dvSSpriteStats {
  uint32_t Sprites;         ///< pictures drawn
  uint32_t Draws;           ///< DrawIndexedPrimitive calls
  uint32_t TextureChanges;  ///< SetTexture calls
  uint32_t Dropped;         ///< queue calls refused since the last Render (bad input, full queue)
};
