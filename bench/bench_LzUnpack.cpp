// Unpacking the built-in splash image (both packing levels, as the splash
// does) against zlib's inflate of the same bitmap deflated at level 6, in the
// same run. Prints MB/s of unpacked bitmap for each and their ratio; the
// target is the LZ codec at 1.5 times zlib or more.
// Two comparisons: the codecs alone (LzDecompress and inflate into buffers
// allocated once), and whole unpacks that allocate their output each time
// (LzUnpack, as the splash calls it, against inflate into a fresh zeroed
// buffer). A fresh half-megabyte buffer costs page faults on every run, which
// under Wine can outweigh either decoder; the first line is the codec figure.
// Run: bash scripts/bench.sh LzUnpack
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <vector>

#include "dvLzCodec.h"
#include "dvSplashImage.h"

namespace {

double Seconds() {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return (double)now.QuadPart / (double)frequency.QuadPart;
}

uint8_t* UnpackSplash(uint32_t* size) {
  uint32_t innerSize = 0;
  uint8_t* inner = LzUnpack(SplashImage, SplashImageSize, &innerSize);
  if (!inner) return nullptr;
  uint8_t* file = LzUnpack(inner, innerSize, size);
  free(inner);
  return file;
}

// Best of several rounds of `repeats` runs, in MB/s of `bytes` per run.
template <class F>
double Measure(size_t bytes, int repeats, F run) {
  double best = 1e30;
  for (int round = 0; round < 7; ++round) {
    double start = Seconds();
    for (int i = 0; i < repeats; ++i) run();
    double elapsed = (Seconds() - start) / repeats;
    if (elapsed < best) best = elapsed;
  }
  return bytes / best / 1e6;
}

}  // namespace

int main() {
  uint32_t size = 0;
  uint8_t* bitmap = UnpackSplash(&size);
  if (!bitmap || size != SplashImageBitmapSize) {
    fprintf(stderr, "the splash image does not unpack\n");
    return 1;
  }
  uLongf deflatedSize = compressBound(size);
  std::vector<uint8_t> deflated(deflatedSize);
  if (compress2(deflated.data(), &deflatedSize, bitmap, size, 6) != Z_OK) {
    fprintf(stderr, "deflate failed\n");
    return 1;
  }
  std::vector<uint8_t> inflated(size);

  const int kRepeats = 200;
  bool ok = true;
  const uint8_t* packed = SplashImage + 8;
  const uint8_t* packedEnd = SplashImage + SplashImageSize;
  std::vector<uint8_t> inner(SplashImageInnerSize), decoded(size);
  double lzCodec = Measure(size, kRepeats, [&] {
    ok = ok && LzDecompress(packed, packedEnd, inner.data(), inner.data() + inner.size()) == 0 &&
         LzDecompress(inner.data() + 8, inner.data() + inner.size(), decoded.data(),
                      decoded.data() + size) == 0;
  });
  double zlibCodec = Measure(size, kRepeats, [&] {
    uLongf n = size;
    ok = ok && uncompress(inflated.data(), &n, deflated.data(), deflatedSize) == Z_OK && n == size;
  });
  ok = ok && memcmp(decoded.data(), bitmap, size) == 0 && memcmp(inflated.data(), bitmap, size) == 0;

  double lzUnpack = Measure(size, kRepeats / 4, [&] {
    uint32_t n = 0;
    uint8_t* out = UnpackSplash(&n);
    ok = ok && out && n == size;
    free(out);
  });
  double zlibFresh = Measure(size, kRepeats / 4, [&] {
    uLongf n = size;
    uint8_t* out = (uint8_t*)calloc(size, 1);
    ok = ok && out && uncompress(out, &n, deflated.data(), deflatedSize) == Z_OK && n == size;
    free(out);
  });
  free(bitmap);
  if (!ok) {
    fprintf(stderr, "a run did not give the bitmap back\n");
    return 1;
  }
  printf("bitmap %u bytes; LZ packed twice %u bytes, deflate level 6 %lu bytes\n", size,
         SplashImageSize, (unsigned long)deflatedSize);
  printf("codec alone:        LzDecompress x2 %8.1f MB/s   inflate %8.1f MB/s   ratio %5.2f\n",
         lzCodec, zlibCodec, lzCodec / zlibCodec);
  printf("with fresh buffers: LzUnpack x2     %8.1f MB/s   inflate %8.1f MB/s   ratio %5.2f\n",
         lzUnpack, zlibFresh, lzUnpack / zlibFresh);
  printf("target: ratio 1.50 or more\n");
  return 0;
}
