// The engine's own LZ codec for data built into the program (the splash
// image). A packed block is an 8-byte header (unpacked size, packed size, both
// big-endian 32-bit) followed by the packed stream; the stream is groups of a
// flag byte and up to eight items, most significant flag bit first: a clear
// bit is one literal byte, a set bit a big-endian word giving a back-reference
// of 3..18 bytes at a distance of 1..4096 bytes.
// Pure computation, no Windows headers: it is also compiled natively.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Unpacks the stream [in, inEnd) into [out, outEnd). Returns 0 when the input
// was consumed exactly and the output filled exactly, 1 on any error; it never
// reads or writes outside the two ranges.
int LzDecompress(const uint8_t* in, const uint8_t* inEnd, uint8_t* out, uint8_t* outEnd);

// Unpacks a whole block of `length` bytes. Returns a new buffer of the
// unpacked size (release it with free()), or null. The unpacked size from the
// header is stored in *unpackedSize (if given) as soon as it has been read.
uint8_t* LzUnpack(const uint8_t* block, size_t length, uint32_t* unpackedSize);
