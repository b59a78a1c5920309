// Readers of sheet files and sprite lists: whitespace-separated fields,
// every number parsed whole and checked, nothing longer than its buffer.
#include "dvSpriteFiles.h"

#include <errno.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Turns a sheet file or one sprite-list line into a plain record. Both readers cut a line into
// zero-terminated fields with Split, then convert each field with a Read helper that accepts only
// a complete, in-range value. The first failure ends the parse with a message from Say and can
// leave the record partly filled, so its contents count only after success. The field tables are
// static, so neither reader may run on two threads at once.
const size_t kMaxField = 255;
const float kMaxCoordinate = 1.0e6f;  // texels or pixels; beyond that a value is a mistake

// A null or zero-size buffer is accepted, so a caller may do without the message. A longer message
// is cut to fit and still terminated.
void Say(char* error, size_t size, const char* format, ...) {
  if (!error || !size) return;
  va_list args;
  va_start(args, format);
  vsnprintf(error, size, format, args);
  va_end(args);
}

// Splits [line, line + length) into at most maxFields fields. Returns the
// count, or -1 when a field is too long or there are too many.
int Split(const char* line, size_t length, char fields[][kMaxField + 1], int maxFields) {
  int count = 0;
  size_t i = 0;
  while (i < length) {
    while (i < length && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    // Blanks at the end of the line stop here and do not count as an empty field.
    if (i >= length) break;
    size_t start = i;
    while (i < length && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    // Tested before the copy, so a field too many is reported and never written past the table. A
    // field of 255 characters passes, one of 256 does not.
    if (count == maxFields || i - start > kMaxField) return -1;
    memcpy(fields[count], line + start, i - start);
    fields[count][i - start] = 0;
    ++count;
  }
  return count;
}

// The value is written only on success. strtod also takes words such as "inf" and "nan", hence the
// isfinite test; "12px" fails because parsing stops at the p, and "2e6" because it exceeds the
// limit.
bool ReadFloat(const char* text, float* value) {
  char* end = nullptr;
  errno = 0;
  const double number = strtod(text, &end);
  if (end == text || *end || errno == ERANGE || !isfinite(number) || fabs(number) > kMaxCoordinate) return false;
  *value = float(number);
  return true;
}

bool ReadUnsigned(const char* text, uint32_t* value, uint32_t high) {
  // strtoull accepts a minus sign and wraps the value, so "-1" would become a huge number.
  // Requiring a leading digit shuts that out, along with leading blanks and an empty field.
  if (*text < '0' || *text > '9') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long number = strtoull(text, &end, 10);
  if (*end || errno == ERANGE || number > high) return false;
  *value = uint32_t(number);
  return true;
}

// Takes a sign, unlike ReadUnsigned. The range is tested on the 64-bit number, before it is
// narrowed.
bool ReadInteger(const char* text, int32_t* value) {
  char* end = nullptr;
  errno = 0;
  const long long number = strtoll(text, &end, 10);
  if (end == text || *end || errno == ERANGE || number < -1000000 || number > 1000000) return false;
  *value = int32_t(number);
  return true;
}

bool ReadColour(const char* text, uint32_t* value) {
  // Exactly eight digits always fit 32 bits, so the strtoul below cannot overflow. "FF8000" is
  // refused because its alpha is absent, and "0xFF8000" because x is not a digit.
  if (strlen(text) != 8) return false;
  for (const char* c = text; *c; ++c)
    if (!((*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'f') || (*c >= 'A' && *c <= 'F'))) return false;
  *value = uint32_t(strtoul(text, nullptr, 16));
  return true;
}

bool Blank(const char* line, size_t length) {
  size_t i = 0;
  while (i < length && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
  // The length is compared first, so line[i] is not read past the end of an all-blank line.
  return i == length || line[i] == '#';
}

}  // namespace

int dvReadSpriteListLine(const char* line, size_t length, dvSSpriteListLine* out, char* error, size_t errorSize) {
  if (Blank(line, length)) return 0;
  // A zero byte would end a field's string early and hide the rest of it from the string functions
  // below.
  if (memchr(line, 0, length)) {
    Say(error, errorSize, "a zero byte in the line");
    return -1;
  }
  static char fields[16][kMaxField + 1];  // single-threaded; keeps 4 KB off the stack
  // The table has one row more than the 15 fields wanted: 16 fields give the "wrong number"
  // message, 17 make Split return -1.
  const int count = Split(line, length, fields, 16);
  if (count != 15) {
    Say(error, errorSize, "%s fields (15 expected: texture  sx sy sw sh  x y w h  rotation  pivotx pivoty  "
                          "AARRGGBB  layer  point|linear)", count < 0 ? "too many or too long" : "wrong number of");
    return -1;
  }
  memset(out, 0, sizeof(*out));
  // A field is at most 255 characters, so with its zero it fits the 256 bytes of Texture.
  memcpy(out->Texture, fields[0], strlen(fields[0]) + 1);
  // The order of these pointers must match the order of fields 1 to 11 on the line.
  float* numbers[] = {&out->Source.X, &out->Source.Y, &out->Source.W, &out->Source.H,
                      &out->Destination.X, &out->Destination.Y, &out->Destination.W, &out->Destination.H,
                      &out->Rotation, &out->PivotX, &out->PivotY};
  for (int i = 0; i < 11; ++i)
    if (!ReadFloat(fields[1 + i], numbers[i])) {
      // Messages count fields from 1 and the texture is the first, so i = 0 is reported as field
      // 2.
      Say(error, errorSize, "field %d \"%s\" is not a number (at most %g either way)", 2 + i, fields[1 + i],
          double(kMaxCoordinate));
      return -1;
    }
  if (!ReadColour(fields[12], &out->Colour)) {
    Say(error, errorSize, "colour \"%s\" is not AARRGGBB (8 hexadecimal digits)", fields[12]);
    return -1;
  }
  if (!ReadInteger(fields[13], &out->Layer)) {
    Say(error, errorSize, "layer \"%s\" is not an integer from -1000000 to 1000000", fields[13]);
    return -1;
  }
  if (strcmp(fields[14], "point") && strcmp(fields[14], "linear")) {
    Say(error, errorSize, "filter \"%s\" is neither point nor linear", fields[14]);
    return -1;
  }
  // Only the two words get this far, so the first letter tells them apart.
  out->Linear = fields[14][0] == 'l';
  // A destination size of 0 is refused here, although dvSSpriteDraw takes 0 to mean the source's
  // size.
  if (!(out->Source.W > 0.0f && out->Source.H > 0.0f && out->Destination.W > 0.0f && out->Destination.H > 0.0f)) {
    Say(error, errorSize, "a zero or negative size");
    return -1;
  }
  return 1;
}

bool dvReadSpriteSheet(const char* text, size_t size, dvSSpriteSheet* sheet, char* error, size_t errorSize) {
  memset(sheet, 0, sizeof(*sheet));
  static char fields[8][kMaxField + 1];
  bool haveTexture = false, haveSheet = false;
  size_t start = 0;
  // Blank and comment lines are counted too, so the number in a message matches the line in the
  // file.
  for (uint32_t lineNumber = 1; start < size; ++lineNumber) {
    const char* line = text + start;
    const char* newline = static_cast<const char*>(memchr(line, '\n', size - start));
    const size_t length = newline ? size_t(newline - line) : size - start;
    // Without a final line break this moves start to size + 1, which ends the loop.
    start += length + 1;
    if (Blank(line, length)) continue;
    if (memchr(line, 0, length)) {
      Say(error, errorSize, "line %u: a zero byte", lineNumber);
      return false;
    }
    // A count of -1 needs no test of its own, as it fails each comparison with 1 or 4 below.
    const int count = Split(line, length, fields, 8);
    if (!haveTexture) {
      if (count != 1) {
        Say(error, errorSize, "line %u: the first line names the texture alone", lineNumber);
        return false;
      }
      memcpy(sheet->Texture, fields[0], strlen(fields[0]) + 1);
      haveTexture = true;
      continue;
    }
    if (haveSheet) {
      Say(error, errorSize, "line %u: nothing may follow the sheet line", lineNumber);
      return false;
    }
    // A rectangle also has four fields, so the first word decides which form the line has.
    if (count == 4 && strcmp(fields[0], "sheet") == 0) {
      if (sheet->NumFrames) {
        Say(error, errorSize, "line %u: a sheet line after rectangles", lineNumber);
        return false;
      }
      // The last row may be partly filled: 4 columns and 3 rows allow 10 frames but not 13.
      if (!ReadUnsigned(fields[1], &sheet->Columns, 4096) || !ReadUnsigned(fields[2], &sheet->Rows, 4096) ||
          !ReadUnsigned(fields[3], &sheet->Count, 0xFFFFFFFFu) || !sheet->Columns || !sheet->Rows ||
          !sheet->Count || uint64_t(sheet->Count) > uint64_t(sheet->Columns) * sheet->Rows) {
        Say(error, errorSize, "line %u: sheet COLUMNS ROWS COUNT, 1 .. 4096 columns and rows, "
                              "1 .. COLUMNS x ROWS frames", lineNumber);
        return false;
      }
      haveSheet = true;
      continue;
    }
    dvSSpriteRect r;
    if (count != 4 || !ReadFloat(fields[0], &r.X) || !ReadFloat(fields[1], &r.Y) || !ReadFloat(fields[2], &r.W) ||
        !ReadFloat(fields[3], &r.H)) {
      Say(error, errorSize, "line %u: \"sheet COLUMNS ROWS COUNT\" or a rectangle \"X Y W H\" expected", lineNumber);
      return false;
    }
    if (!(r.W > 0.0f && r.H > 0.0f && r.X >= 0.0f && r.Y >= 0.0f)) {
      Say(error, errorSize, "line %u: a rectangle of zero or negative size, or before the texture's corner",
          lineNumber);
      return false;
    }
    // Tested before the append, so the 65th rectangle is refused and Frames is not overrun.
    if (sheet->NumFrames == 64) {
      Say(error, errorSize, "line %u: more than 64 rectangles", lineNumber);
      return false;
    }
    sheet->Frames[sheet->NumFrames++] = r;
  }
  if (!haveTexture || (!haveSheet && !sheet->NumFrames)) {
    Say(error, errorSize, "%s", haveTexture ? "no sheet line and no rectangle" : "no texture named");
    return false;
  }
  return true;
}
