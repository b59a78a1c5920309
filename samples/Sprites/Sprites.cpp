// Sprites: a sample program on the Dravnix engine. A 2D scene (a walking
// figure from a sheet of frames, a scrolling sky, a few hundred moving balls
// and a line of text) over a 3D one (a ground of fixed quads, trees that
// turn about their upright axis and glowing particles that face the
// camera). The pictures are made in memory when the program starts, as TGA
// files, and go through the texture manager like files from disk.
//
//   Escape  quit    F11  screenshot (BMP)    Space  pause the animations
//
// Usage: Sprites            a 1024x768 window
//        Sprites --shot LIST.txt OUT.png [--size WxH]
//             draws one frame of the sprites LIST.txt names (256x256 unless
//             given) and writes it as PNG. One sprite a line:
//               texture  sx sy sw sh  x y w h  rotation  pivotx pivoty  AARRGGBB  layer  point|linear
//             the source rectangle in texels; the destination rectangle in
//             pixels from the picture's top-left; the rotation in degrees,
//             clockwise on the screen, about the pivot, given in pixels from
//             the destination's top-left; the colour multiplying the texel,
//             alpha included; higher layers over lower, whatever the order of
//             the lines; point or linear filtering. Empty lines and lines
//             starting with # are skipped. The background is opaque
//             (32, 64, 96), 0xFF204060. Textures are looked for as named (a
//             path from the working directory), on disk and in the zip
//             archives of the working directory and of data/, and keep their
//             own size. Several pictures in one run: repeat --shot and its
//             arguments (up to 64). Exit code 0, or 1 after the error line
//             (naming the file and line) of any.
// Everything the engine says goes to dvLog.txt, dvWarning.txt and dvError.txt.
#include <windows.h>

#include <initializer_list>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dvCCamera.h"
#include "dvCCameraManager.h"
#include "dvCCore.h"
#include "dvCD3D.h"
#include "dvCFrameLoop.h"
#include "dvCPluginFontManager.h"
#include "dvCPluginInput.h"
#include "dvCPluginQuadManager.h"
#include "dvCPluginSpriteManager.h"
#include "dvCPluginTimer.h"
#include "dvCPluginUVAnimation.h"
#include "dvCPluginWindow.h"
#include "dvCTextureManager.h"
#include "dvCrashTrace.h"
#include "dvLifecycle.h"
#include "dvLog.h"
#include "dvSpriteFiles.h"

namespace {

const char* const kCaption = "Dravnix Sprites";
const uint16_t kWidth = 1024, kHeight = 768;
const uint32_t kShotBackground = 0xFF204060;  // opaque (32, 64, 96)
const unsigned kShotDefaultSize = 256, kShotMaxSize = 8192, kShotMaxCount = 64;
const uint32_t kShotMaxLines = 16384;
const uint32_t kNumBalls = 300;

struct Ball {
  float X, Y, SpeedX, SpeedY, Turn;
  D3DCOLOR Colour;
};

struct Program {
  dvCCore* Core;
  dvCPluginWindow* Window;
  dvCPluginInput* Input;
  dvCPluginTimer* Timer;
  dvCPluginFontManager* Fonts;
  dvCPluginQuadManager* Quads;
  dvCPluginSpriteManager* Sprites;
  dvCPluginUVAnimation* Animations;
  dvCCamera* Camera3D;
  dvCCamera* Camera2D;
  dvCFont* Font;
  dvCSprite *Figure, *Sky, *BallSprite;
  dvCQuad *Ground, *Tree, *Glow;
  dvCUVAnimation *Walk, *Scroll, *Shimmer;
  Ball Balls[kNumBalls];
  double Seconds;  // played, for the particles
  bool Paused;
  dvCFrameLoop Loop;
};
Program g_Program;

// ---- the pictures, made in memory --------------------------------------------------

// An uncompressed 32-bit TGA (top-left first) of width x height from pixel(x, y) -> ARGB.
template <class Pixel>
uint32_t MakeTga(uint8_t* out, uint32_t width, uint32_t height, Pixel pixel) {
  memset(out, 0, 18);
  out[2] = 2;  // true colour, uncompressed
  out[12] = uint8_t(width), out[13] = uint8_t(width >> 8);
  out[14] = uint8_t(height), out[15] = uint8_t(height >> 8);
  out[16] = 32;
  out[17] = 0x28;  // 8 alpha bits, top-left origin
  uint8_t* p = out + 18;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x, p += 4) {
      const uint32_t argb = pixel(x, y);
      p[0] = uint8_t(argb), p[1] = uint8_t(argb >> 8), p[2] = uint8_t(argb >> 16), p[3] = uint8_t(argb >> 24);
    }
  return 18 + width * height * 4;
}

uint8_t g_Bytes[18 + 256 * 256 * 4];

// A walking figure: 8 frames of 32x32 in a 4x2 sheet, legs and arms swinging.
uint32_t FigurePixel(uint32_t x, uint32_t y) {
  const uint32_t frame = (y / 32) * 4 + x / 32;
  const float fx = float(x % 32) - 15.5f, fy = float(y % 32);
  const float swing = sinf(float(frame) / 8.0f * 6.2831853f) * 5.0f;
  const bool head = fx * fx + (fy - 6.0f) * (fy - 6.0f) < 16.0f;
  const bool body = fabsf(fx) < 3.0f && fy > 9.0f && fy < 20.0f;
  const bool legs = fy >= 20.0f && fy < 31.0f &&
                    (fabsf(fx - swing * (fy - 20.0f) / 11.0f) < 1.6f || fabsf(fx + swing * (fy - 20.0f) / 11.0f) < 1.6f);
  const bool arms = fy > 10.0f && fy < 19.0f && fabsf(fabsf(fx) - 5.0f - fabsf(swing) * 0.3f) < 1.2f;
  if (head) return 0xFFF0C090;
  if (body) return 0xFF3060E0;
  if (legs) return 0xFF303030;
  if (arms) return 0xFFF0C090;
  return 0x00000000;
}

uint32_t SkyPixel(uint32_t x, uint32_t y) {
  const bool cloud = ((x / 16 + y / 16) % 4 == 0) && ((x * 7 + y * 3) % 64 < 40);
  return cloud ? 0xFFE8F0FF : 0xFF5080C8 + ((y / 8) << 8);
}

uint32_t BallPixel(uint32_t x, uint32_t y) {
  const float dx = float(x) - 7.5f, dy = float(y) - 7.5f, d = sqrtf(dx * dx + dy * dy);
  if (d > 7.5f) return 0;
  const uint32_t alpha = d > 6.5f ? uint32_t((7.5f - d) * 255.0f) : 255;
  const uint32_t shade = uint32_t(255.0f - d * 14.0f);
  return (alpha << 24) | (shade << 16) | (shade << 8) | shade;
}

uint32_t GroundPixel(uint32_t x, uint32_t y) { return ((x / 8 + y / 8) % 2) ? 0xFF3C7030 : 0xFF306028; }

uint32_t TreePixel(uint32_t x, uint32_t y) {
  const float fx = float(x) - 15.5f;
  if (y >= 48 && fabsf(fx) < 2.5f) return 0xFF604020;
  if (y < 50 && fabsf(fx) < float(y) * 0.3f + 1.0f) return 0xFF208030 + ((y % 8) << 9);
  return 0;
}

uint32_t GlowPixel(uint32_t x, uint32_t y) {
  const float dx = float(x) - 15.5f, dy = float(y) - 15.5f;
  const float v = expf(-(dx * dx + dy * dy) / 60.0f);
  const uint32_t level = uint32_t(v * 255.0f);
  return (level << 24) | (level << 16) | (uint32_t(level * 0.7f) << 8) | uint32_t(level * 0.3f);
}

bool MakePictures(Program* p) {
  dvCTextureManager* textures = p->Core->TextureManager;
  const struct {
    const char* Name;
    uint32_t Width, Height;
    uint32_t (*Pixel)(uint32_t, uint32_t);
  } pictures[] = {{"figure.tga", 128, 64, FigurePixel}, {"sky.tga", 64, 64, SkyPixel},
                  {"ball.tga", 16, 16, BallPixel},      {"ground.tga", 64, 64, GroundPixel},
                  {"tree.tga", 32, 64, TreePixel},      {"glow.tga", 32, 32, GlowPixel}};
  // Each texture is made once under its name; the sprites and quads below
  // share it by that name, each with a reference of its own, so the one
  // taken here goes back at the end.
  dvCTexture* made[6] = {};
  for (int i = 0; i < 6; ++i) {
    const uint32_t size = MakeTga(g_Bytes, pictures[i].Width, pictures[i].Height, pictures[i].Pixel);
    made[i] = textures->CreatePictureFromMemory(pictures[i].Name, g_Bytes, size);
  }

  // One call each: a sheet, a whole texture, a rectangle of one.
  p->Figure = p->Sprites->CreateSheet("figure", "figure.tga", 4, 2, 8);
  p->Sky = p->Sprites->Create("sky", "sky.tga");
  p->BallSprite = p->Sprites->Create("ball", "ball.tga");
  p->Ground = p->Quads->Create("ground", "ground.tga");
  p->Tree = p->Quads->Create("tree", "tree.tga");
  p->Glow = p->Quads->Create("glow", "glow.tga");

  // The walk steps through the sheet at 10 frames a second; the sky
  // scrolls a tenth of its width a second; the ground shimmers a little.
  dvSUVAnimationDesc walk = {};
  walk.NumFrames = 8;
  walk.FramesPerSecond = 10.0f;
  walk.Playback = dvUVLoop;
  p->Walk = p->Animations->Create("walk", walk);
  dvSUVAnimationDesc scroll = {};
  scroll.ScrollU = 0.1f;
  p->Scroll = p->Animations->Create("scroll", scroll);
  dvSUVAnimationDesc shimmer = {};
  shimmer.ScaleU = shimmer.ScaleV = 0.05f;
  shimmer.ScaleHz = 0.25f;
  shimmer.PivotU = shimmer.PivotV = 0.5f;
  p->Shimmer = p->Animations->Create("shimmer", shimmer);

  for (dvCTexture*& texture : made)
    if (texture) textures->Destroy(&texture);
  for (uint32_t i = 0; i < kNumBalls; ++i) {
    Ball& b = p->Balls[i];
    b.X = float((i * 7919) % kWidth), b.Y = float((i * 104729) % kHeight);
    b.SpeedX = float(int(i % 7) - 3) * 40.0f + 20.0f, b.SpeedY = float(int(i % 5) - 2) * 50.0f + 15.0f;
    b.Turn = float(i % 11) * 30.0f;
    b.Colour = 0xC0000000u | ((i * 2654435761u) & 0x00FFFFFFu) | 0x00404040u;
  }
  return p->Figure && p->Sky && p->BallSprite && p->Ground && p->Tree && p->Glow && p->Walk && p->Scroll &&
         p->Shimmer;
}

// ---- the engine ------------------------------------------------------------------------

bool OpenCore(Program* p, uint16_t width, uint16_t height) {
  p->Core = dvNewCleared<dvCCore>();
  if (!p->Core->Init(4, 8, 32, 4, 4, 16, 4)) return false;
  p->Core->SetCaption(kCaption);
  p->Core->Width = width;
  p->Core->Height = height;
  p->Core->FullScreen = 0;
  p->Core->VSync = 1;
  p->Core->RefreshRate = 60;
  return true;
}

// The plug-ins that draw, after the device: their buffers live on it.
void OpenDrawing(Program* p, uint32_t numSprites) {
  p->Quads = dvNewCleared<dvCPluginQuadManager>();
  p->Quads->Init(16);
  p->Sprites = dvNewCleared<dvCPluginSpriteManager>();
  p->Sprites->Init(16, numSprites);
  p->Animations = dvNewCleared<dvCPluginUVAnimation>();
  p->Animations->Init();
}

void CloseDrawing(Program* p) {
  if (p->Sprites) {
    for (dvCSprite** s : {&p->Figure, &p->Sky, &p->BallSprite})
      if (*s) p->Sprites->Destroy(s);
  }
  if (p->Quads) {
    for (dvCQuad** q : {&p->Ground, &p->Tree, &p->Glow})
      if (*q) p->Quads->Destroy(q);
  }
  dvShutdownAndRelease(p->Animations);
  dvShutdownAndRelease(p->Sprites);
  dvShutdownAndRelease(p->Quads);
}

// ---- the window ----------------------------------------------------------------------

bool Startup(Program* p) {
  if (!OpenCore(p, kWidth, kHeight)) return false;
  p->Window = dvNewCleared<dvCPluginWindow>();
  p->Window->Init();
  p->Core->WindowHandle = p->Window->Create();
  if (!p->Core->WindowHandle || !p->Core->D3D->CreateDevice(D3DMULTISAMPLE_NONE, 0, false)) {
    DV_ERROR("Startup", "Failed to create the main window or the Direct3D device\n");
    return false;
  }
  p->Input = dvNewCleared<dvCPluginInput>();
  p->Input->Init();
  p->Window->MessageHook = p->Input->GetWindowProc();
  p->Timer = dvNewCleared<dvCPluginTimer>();
  p->Timer->Init(true);
  p->Fonts = dvNewCleared<dvCPluginFontManager>();
  p->Fonts->Init(4);
  OpenDrawing(p, dvCPluginSpriteManager::kDefaultQueueSize);
  p->Font = p->Fonts->Create("text", "Arial", 14, 700);
  p->Camera3D = p->Core->CameraManager->Create("3D Camera", 0, 0, kWidth, kHeight, 60.0f,
                                               float(kWidth) / float(kHeight), 0.1f, 200.0f,
                                               dvProjectionPerspective);
  p->Camera2D = p->Core->CameraManager->Create("2D Camera", 0, 0, kWidth, kHeight, 0.0f, 0.0f, -1.0f, 1.0f,
                                               dvProjectionScreen);
  if (!p->Font || !p->Camera3D || !p->Camera2D) return false;
  p->Camera3D->ClearColour = 0xFF101820;
  return MakePictures(p);
}

// The 3D camera circles the middle of the ground slowly, a little above it.
void PlaceCamera(Program* p) {
  const float turn = float(p->Seconds) * 8.0f;
  const dvCVector3 angles = {20.0f, turn, 0.0f};
  dvCMatrix rotation;
  const dvCVector3 origin = {0.0f, 0.0f, 0.0f};
  rotation.RotateTranslate(angles, origin, dvMatrixSet);
  const float* forward = &rotation.m[8];
  const dvCVector3 eye = {-forward[0] * 14.0f, 1.5f - forward[1] * 14.0f, -forward[2] * 14.0f};
  p->Camera3D->Node.Local.RotateTranslate(angles, eye, dvMatrixSet);
  p->Camera3D->UpdateView();
}

// Once a frame, after input, the message pump and the timer.
bool Update(void* user, double seconds) {
  Program* p = static_cast<Program*>(user);
  if (p->Input->Keys[VK_SPACE].Pressed) p->Paused = !p->Paused;
  const float dt = p->Paused ? 0.0f : float(seconds > 0.1 ? 0.1 : seconds);
  p->Animations->Update(dt);
  p->Seconds += dt;
  for (Ball& b : p->Balls) {
    b.X += b.SpeedX * dt, b.Y += b.SpeedY * dt, b.Turn += 90.0f * dt;
    if (b.X < 0.0f || b.X > float(kWidth) - 16.0f) b.SpeedX = -b.SpeedX;
    if (b.Y < 200.0f || b.Y > float(kHeight) - 16.0f) b.SpeedY = -b.SpeedY;
    b.X = b.X < 0.0f ? 0.0f : b.X, b.Y = b.Y < 200.0f ? 200.0f : b.Y;
  }
  PlaceCamera(p);
  return true;
}

// Each pass queues its quads or sprites in no particular order: the managers
// sort them out when they draw. The 3D pass: a ground of 8x8 fixed quads, a
// ring of trees, particles rising; the frame loop draws them after this.
bool DrawWorld(void* user, dvCCamera*) {
  Program* p = static_cast<Program*>(user);
  for (int i = 0; i < 64; ++i) {
    dvSQuadDraw tile = dvQuadAt({float(i % 8) * 2.0f - 7.0f, 0.0f, float(i / 8) * 2.0f - 7.0f}, 2.0f, 2.0f);
    tile.Facing = dvQuadFixed;
    tile.Right = {1.0f, 0.0f, 0.0f};
    tile.Up = {0.0f, 0.0f, 1.0f};
    tile.Blend = dvQuadOpaque;
    tile.Flags = dvSpriteWrap | dvSpriteLinear;
    p->Quads->Draw(p->Ground, p->Shimmer, tile);
  }
  for (int i = 0; i < 12; ++i) {
    const float a = float(i) * 0.5236f;
    dvSQuadDraw tree = dvQuadAt({cosf(a) * 5.0f, 1.5f, sinf(a) * 5.0f}, 1.5f, 3.0f);
    tree.Facing = dvQuadAxis;
    tree.Up = {0.0f, 1.0f, 0.0f};
    tree.Blend = dvQuadAlphaTest;
    p->Quads->Draw(p->Tree, tree);
  }
  for (int i = 0; i < 40; ++i) {
    const float phase = float(fmod(p->Seconds * 0.4 + i * 0.025, 1.0));
    const float a = float(i) * 2.4f;
    dvSQuadDraw glow = dvQuadAt({cosf(a) * 1.5f, phase * 5.0f, sinf(a) * 1.5f}, 0.6f, 0.6f);
    glow.Blend = dvQuadAdditive;
    glow.Colour = (uint32_t((1.0f - phase) * 255.0f) << 24) | 0xFFFFFF;
    glow.Flags = dvSpriteLinear;
    p->Quads->Draw(p->Glow, glow);
  }
  return true;
}

// The 2D pass, over the 3D one: the sky across the top, scrolling; the
// balls; the figure; then the text over them, so the sprites are drawn here
// before it.
bool DrawScreen(void* user, dvCCamera*) {
  Program* p = static_cast<Program*>(user);
  dvSSpriteDraw sky = dvSpriteAt(0.0f, 0.0f);
  sky.Width = float(kWidth), sky.Height = 192.0f;
  sky.Flags = dvSpriteWrap | dvSpriteLinear;
  sky.Layer = -1;
  dvSUVTransform tiles = dvCPluginUVAnimation::Transform(p->Scroll);
  tiles.M[0] *= float(kWidth) / 64.0f, tiles.M[4] *= 3.0f;  // the sky repeats across the screen
  sky.UV = &tiles;
  p->Sprites->Draw(p->Sky, 0u, sky);
  for (const Ball& b : p->Balls) {
    dvSSpriteDraw ball = dvSpriteAt(b.X, b.Y);
    ball.Colour = b.Colour;
    ball.Rotation = b.Turn;
    ball.PivotX = ball.PivotY = 8.0f;
    ball.Flags = dvSpriteLinear;
    p->Sprites->Draw(p->BallSprite, 0u, ball);
  }
  dvSSpriteDraw figure = dvSpriteAt(float(fmod(p->Seconds * 60.0, double(kWidth + 128))) - 128.0f, 96.0f);
  figure.Width = figure.Height = 96.0f;  // three times the frame's size, texel for texel
  figure.Layer = 2;
  p->Sprites->Draw(p->Figure, p->Walk, figure);
  p->Sprites->Render();
  char text[160];
  snprintf(text, sizeof(text), "%u sprites: %u draws, %u texture changes; %u quads: %u draws.  %.1f ms",
           p->Sprites->Stats.Sprites, p->Sprites->Stats.Draws, p->Sprites->Stats.TextureChanges,
           p->Quads->Stats.Sprites, p->Quads->Stats.Draws, p->Timer->FrameTime * 1000.0);
  p->Font->RenderText(text, 12.0f, float(kHeight) - 28.0f, 0.0f, 0.0f, false, 0xFFFFFFFF);
  return true;
}

// The engine's frame loop runs the frames, and resets the device for the
// font, quad and sprite managers (their vertex buffers live on it) when it
// is lost. The 2D pass keeps the 3D pass's picture and depth.
void Run(Program* p) {
  dvCFrameLoop* loop = &p->Loop;
  loop->Clear();  // Escape quits
  loop->Input = p->Input;
  loop->Timer = p->Timer;
  loop->Fonts = p->Fonts;
  loop->Quads = p->Quads;
  loop->Sprites = p->Sprites;
  loop->Camera3D = p->Camera3D;
  loop->Camera2D = p->Camera2D;
  loop->Clear2D = 0;
  loop->ScreenshotKey = VK_F11;
  snprintf(loop->ScreenshotPrefix, sizeof(loop->ScreenshotPrefix), "Sprites");
  loop->User = p;
  loop->Update = Update;
  loop->Draw3D = DrawWorld;
  loop->Draw2D = DrawScreen;
  loop->Run();
}

void Shutdown(Program* p) {
  if (p->Fonts) p->Fonts->Destroy(&p->Font);
  CloseDrawing(p);
  if (p->Camera2D) p->Core->CameraManager->Destroy(&p->Camera2D);
  if (p->Camera3D) p->Core->CameraManager->Destroy(&p->Camera3D);
  if (p->Window) p->Window->MessageHook = DefWindowProcA;
  dvShutdownAndRelease(p->Fonts);
  dvShutdownAndRelease(p->Timer);
  dvShutdownAndRelease(p->Input);
  if (p->Core && p->Core->D3D) p->Core->D3D->ReleaseDevice();
  if (p->Window) {
    p->Window->Destroy();
    dvShutdownAndRelease(p->Window);
  }
  dvShutdownAndRelease(p->Core);
}

// ---- picture (--shot) ------------------------------------------------------------------

struct ShotRequest {
  const char* List;
  const char* Out;
  unsigned Width, Height;
};

// argv after "--shot": LIST OUT [--size WxH]. False after an error line.
bool ReadShotRequest(int count, char** args, ShotRequest* shot) {
  shot->Width = shot->Height = kShotDefaultSize;
  char extra = 0;
  const bool sized = count == 4 && strcmp(args[2], "--size") == 0 &&
                     sscanf(args[3], "%ux%u%c", &shot->Width, &shot->Height, &extra) == 2 && shot->Width >= 1 &&
                     shot->Height >= 1 && shot->Width <= kShotMaxSize && shot->Height <= kShotMaxSize;
  if (count != 2 && !sized) {
    DV_ERROR("ReadShotRequest", "--shot LIST.txt OUT.png [--size WxH], W and H 1 .. %u\n", kShotMaxSize);
    return false;
  }
  shot->List = args[0];
  shot->Out = args[1];
  return true;
}

char g_ListText[1 << 20];
dvCTexture* g_ListTextures[kShotMaxLines];  // one reference for each line queued
uint32_t g_NumListTextures;

// Queues every line of the list; false after the error line of the first bad one.
bool QueueList(Program* p, const ShotRequest& shot) {
  FILE* file = fopen(shot.List, "rb");
  const size_t size = file ? fread(g_ListText, 1, sizeof(g_ListText), file) : 0;
  if (file) fclose(file);
  if (!file || size == sizeof(g_ListText)) {
    DV_ERROR("QueueList", "Failed to read the sprite list %s (%s)\n", shot.List,
             file ? "1 MB or longer" : "cannot open it");
    return false;
  }
  dvCTextureManager* textures = p->Core->TextureManager;
  size_t start = 0;
  uint32_t lineNumber = 0, queued = 0;
  bool ok = true;
  while (ok && start < size) {
    ++lineNumber;
    const char* line = g_ListText + start;
    const char* newline = static_cast<const char*>(memchr(line, '\n', size - start));
    const size_t length = newline ? size_t(newline - line) : size - start;
    start += length + 1;
    dvSSpriteListLine sprite;
    char why[200];
    const int read = dvReadSpriteListLine(line, length, &sprite, why, sizeof(why));
    if (read == 0) continue;
    if (read < 0 || queued == kShotMaxLines) {
      DV_ERROR("QueueList", "%s line %u: %s\n", shot.List, lineNumber,
               read < 0 ? why : "more sprites than a picture holds (16384)");
      ok = false;
      break;
    }
    dvCTexture* texture = textures->CreatePicture(sprite.Texture);
    if (texture) g_ListTextures[g_NumListTextures++] = texture;
    dvSSpriteDraw how = dvSpriteAt(sprite.Destination.X, sprite.Destination.Y);
    how.Width = sprite.Destination.W, how.Height = sprite.Destination.H;
    how.Rotation = sprite.Rotation;
    how.PivotX = sprite.PivotX, how.PivotY = sprite.PivotY;
    how.Colour = sprite.Colour;
    how.Layer = sprite.Layer;
    how.Flags = sprite.Linear ? uint32_t(dvSpriteLinear) : 0u;
    ok = texture && p->Sprites->DrawTexture(texture, &sprite.Source, how);
    if (!ok)
      DV_ERROR("QueueList", "%s line %u: %s\n", shot.List, lineNumber,
               texture ? "the source rectangle is not inside the texture" : "the texture does not load");
    // The texture stays alive until Render: the picture's end gives it back.
    ++queued;
  }
  return ok;
}

void DestroyListTextures(Program* p) {
  for (uint32_t i = 0; i < g_NumListTextures; ++i) p->Core->TextureManager->Destroy(&g_ListTextures[i]);
  g_NumListTextures = 0;
}

bool TakeShot(Program* p, const ShotRequest& shot) {
  dvCD3D* d3d = p->Core->D3D;
  IDirect3DDevice9* device = d3d->Device;
  IDirect3DSurface9 *target = nullptr, *depth = nullptr, *copy = nullptr;
  dvCCamera* camera = p->Core->CameraManager->Create("Picture", 0, 0, shot.Width, shot.Height, 0.0f, 0.0f, -1.0f,
                                                     1.0f, dvProjectionScreen);
  bool ok = camera && QueueList(p, shot);
  ok = ok &&
       SUCCEEDED(device->CreateRenderTarget(shot.Width, shot.Height, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                            &target, nullptr)) &&
       SUCCEEDED(device->CreateDepthStencilSurface(shot.Width, shot.Height, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0,
                                                   TRUE, &depth, nullptr)) &&
       SUCCEEDED(device->CreateOffscreenPlainSurface(shot.Width, shot.Height, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                     &copy, nullptr));
  if (ok) {
    camera->RenderTargets[0] = target;
    camera->DepthStencil = depth;
    camera->ClearColour = kShotBackground;
    p->Core->CameraManager->CurrentCamera = camera;
    ok = camera->Begin(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
    if (ok) {
      p->Sprites->Render();
      camera->End();
    }
    device->SetRenderTarget(0, d3d->BackBuffer);
    device->SetDepthStencilSurface(d3d->DepthStencil);
    ok = ok && SUCCEEDED(device->GetRenderTargetData(target, copy)) &&
         SUCCEEDED(D3DXSaveSurfaceToFileA(shot.Out, D3DXIFF_PNG, copy, nullptr, nullptr));
    if (!ok) DV_ERROR("TakeShot", "Failed to draw or write the picture %s\n", shot.Out);
  } else if (camera) {
    DV_ERROR("TakeShot", "Failed to make the picture %s\n", shot.Out);
  }
  p->Sprites->Discard();
  for (IDirect3DSurface9* surface : {copy, depth, target})
    if (surface) surface->Release();
  DestroyListTextures(p);
  if (camera) p->Core->CameraManager->Destroy(&camera);
  return ok;
}

// Every picture's arguments are read before the engine starts (its start,
// the splash included, takes seconds; a picture milliseconds). A picture
// that fails leaves its error line and the others are still drawn.
int TakeShots(int count, char** args) {
  static ShotRequest shots[kShotMaxCount];
  unsigned numShots = 0;
  int first = 0, end = 0;
  do {
    end = first;
    while (end < count && strcmp(args[end], "--shot") != 0) ++end;
    if (numShots == kShotMaxCount) {
      DV_ERROR("TakeShots", "--shot: more than %u pictures in one run\n", kShotMaxCount);
      return 1;
    }
    if (!ReadShotRequest(end - first, args + first, &shots[numShots++])) return 1;
    first = end + 1;
  } while (end < count);

  Program* p = &g_Program;
  bool ok = OpenCore(p, 64, 64);
  if (ok) {
    p->Core->WindowHandle = CreateWindowExA(0, "STATIC", kCaption, WS_POPUP, 0, 0, 64, 64, nullptr, nullptr,
                                            nullptr, nullptr);
    ok = p->Core->WindowHandle && p->Core->D3D->CreateDevice(D3DMULTISAMPLE_NONE, 0, false);
    if (!ok) DV_ERROR("TakeShots", "Failed to create a hidden window's Direct3D device\n");
  }
  if (ok) OpenDrawing(p, kShotMaxLines);
  const bool opened = ok;
  for (unsigned s = 0; opened && s < numShots; ++s) ok = TakeShot(p, shots[s]) && ok;
  CloseDrawing(p);
  if (p->Core && p->Core->D3D) p->Core->D3D->ReleaseDevice();
  if (p->Core && p->Core->WindowHandle) DestroyWindow(p->Core->WindowHandle);
  dvShutdownAndRelease(p->Core);
  return ok ? 0 : 1;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  dvInstallCrashTrace();  // a crash leaves its cause in dvError.txt
  if (__argc >= 2 && strcmp(__argv[1], "--shot") == 0) return TakeShots(__argc - 2, __argv + 2);
  Program* p = &g_Program;
  const bool started = Startup(p);
  if (started) Run(p);
  Shutdown(p);
  return started ? 0 : 1;
}
