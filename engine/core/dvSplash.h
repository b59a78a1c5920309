// Splash screen: while the engine starts, an image fades in, stays and fades
// out in a borderless per-pixel-alpha layered window centred on the screen.
// Called first thing by dvCCore::Init; returns when the window is gone.
#pragma once

#include <windows.h>

// Shows `bitmap` (a 32-bit premultiplied-alpha bitmap, taken over and deleted
// at the end) or, when it is null, the built-in SplashImage, fading in for
// 0.25 s, holding for `holdSeconds` and fading out for 0.25 s. If the built-in
// image cannot be unpacked nothing is shown.
void ShowSplash(HBITMAP bitmap, float holdSeconds);
