// The splash image built into the program: a packed block (see dvLzCodec.h)
// whose unpacked bytes are again a packed block, which unpacks to a 32-bit
// BMP file with premultiplied alpha. The definitions are generated at build
// time by tools/SplashGen.cpp. No Windows headers.
#pragma once

#include <stdint.h>

extern const uint8_t SplashImage[];
extern const uint32_t SplashImageSize;        // bytes of SplashImage
extern const uint32_t SplashImageInnerSize;   // after the first unpacking
extern const uint32_t SplashImageBitmapSize;  // after the second: the BMP file
