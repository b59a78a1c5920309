/// \file
/// Small string helpers shared by the managers. Free of Windows headers so that
/// the natively built units can use them too.
#pragma once

#include <stddef.h>

/// Fills the whole destination with zeros, then copies at most size - 1
/// characters of the source; a null source leaves the buffer empty. The
/// managers set and clear every record name with it.
void CopyString(char* destination, size_t size, const char* source);

/// Compares two texts byte by byte with the ASCII letters A to Z taken as
/// a to z, as Windows compares file names: less than, equal to or greater
/// than zero as a sorts before, with or after b. Other bytes compare as they are.
int CompareNoCase(const char* a, const char* b);
