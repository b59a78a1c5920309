// The reader is deliberately simple and line-based: it reopens the file for
// every key, reads it through a 256-character buffer (a longer line arrives
// in pieces, each treated as a line of its own), finds the first "[Global]"
// header, and stops at the next line that starts with '['.
#include "Settings.h"

#include <ctype.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>

namespace {

const char* const kFileName = "Settings.ini";
const char* const kSection = "Global";
const size_t kLineSize = 256;
const size_t kWordSize = 64;  // a word or value text keeps at most 63 characters

bool EqualNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (tolower((unsigned char)*a) != tolower((unsigned char)*b)) return false;
  return *a == *b;
}

bool IsBlank(char c) { return isspace((unsigned char)c) != 0; }

// atoi's reading (leading whitespace, optional sign, digits up to the first
// non-digit, 0 without digits), but saturating instead of overflowing.
int32_t ParseInteger(const char* text) {
  while (IsBlank(*text)) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    if (value > (int64_t)INT_MAX + 1) value = (int64_t)INT_MAX + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  return (int32_t)value;
}

// A read error (an I/O fault, a locked range) ends the file as its end does:
// the loops below stop at either, so an unreadable file cannot hold them.
bool AtEnd(FILE* file) { return feof(file) || ferror(file); }

// Reads the next line; false when the read reached the end or failed. A
// failed read leaves an empty line.
bool ReadLine(FILE* file, char* line) {
  if (!fgets(line, (int)kLineSize, file)) line[0] = 0;
  return !AtEnd(file);
}

// Returns true and the value text when the line's first word is the key.
bool MatchEntry(const char* line, const char* key, char* value) {
  const char* word = line;
  while (IsBlank(*word)) ++word;
  const char* end = word;
  while (*end && !IsBlank(*end)) ++end;
  size_t length = (size_t)(end - word);
  if (length == 0 || length >= kWordSize) return false;
  char text[kWordSize];
  memcpy(text, word, length);
  text[length] = 0;
  if (!EqualNoCase(text, key)) return false;
  snprintf(value, kWordSize, "%s", end);
  return true;
}

bool IsSkipped(const char* line) {
  return line[0] == '/' || line[0] == '\r' || line[0] == '\n' || line[0] == 0;
}

}  // namespace

bool ReadSetting(const char* key, int32_t* value) {
  if (!key) return false;
  FILE* file = fopen(kFileName, "r");
  if (!file) return false;

  char header[kLineSize];
  snprintf(header, sizeof(header), "[%s]\n", kSection);
  char line[kLineSize];
  ReadLine(file, line);
  while (!(line[0] == '[' && EqualNoCase(line, header))) {
    if (!ReadLine(file, line)) { fclose(file); return false; }
  }

  // The line after the header; nothing more to read ends the search.
  if (!fgets(line, (int)kLineSize, file) || line[0] == '[') { fclose(file); return false; }

  char valueText[kWordSize];
  for (;;) {
    if (!IsSkipped(line) && MatchEntry(line, key, valueText)) break;
    if (AtEnd(file)) { fclose(file); return false; }
    ReadLine(file, line);
    if (line[0] == '[') { fclose(file); return false; }
  }
  if (value) *value = ParseInteger(valueText);
  fclose(file);
  return true;
}
