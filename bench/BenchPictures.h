// Pictures of a frame for the drawing benchmarks: the back buffer read back
// (resolved from its multisampled surface first), the share of it drawn over
// the clear colour, the share where two pictures differ, and a PPM of it to
// look at.
#pragma once

#include <d3d9.h>
#include <stdint.h>
#include <stdio.h>

#include <vector>

// The back buffer as 0x00RRGGBB pixels; false after a line on stderr.
inline bool BenchReadBackBuffer(IDirect3DDevice9* device, IDirect3DSurface9* backBuffer, uint32_t width,
                                uint32_t height, std::vector<uint32_t>* pixels) {
  IDirect3DSurface9 *resolved = nullptr, *copy = nullptr;
  bool ok = SUCCEEDED(device->CreateRenderTarget(width, height, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                                 &resolved, nullptr)) &&
            SUCCEEDED(device->CreateOffscreenPlainSurface(width, height, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
                                                          nullptr)) &&
            SUCCEEDED(device->StretchRect(backBuffer, nullptr, resolved, nullptr, D3DTEXF_NONE)) &&
            SUCCEEDED(device->GetRenderTargetData(resolved, copy));
  D3DLOCKED_RECT locked;
  if (ok && SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
    pixels->resize(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
      const uint32_t* row =
          reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch);
      for (uint32_t x = 0; x < width; ++x) (*pixels)[size_t(y) * width + x] = row[x] & 0xFFFFFFu;
    }
    copy->UnlockRect();
  } else {
    ok = false;
  }
  if (copy) copy->Release();
  if (resolved) resolved->Release();
  if (!ok) fprintf(stderr, "could not read the back buffer back\n");
  return ok;
}

// Share of pixels not of the clear colour.
inline double BenchCoverage(const std::vector<uint32_t>& pixels, uint32_t clearColour) {
  size_t covered = 0;
  for (uint32_t pixel : pixels) covered += pixel != (clearColour & 0xFFFFFFu);
  return pixels.empty() ? 0 : double(covered) / double(pixels.size());
}

// Share of pixels where some channel differs by more than `tolerance` of 255.
inline double BenchDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int tolerance = 16) {
  if (a.size() != b.size() || a.empty()) return 1;
  size_t differing = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    for (int shift = 0; shift < 24; shift += 8) {
      const int d = int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF);
      if (d > tolerance || d < -tolerance) {
        ++differing;
        break;
      }
    }
  }
  return double(differing) / double(a.size());
}

// A picture as a binary PPM.
inline bool BenchWritePpm(const char* fileName, const std::vector<uint32_t>& pixels, uint32_t width,
                          uint32_t height) {
  FILE* file = fopen(fileName, "wb");
  if (!file) return false;
  fprintf(file, "P6\n%u %u\n255\n", width, height);
  for (size_t i = 0; i < pixels.size(); ++i) {
    const unsigned char rgb[3] = {(unsigned char)(pixels[i] >> 16), (unsigned char)(pixels[i] >> 8),
                                  (unsigned char)pixels[i]};
    fwrite(rgb, 1, sizeof(rgb), file);
  }
  return fclose(file) == 0;
}
