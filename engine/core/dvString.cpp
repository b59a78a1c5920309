/*
 * Copies text into bounded buffers and compares it without regard to ASCII case.
 */
#include "dvString.h"

#include <string.h>

void CopyString(char* destination, size_t size, const char* source) {
  if (!destination || size == 0) return;
  memset(destination, 0, size);
  if (!source) return;
  size_t length = strlen(source);
  // The last byte stays zero from the memset as the terminator: size 4 keeps "abc" of "abcdef".
  if (length > size - 1) length = size - 1;
  memcpy(destination, source, length);
}

namespace {

unsigned char AsciiLower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

}  // namespace

int CompareNoCase(const char* a, const char* b) {
  const unsigned char* left = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* right = reinterpret_cast<const unsigned char*>(b);
  for (;; ++left, ++right) {
    const int difference = int(AsciiLower(*left)) - int(AsciiLower(*right));
    // With no difference, a zero on the left means both texts end here, so neither is read
    // further.
    if (difference != 0 || *left == 0) return difference;
  }
}
