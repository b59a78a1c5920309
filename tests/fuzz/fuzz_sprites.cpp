// Fuzzes the readers of sprite sheet files and sprite lists: the input is
// read whole as a sheet file, and line by line as a sprite list. Every
// rectangle a sheet accepts has a size and lies right of and below the
// texture's corner; every list line accepted has finite numbers and sizes.
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "dvSpriteFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  static dvSSpriteSheet sheet;
  char error[160];
  if (dvReadSpriteSheet(text, size, &sheet, error, sizeof(error))) {
    if (!sheet.Texture[0] || strlen(sheet.Texture) > 255) abort();
    if (sheet.Columns) {
      if (!sheet.Rows || !sheet.Count || uint64_t(sheet.Count) > uint64_t(sheet.Columns) * sheet.Rows) abort();
    } else {
      if (sheet.NumFrames < 1 || sheet.NumFrames > 64) abort();
      for (uint32_t f = 0; f < sheet.NumFrames; ++f) {
        const dvSSpriteRect& r = sheet.Frames[f];
        if (!(r.W > 0 && r.H > 0 && r.X >= 0 && r.Y >= 0) || !isfinite(r.X + r.Y + r.W + r.H)) abort();
      }
    }
  } else if (!memchr(error, 0, sizeof(error))) {
    abort();
  }
  size_t start = 0;
  while (start <= size) {
    const char* line = text + start;
    const char* newline = static_cast<const char*>(memchr(line, '\n', size - start));
    const size_t length = newline ? size_t(newline - line) : size - start;
    dvSSpriteListLine sprite;
    if (dvReadSpriteListLine(line, length, &sprite, error, sizeof(error)) == 1) {
      const float values[] = {sprite.Source.X, sprite.Source.Y, sprite.Source.W, sprite.Source.H,
                              sprite.Destination.X, sprite.Destination.Y, sprite.Destination.W,
                              sprite.Destination.H, sprite.Rotation, sprite.PivotX, sprite.PivotY};
      for (float v : values)
        if (!isfinite(v)) abort();
      if (!(sprite.Source.W > 0 && sprite.Destination.H > 0) || !sprite.Texture[0]) abort();
    }
    start += length + 1;
  }
  return 0;
}
