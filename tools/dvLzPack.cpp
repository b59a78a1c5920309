#include "dvLzPack.h"

namespace {

const size_t kWindow = 4096;     // farthest distance a reference can reach
const size_t kMinMatch = 3;
const size_t kMaxMatch = 18;
const size_t kMaxHashBits = 15;
const size_t kMaxChain = 1024;   // candidates tried per position
const uint32_t kLiteralBits = 9;
const uint32_t kReferenceBits = 17;
const uint32_t kNone = 0xFFFFFFFFu;

uint32_t Hash3(const uint8_t* p, size_t bits) {
  uint32_t v = ((uint32_t)p[0] << 16) | ((uint32_t)p[1] << 8) | p[2];
  return (v * 2654435761u) >> (32 - bits);
}

// A small input gets a small hash table: filling the full one would cost more
// than packing it. The chains only ever hold candidates that are checked byte
// by byte, so the table size changes the speed, never the matches found,
// until a chain reaches its limit.
size_t HashBitsFor(size_t size) {
  size_t bits = 8;
  while (bits < kMaxHashBits && ((size_t)1 << bits) < size) ++bits;
  return bits;
}

struct CMatch {
  uint16_t Length;    // 0 when no reference of kMinMatch or more exists
  uint16_t Distance;
};

// Longest match for every position, nearest distance first on ties (nearer
// references repeat more often, which helps the second packing pass).
std::vector<CMatch> FindMatches(const uint8_t* data, size_t size) {
  std::vector<CMatch> matches(size, CMatch{0, 0});
  const size_t hashBits = HashBitsFor(size);
  std::vector<uint32_t> head((size_t)1 << hashBits, kNone);
  std::vector<uint32_t> previous(size, kNone);
  for (size_t i = 0; i + kMinMatch <= size; ++i) {
    uint32_t hash = Hash3(data + i, hashBits);
    size_t limit = size - i < kMaxMatch ? size - i : kMaxMatch;
    size_t best = 0, bestDistance = 0, tried = 0;
    for (uint32_t candidate = head[hash]; candidate != kNone && tried < kMaxChain;
         candidate = previous[candidate], ++tried) {
      size_t distance = i - candidate;
      if (distance > kWindow) break;
      size_t length = 0;
      while (length < limit && data[candidate + length] == data[i + length]) ++length;
      if (length > best) {
        best = length;
        bestDistance = distance;
        if (best == limit) break;
      }
    }
    if (best >= kMinMatch) matches[i] = CMatch{(uint16_t)best, (uint16_t)bestDistance};
    previous[i] = head[hash];
    head[hash] = (uint32_t)i;
  }
  return matches;
}

void Emit(std::vector<uint8_t>* out, size_t* flagAt, int* itemsInGroup, bool reference) {
  if (*itemsInGroup == 8) *itemsInGroup = 0;
  if (*itemsInGroup == 0) {
    *flagAt = out->size();
    out->push_back(0);
  }
  if (reference) (*out)[*flagAt] |= (uint8_t)(0x80 >> *itemsInGroup);
  ++*itemsInGroup;
}

// One check for both builds: where size_t is 32 bits wide nothing can exceed
// the header's range.
bool FitsInHeader(uint64_t size) { return size <= 0xFFFFFFFFu; }

void PutBigEndian32(std::vector<uint8_t>* out, uint32_t value) {
  out->push_back((uint8_t)(value >> 24));
  out->push_back((uint8_t)(value >> 16));
  out->push_back((uint8_t)(value >> 8));
  out->push_back((uint8_t)value);
}

}  // namespace

std::vector<uint8_t> LzCompress(const uint8_t* data, size_t size) {
  std::vector<CMatch> matches = FindMatches(data, size);

  // cost[i]: fewest bits that encode data[i..size); step[i]: 0 for a literal,
  // else the reference length chosen there. Any prefix of a match of 3 or more
  // bytes is itself a match, so every length from 3 up is a choice.
  std::vector<uint32_t> cost(size + 1, 0);
  std::vector<uint16_t> step(size, 0);
  for (size_t i = size; i-- > 0;) {
    cost[i] = kLiteralBits + cost[i + 1];
    for (size_t length = kMinMatch; length <= matches[i].Length; ++length) {
      uint32_t c = kReferenceBits + cost[i + length];
      if (c < cost[i]) {
        cost[i] = c;
        step[i] = (uint16_t)length;
      }
    }
  }

  std::vector<uint8_t> out;
  out.reserve(size / 2 + 16);
  size_t flagAt = 0;
  int itemsInGroup = 0;
  for (size_t i = 0; i < size;) {
    if (step[i] == 0) {
      Emit(&out, &flagAt, &itemsInGroup, false);
      out.push_back(data[i]);
      ++i;
      continue;
    }
    Emit(&out, &flagAt, &itemsInGroup, true);
    unsigned word = ((unsigned)(step[i] - kMinMatch) << 12) | (matches[i].Distance - 1u);
    out.push_back((uint8_t)(word >> 8));
    out.push_back((uint8_t)word);
    i += step[i];
  }
  return out;
}

std::vector<uint8_t> LzPack(const uint8_t* data, size_t size) {
  std::vector<uint8_t> block;
  if (!FitsInHeader(size)) return block;
  std::vector<uint8_t> stream = LzCompress(data, size);
  if (!FitsInHeader(stream.size())) return block;
  block.reserve(stream.size() + 8);
  PutBigEndian32(&block, (uint32_t)size);
  PutBigEndian32(&block, (uint32_t)stream.size());
  block.insert(block.end(), stream.begin(), stream.end());
  return block;
}

std::vector<uint8_t> LzPackTwice(const uint8_t* data, size_t size) {
  std::vector<uint8_t> once = LzPack(data, size);
  if (once.empty()) return once;
  return LzPack(once.data(), once.size());
}
