#include "dvString.h"

#include <string.h>

void CopyString(char* destination, size_t size, const char* source) {
  if (!destination || size == 0) return;
  memset(destination, 0, size);
  if (!source) return;
  size_t length = strlen(source);
  if (length > size - 1) length = size - 1;
  memcpy(destination, source, length);
}
