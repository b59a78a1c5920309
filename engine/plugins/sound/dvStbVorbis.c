/* The Ogg Vorbis decoder itself: Debian's stb_vorbis, compiled once here
   (its implementation is inside the header). Only dvVorbisDecoder.cpp calls it. */
#include "stb/stb_vorbis.h"
