// Packer for the engine's LZ block format (see engine/core/dvLzCodec.h).
// It parses optimally: every position's longest match in the 4096-byte window
// is found through hash chains, then a backward pass picks the cheapest mix of
// literals (9 bits) and references (17 bits). Deterministic: the same input
// always gives the same bytes. Used by the splash generator at build time and
// by the tests; no Windows headers.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

// Packs `size` bytes into a stream (no header).
std::vector<uint8_t> LzCompress(const uint8_t* data, size_t size);

// Packs `size` bytes into a block: header (unpacked size, packed size, both
// big-endian 32-bit) followed by the stream. Returns an empty vector when the
// input is too large for the 32-bit header.
std::vector<uint8_t> LzPack(const uint8_t* data, size_t size);

// Packs a block, then packs that block again.
std::vector<uint8_t> LzPackTwice(const uint8_t* data, size_t size);
