/// \file
/// The two text files a program hands the sprite manager: a sheet file (a
/// texture and its frames) and a sprite list (one sprite a line, the
/// picture mode of the Sprites sample). Both readers take the text as bytes
/// from anywhere, check every number, and say what is wrong and on which line.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "dvSpriteDraw.h"

/// A sheet file: the first line that is neither empty nor a comment ("#")
/// names the texture; then either one line "sheet COLUMNS ROWS COUNT" or up
/// to 64 lines "X Y W H" (texels, a rectangle each).
struct dvSSpriteSheet {
  char Texture[256];              ///< the texture's name, as the texture manager looks for it
  uint32_t Columns;               ///< a sheet's columns; 0 for a list
  uint32_t Rows;                  ///< a sheet's rows; 0 for a list
  uint32_t Count;                 ///< a sheet's frames; 0 for a list
  uint32_t NumFrames;             ///< a list's rectangles
  dvSSpriteRect Frames[64];       ///< a list's rectangles, texels
};

/// One line of a sprite list:
/// "texture  sx sy sw sh  x y w h  rotation  pivotx pivoty  AARRGGBB  layer  point|linear".
struct dvSSpriteListLine {
  char Texture[256];          ///< the texture's name
  dvSSpriteRect Source;       ///< texels
  dvSSpriteRect Destination;  ///< pixels from the picture's top-left
  float Rotation;             ///< degrees clockwise on the screen
  float PivotX;               ///< pixels from the destination's left edge
  float PivotY;               ///< pixels from the destination's top edge
  uint32_t Colour;            ///< ARGB
  int32_t Layer;              ///< higher over lower
  bool Linear;                ///< linear filtering, else point
};

/// Reads a sheet file's text (size bytes, no terminator needed). False with
/// "line N: why" in error.
bool dvReadSpriteSheet(const char* text, size_t size, dvSSpriteSheet* sheet, char* error, size_t errorSize);
/// Reads one line of a sprite list (no line break). Returns 1 for a sprite,
/// 0 for an empty or comment ("#") line, -1 with the reason in error.
int dvReadSpriteListLine(const char* line, size_t length, dvSSpriteListLine* out, char* error, size_t errorSize);
