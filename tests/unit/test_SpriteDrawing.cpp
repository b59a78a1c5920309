// Sprites, quads and UV animations drawn on a real device and read back:
// what a picture shows at an animation's time t (from the animation's
// definition, worked out here by hand), that a device reset keeps every
// picture the same, that the passes give back every device state they
// change, that order within a layer shows only where sprites overlap, and
// that bad input gives one line and draws nothing.
#include <gtest/gtest.h>

#include <d3d9.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "dvCCamera.h"
#include "dvCPluginQuadManager.h"
#include "dvCPluginSpriteManager.h"
#include "dvCPluginUVAnimation.h"
#include "dvCSpriteQueue.h"
#include "dvDeviceFixture.h"

namespace {

// A 32-bit TGA (top-left first) in memory, for CreatePictureFromMemory.
std::vector<uint8_t> Tga(uint32_t width, uint32_t height, uint32_t (*pixel)(uint32_t, uint32_t)) {
  std::vector<uint8_t> bytes(18 + width * height * 4, 0);
  bytes[2] = 2;
  bytes[12] = uint8_t(width), bytes[13] = uint8_t(width >> 8);
  bytes[14] = uint8_t(height), bytes[15] = uint8_t(height >> 8);
  bytes[16] = 32, bytes[17] = 0x28;
  uint8_t* p = bytes.data() + 18;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x, p += 4) {
      const uint32_t argb = pixel(x, y);
      p[0] = uint8_t(argb), p[1] = uint8_t(argb >> 8), p[2] = uint8_t(argb >> 16), p[3] = uint8_t(argb >> 24);
    }
  return bytes;
}

// A sheet of 4 x 2 frames of 8 x 8: blue tells the frame, red and green the texel.
uint32_t SheetTexel(uint32_t x, uint32_t y) {
  const uint32_t frame = (y / 8) * 4 + x / 8;
  return 0xFF000000u | ((x % 8) * 30 + 10) << 16 | ((y % 8) * 30 + 10) << 8 | (frame * 30 + 5);
}
uint32_t SheetColour(uint32_t frame, uint32_t i, uint32_t j) {
  return (i * 30 + 10) << 16 | (j * 30 + 10) << 8 | (frame * 30 + 5);
}
// 16 x 16, every texel its own colour.
uint32_t GridTexel(uint32_t x, uint32_t y) { return 0xFF000000u | (x * 15 + 5) << 16 | (y * 15 + 5) << 8 | 0x80; }
uint32_t GridColour(uint32_t i, uint32_t j) { return (i * 15 + 5) << 16 | (j * 15 + 5) << 8 | 0x80; }
uint32_t Red(uint32_t, uint32_t) { return 0xFFFF0000u; }
uint32_t Green(uint32_t, uint32_t) { return 0xFF00FF00u; }

const uint32_t kBackground = 0x204060;

class SpriteDrawing : public dvManagersFixture {
 protected:
  dvCCameraManager Cameras;
  dvCCamera* Screen = nullptr;
  dvCCamera* Eye = nullptr;
  IDirect3DSurface9* Depth = nullptr;
  dvCPluginSpriteManager Sprites;
  dvCPluginQuadManager Quads;
  dvCPluginUVAnimation Animations;

  void SetUp() override {
    dvManagersFixture::SetUp();
    ASSERT_TRUE(CreateDevice()) << "no Direct3D device on the test display";
    D3D.Device->GetDepthStencilSurface(&Depth);
    Cameras.Clear();
    Cameras.Init(4);
    Core.CameraManager = &Cameras;
    Screen = Cameras.Create("screen", 0, 0, 64, 64, 0.0f, 0.0f, -1.0f, 1.0f, dvProjectionScreen);
    Eye = Cameras.Create("eye", 0, 0, 64, 64, 60.0f, 1.0f, 0.1f, 100.0f, dvProjectionPerspective);
    ASSERT_TRUE(Screen && Eye);
    Screen->ClearColour = Eye->ClearColour = 0xFF000000u | kBackground;
    Screen->DepthStencil = Eye->DepthStencil = Depth;
    Sprites.Clear();
    Quads.Clear();
    Animations.Clear();
    Sprites.Init(16, 64);
    Quads.Init(16, 64);
    Animations.Init();
    MakeTexture("sheet.tga", 32, 16, SheetTexel);
    MakeTexture("grid.tga", 16, 16, GridTexel);
    MakeTexture("red.tga", 8, 8, Red);
    MakeTexture("green.tga", 8, 8, Green);
  }
  void TearDown() override {
    Animations.Shutdown();
    Quads.Shutdown();
    Sprites.Shutdown();
    for (dvCTexture*& texture : Made) Textures.Destroy(&texture);
    Cameras.Destroy(&Screen);
    Cameras.Destroy(&Eye);
    Cameras.Shutdown();
    Core.CameraManager = nullptr;
    if (Depth) Depth->Release();
    dvManagersFixture::TearDown();
  }

  std::vector<dvCTexture*> Made;
  void MakeTexture(const char* name, uint32_t w, uint32_t h, uint32_t (*pixel)(uint32_t, uint32_t)) {
    const std::vector<uint8_t> bytes = Tga(w, h, pixel);
    dvCTexture* texture = Textures.CreatePictureFromMemory(name, bytes.data(), uint32_t(bytes.size()));
    ASSERT_NE(texture, nullptr) << name;
    Made.push_back(texture);
  }

  // One frame: the quads queued through the eye camera, then the sprites
  // over them through the screen camera; the picture read back.
  std::vector<uint32_t> Frame() {
    Cameras.CurrentCamera = Eye;
    EXPECT_TRUE(Eye->Begin(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER));
    Quads.Render(Eye);
    Eye->End();
    Cameras.CurrentCamera = Screen;
    EXPECT_TRUE(Screen->Begin(0));
    Sprites.Render();
    Screen->End();
    return dvReadPicture(D3D.Device);
  }
  static uint32_t At(const std::vector<uint32_t>& picture, int x, int y) { return picture[size_t(y * 64 + x)]; }
};

// ---- UV animation: the definition at time t -------------------------------------------

TEST(UVAnimation, FramesFollowTheRateAndThePlayback) {
  dvSUVAnimationDesc desc = {};
  desc.FirstFrame = 2;
  desc.NumFrames = 4;
  desc.FramesPerSecond = 10.0f;
  const struct {
    uint32_t Playback;
    double Seconds;
    uint32_t Frame;
  } cases[] = {
      {dvUVLoop, 0.0, 2},      {dvUVLoop, 0.05, 2},      {dvUVLoop, 0.25, 4},     {dvUVLoop, 0.45, 2},
      {dvUVLoop, -0.05, 5},    {dvUVLoop, 1234.56, 3},   {dvUVOnce, 0.35, 5},     {dvUVOnce, 99.0, 5},
      {dvUVOnce, -1.0, 2},     {dvUVPingPong, 0.35, 5},  {dvUVPingPong, 0.45, 4}, {dvUVPingPong, 0.55, 3},
      {dvUVPingPong, 0.65, 2}, {dvUVPingPong, 0.75, 3},
  };
  for (const auto& c : cases) {
    desc.Playback = c.Playback;
    EXPECT_EQ(dvUVAnimationFrame(desc, c.Seconds), c.Frame) << "playback " << c.Playback << " at " << c.Seconds;
  }
  desc.NumFrames = 1;
  EXPECT_EQ(dvUVAnimationFrame(desc, 5.0), 2u);  // a single frame never steps
}

TEST(UVAnimation, TransformsScrollTurnAndPulse) {
  // (u, v) -> (u', v') at t for each motion, from its definition.
  auto apply = [](const dvSUVTransform& t, float u, float v, float* ou, float* ov) {
    *ou = t.M[0] * u + t.M[1] * v + t.M[2];
    *ov = t.M[3] * u + t.M[4] * v + t.M[5];
  };
  dvSUVAnimationDesc scroll = {};
  scroll.ScrollU = 0.25f, scroll.ScrollV = -0.5f;
  dvSUVAnimationDesc turn = {};
  turn.RotateDegrees = 90.0f, turn.PivotU = turn.PivotV = 0.5f;
  dvSUVAnimationDesc pulse = {};
  pulse.ScaleU = 0.5f, pulse.ScaleHz = 1.0f;
  const struct {
    const dvSUVAnimationDesc* Desc;
    double Seconds;
    float U, V, ExpectU, ExpectV;
  } cases[] = {
      {&scroll, 1.0, 0.0f, 0.0f, 0.25f, 0.5f},  // -0.5 wraps to 0.5
      {&scroll, 3.0, 1.0f, 1.0f, 1.75f, 1.5f},
      {&turn, 1.0, 1.0f, 0.0f, 1.0f, 1.0f},     // a quarter turn about the middle
      {&turn, 2.0, 1.0f, 0.0f, 0.0f, 1.0f},
      {&pulse, 0.25, 1.0f, 1.0f, 1.5f, 1.0f},   // at the pulse's height
      {&pulse, 0.5, 1.0f, 1.0f, 1.0f, 1.0f},
  };
  for (const auto& c : cases) {
    float u, v;
    apply(dvUVAnimationTransform(*c.Desc, c.Seconds), c.U, c.V, &u, &v);
    EXPECT_NEAR(u, c.ExpectU, 1e-5f) << "at " << c.Seconds;
    EXPECT_NEAR(v, c.ExpectV, 1e-5f) << "at " << c.Seconds;
  }
}

TEST(UVAnimation, ThePlugInAdvancesByTheFrameTimeAndRefusesBeyondItsCapacity) {
  ClearLogs();
  dvCPluginUVAnimation plugin;
  plugin.Clear();
  plugin.Init();
  EXPECT_TRUE(plugin.SetCapacity(2));
  dvSUVAnimationDesc desc = {};
  desc.NumFrames = 8, desc.FramesPerSecond = 10.0f;
  dvCUVAnimation* fast = plugin.Create("fast", desc);
  dvCUVAnimation* held = plugin.Create("held", desc);
  ASSERT_TRUE(fast && held);
  EXPECT_EQ(plugin.Create("fast", desc), fast);  // the name in use: the same animation
  EXPECT_EQ(plugin.Create("third", desc), nullptr);
  EXPECT_NE(ReadMessages("dvError.txt").find("Failed to create UV animation: third (every entry is in use)"),
            std::string::npos);
  EXPECT_FALSE(plugin.SetCapacity(16));  // entries exist
  fast->Speed = 2.0f, held->Speed = 0.0f;
  for (int i = 0; i < 3; ++i) plugin.Update(0.1);
  EXPECT_NEAR(fast->Time, 0.6, 1e-9);
  EXPECT_EQ(dvCPluginUVAnimation::Frame(fast), 6u);
  EXPECT_EQ(dvCPluginUVAnimation::Frame(held), 0u);
  EXPECT_EQ(plugin.Get("held"), held);
  plugin.Destroy(&held);
  EXPECT_EQ(held, nullptr);
  EXPECT_EQ(plugin.Get("held"), nullptr);
  EXPECT_NE(plugin.Create("third", desc), nullptr);  // the freed entry is taken
  plugin.Shutdown();
  EXPECT_EQ(plugin.Entries, nullptr);
}

// ---- pictures -----------------------------------------------------------------------

TEST_F(SpriteDrawing, ASheetAnimationShowsTheFrameOfItsTime) {
  dvCSprite* sheet = Sprites.CreateSheet("walk", "sheet.tga", 4, 2, 8);
  ASSERT_NE(sheet, nullptr);
  dvSUVAnimationDesc desc = {};
  desc.NumFrames = 8, desc.FramesPerSecond = 10.0f, desc.Playback = dvUVLoop;
  dvCUVAnimation* walk = Animations.Create("walk", desc);
  for (double t : {0.0, 0.35, 0.79, 1.05, 2.0}) {
    walk->Time = t;
    EXPECT_TRUE(Sprites.Draw(sheet, walk, dvSpriteAt(10.0f, 20.0f)));  // one call
    const std::vector<uint32_t> picture = Frame();
    const uint32_t frame = uint32_t(floor(t * 10.0)) % 8;  // the definition
    for (uint32_t j = 0; j < 8; ++j)
      for (uint32_t i = 0; i < 8; ++i)
        ASSERT_EQ(At(picture, int(10 + i), int(20 + j)), SheetColour(frame, i, j))
            << "t " << t << " texel " << i << "," << j;
    EXPECT_EQ(At(picture, 9, 20), kBackground);
    EXPECT_EQ(At(picture, 18, 28), kBackground);
  }
}

TEST_F(SpriteDrawing, AScrollShowsTheTextureMovedByTheOffsetOfItsTime) {
  dvCSprite* grid = Sprites.Create("grid", "grid.tga");
  dvSUVAnimationDesc desc = {};
  desc.ScrollU = 0.25f, desc.ScrollV = 0.125f;
  dvCUVAnimation* scroll = Animations.Create("scroll", desc);
  for (double t : {0.0, 1.0, 2.5}) {
    scroll->Time = t;
    dvSSpriteDraw how = dvSpriteAt(4.0f, 4.0f);
    how.Flags = dvSpriteWrap;
    EXPECT_TRUE(Sprites.Draw(grid, scroll, how));
    const std::vector<uint32_t> picture = Frame();
    const uint32_t du = uint32_t(t * 0.25 * 16) % 16, dv = uint32_t(t * 0.125 * 16) % 16;
    for (uint32_t j = 0; j < 16; ++j)
      for (uint32_t i = 0; i < 16; ++i)
        ASSERT_EQ(At(picture, int(4 + i), int(4 + j)), GridColour((i + du) % 16, (j + dv) % 16))
            << "t " << t << " pixel " << i << "," << j;
  }
}

TEST_F(SpriteDrawing, ADeviceResetKeepsEveryPicture) {
  dvCSprite* grid = Sprites.Create("grid", "grid.tga");
  dvCSprite* sheet = Sprites.CreateSheet("sheet", "sheet.tga", 4, 2, 8);
  dvCQuad* red = Quads.Create("red", "red.tga");
  ASSERT_TRUE(grid && sheet && red);
  auto queue = [&]() {
    dvSSpriteDraw turned = dvSpriteAt(30.0f, 30.0f);
    turned.Rotation = 30.0f, turned.PivotX = turned.PivotY = 8.0f, turned.Flags = dvSpriteLinear;
    Sprites.Draw(grid, 0u, turned);
    Sprites.Draw(sheet, 5u, dvSpriteAt(2.0f, 2.0f));
    dvSQuadDraw billboard = dvQuadAt({0.0f, 0.0f, 5.0f}, 2.0f, 2.0f);
    billboard.Blend = dvQuadOpaque;
    Quads.Draw(red, billboard);
  };
  queue();
  const std::vector<uint32_t> before = Frame();
  EXPECT_NE(At(before, 38, 38), kBackground) << "the turned grid";
  EXPECT_EQ(At(before, 24, 40), 0xFF0000u) << "the billboard";
  EXPECT_EQ(At(before, 2, 2), SheetColour(5, 0, 0)) << "the sheet's frame 5";

  Quads.OnLostDevice();
  Sprites.OnLostDevice();
  Depth->Release();
  Depth = nullptr;
  ASSERT_EQ(D3D.Device->Reset(&D3D.PresentParams), D3D_OK);
  D3D.Device->GetDepthStencilSurface(&Depth);
  Screen->DepthStencil = Eye->DepthStencil = Depth;
  Sprites.OnResetDevice();
  Quads.OnResetDevice();
  queue();
  const std::vector<uint32_t> after = Frame();
  int differ = 0;
  for (size_t i = 0; i < before.size(); ++i) differ += before[i] != after[i];
  EXPECT_EQ(differ, 0) << "pixels that changed across the reset";

  // Lost and not yet reset: a frame's queue is dropped, nothing is drawn on
  // buffers that are gone.
  Sprites.OnLostDevice();
  queue();
  Cameras.CurrentCamera = Screen;
  Screen->Begin(D3DCLEAR_TARGET);
  Sprites.Render();
  Screen->End();
  EXPECT_EQ(Sprites.Stats.Draws, 0u);
  EXPECT_EQ(Sprites.Queue->Count, 0u);
  Sprites.OnResetDevice();
}

TEST_F(SpriteDrawing, EachPassGivesBackEveryStateItChanges) {
  IDirect3DDevice9* device = D3D.Device;
  dvCSprite* grid = Sprites.Create("grid", "grid.tga");
  dvCQuad* red = Quads.Create("red", "red.tga");
  const D3DRENDERSTATETYPE states[] = {D3DRS_ALPHABLENDENABLE, D3DRS_CULLMODE, D3DRS_ZENABLE,
                                       D3DRS_ZWRITEENABLE, D3DRS_LIGHTING, D3DRS_SRCBLEND, D3DRS_DESTBLEND,
                                       D3DRS_ALPHATESTENABLE, D3DRS_FOGENABLE};
  const DWORD odd[] = {FALSE, D3DCULL_CW, D3DZB_TRUE, TRUE, TRUE, D3DBLEND_ONE, D3DBLEND_ZERO, TRUE, TRUE};
  const D3DMATRIX world = {{{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1}}};
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass ? "quads" : "sprites");
    dvCCamera* camera = pass ? Eye : Screen;
    Cameras.CurrentCamera = camera;
    ASSERT_TRUE(camera->Begin(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER));
    for (size_t i = 0; i < sizeof(states) / sizeof(states[0]); ++i) device->SetRenderState(states[i], odd[i]);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    D3DMATRIX view, projection;
    device->GetTransform(D3DTS_VIEW, &view);
    device->GetTransform(D3DTS_PROJECTION, &projection);
    if (pass) {
      Quads.Draw(red, dvQuadAt({0.0f, 0.0f, 5.0f}, 1.0f, 1.0f));
      Quads.Render(camera);
      EXPECT_EQ(Quads.Stats.Draws, 1u);
    } else {
      Sprites.Draw(grid, 0u, dvSpriteAt(1.0f, 1.0f));
      Sprites.Render();
      EXPECT_EQ(Sprites.Stats.Draws, 1u);
    }
    camera->End();
    for (size_t i = 0; i < sizeof(states) / sizeof(states[0]); ++i) {
      DWORD value = 0;
      device->GetRenderState(states[i], &value);
      EXPECT_EQ(value, odd[i]) << "render state " << states[i];
    }
    DWORD value = 0;
    device->GetSamplerState(0, D3DSAMP_MAGFILTER, &value);
    EXPECT_EQ(value, DWORD(D3DTEXF_LINEAR));
    device->GetSamplerState(0, D3DSAMP_ADDRESSU, &value);
    EXPECT_EQ(value, DWORD(D3DTADDRESS_MIRROR));
    device->GetTextureStageState(0, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, DWORD(D3DTOP_SELECTARG2));
    device->GetFVF(&value);
    EXPECT_EQ(value, DWORD(D3DFVF_XYZ | D3DFVF_DIFFUSE));
    D3DMATRIX after;
    device->GetTransform(D3DTS_WORLD, &after);
    EXPECT_EQ(memcmp(&after, &world, sizeof(after)), 0);
    device->GetTransform(D3DTS_VIEW, &after);
    EXPECT_EQ(memcmp(&after, &view, sizeof(after)), 0);
    device->GetTransform(D3DTS_PROJECTION, &after);
    EXPECT_EQ(memcmp(&after, &projection, sizeof(after)), 0);
    IDirect3DBaseTexture9* texture = nullptr;
    device->GetTexture(0, &texture);
    EXPECT_EQ(texture, nullptr);
  }
}

// Red and green sprites side by side: red, green, red again. Apart, the
// second red joins the first (two draws); laid over the green, it must be
// drawn after it (three draws) and shows on top. A lower layer stays under
// whatever the order of the calls.
TEST_F(SpriteDrawing, OrderWithinALayerShowsOnlyWhereSpritesOverlap) {
  dvCSprite* red = Sprites.Create("red", "red.tga");
  dvCSprite* green = Sprites.Create("green", "green.tga");
  Sprites.Draw(red, 0u, dvSpriteAt(0.0f, 0.0f));
  Sprites.Draw(green, 0u, dvSpriteAt(10.0f, 0.0f));
  Sprites.Draw(red, 0u, dvSpriteAt(20.0f, 0.0f));
  std::vector<uint32_t> picture = Frame();
  EXPECT_EQ(Sprites.Stats.Draws, 2u);
  EXPECT_EQ(Sprites.Stats.TextureChanges, 2u);
  EXPECT_EQ(At(picture, 22, 2), 0xFF0000u);

  Sprites.Draw(red, 0u, dvSpriteAt(0.0f, 0.0f));
  Sprites.Draw(green, 0u, dvSpriteAt(10.0f, 0.0f));
  Sprites.Draw(red, 0u, dvSpriteAt(14.0f, 0.0f));
  dvSSpriteDraw under = dvSpriteAt(16.0f, 0.0f);
  under.Layer = -1;
  Sprites.Draw(green, 0u, under);  // called last, drawn first
  picture = Frame();
  EXPECT_EQ(Sprites.Stats.Draws, 4u);
  EXPECT_EQ(At(picture, 12, 2), 0x00FF00u);
  EXPECT_EQ(At(picture, 15, 2), 0xFF0000u) << "the later red over the green";
  EXPECT_EQ(At(picture, 23, 2), 0x00FF00u) << "the lower layer's green beyond the red";
}

// Sheet files: a sheet of equal frames and a list of rectangles, each drawn
// texel for texel; a file with a mistake names itself and the line.
TEST_F(SpriteDrawing, SheetFilesGiveTheirFrames) {
  auto write = [](const char* name, const char* text) {
    FILE* file = fopen(name, "wb");
    fputs(text, file);
    fclose(file);
  };
  write("walk.sheet", "# the walk\nsheet.tga\nsheet 4 2 8\n");
  write("picks.sheet", "sheet.tga\n24 8 8 8\r\n0 0 4 4\n");
  write("broken.sheet", "sheet.tga\n0 0 8 8\n8 0 -8 8\n");
  dvCSprite* walk = Sprites.LoadSheet("walk", "walk.sheet");
  dvCSprite* picks = Sprites.LoadSheet("picks", "picks.sheet");
  ASSERT_TRUE(walk && picks);
  EXPECT_EQ(walk->NumFrames, 8u);
  EXPECT_EQ(picks->NumFrames, 2u);
  Sprites.Draw(walk, 6u, dvSpriteAt(0.0f, 0.0f));
  Sprites.Draw(picks, 0u, dvSpriteAt(20.0f, 0.0f));  // frame 7's texels, from the list
  const std::vector<uint32_t> picture = Frame();
  for (uint32_t j = 0; j < 8; ++j)
    for (uint32_t i = 0; i < 8; ++i) {
      ASSERT_EQ(At(picture, int(i), int(j)), SheetColour(6, i, j));
      ASSERT_EQ(At(picture, int(20 + i), int(j)), SheetColour(7, i, j));
    }
  ClearLogs();
  EXPECT_EQ(Sprites.LoadSheet("broken", "broken.sheet"), nullptr);
  EXPECT_EQ(Sprites.LoadSheet("absent", "absent.sheet"), nullptr);
  const std::string errors = ReadMessages("dvError.txt");
  EXPECT_NE(errors.find("Failed to load sprite sheet: broken.sheet (line 3: a rectangle of zero or negative size"),
            std::string::npos)
      << errors;
  EXPECT_NE(errors.find("Failed to load sprite sheet: absent.sheet (cannot open it)"), std::string::npos) << errors;
  Sprites.Destroy(&walk);
  Sprites.Destroy(&picks);
  remove("walk.sheet");
  remove("picks.sheet");
  remove("broken.sheet");
}

TEST_F(SpriteDrawing, BadInputGivesOneLineAndDrawsNothing) {
  ClearLogs();
  EXPECT_EQ(Sprites.Create("nothing", "missing.tga"), nullptr);
  const dvSSpriteRect outside = {10.0f, 10.0f, 8.0f, 8.0f};
  EXPECT_EQ(Sprites.Create("outside", "red.tga", &outside), nullptr);
  EXPECT_EQ(Sprites.CreateSheet("nine", "sheet.tga", 4, 2, 9), nullptr);
  EXPECT_EQ(Quads.Create("nothing", "missing.tga"), nullptr);
  const std::string errors = ReadMessages("dvError.txt");
  for (const char* line : {"Failed to create sprite: nothing (no texture missing.tga)\n",
                           "Failed to create sprite: outside (rectangle 10 10 8 8 is not inside its 8x8 texture)\n",
                           "Failed to create sprite: nine (a sheet of 4 x 2 frames, 9 used, does not fit its 32x16 "
                           "texture)\n",
                           "Failed to create quad: nothing (no texture missing.tga)\n"})
    EXPECT_NE(errors.find(line), std::string::npos) << line << " in:\n" << errors;
  // Every texture reference a failed creation took went back.
  for (dvCTexture* texture : Made) EXPECT_EQ(texture->ReferenceCount, 1u) << texture->Name;

  dvCSprite* sheet = Sprites.CreateSheet("sheet", "sheet.tga", 4, 2, 8);
  for (int frame = 0; frame < 3; ++frame) {  // the same bad call, frame after frame
    EXPECT_FALSE(Sprites.Draw(sheet, 8u, dvSpriteAt(0.0f, 0.0f)));
    dvSSpriteDraw flat = dvSpriteAt(0.0f, 0.0f);
    flat.Width = -4.0f;
    EXPECT_FALSE(Sprites.Draw(sheet, 0u, flat));
    EXPECT_TRUE(Sprites.Draw(sheet, 1u, dvSpriteAt(30.0f, 30.0f)));
    const std::vector<uint32_t> picture = Frame();
    EXPECT_EQ(Sprites.Stats.Sprites, 1u);
    EXPECT_EQ(Sprites.Stats.Dropped, 2u);
    EXPECT_EQ(At(picture, 30, 30), SheetColour(1, 0, 0));
    EXPECT_EQ(At(picture, 0, 0), kBackground);
  }
  std::string warnings = ReadMessages("dvWarning.txt");
  EXPECT_EQ(warnings, "Failed to draw sprite: sheet (frame 8 of 8)\n") << "one line for a call repeated";

  Frame();  // a frame with nothing refused: the next refusal says so again
  ClearLogs();
  for (int i = 0; i < 70; ++i) Sprites.Draw(sheet, 0u, dvSpriteAt(float(i % 60), 0.0f));  // the queue holds 64
  Frame();
  EXPECT_EQ(Sprites.Stats.Sprites, 64u);
  EXPECT_EQ(Sprites.Stats.Dropped, 6u);
  warnings = ReadMessages("dvWarning.txt");
  EXPECT_EQ(warnings, "Failed to draw sprite: sheet (the queue is full)\n");
  Sprites.Destroy(&sheet);
  for (dvCTexture* texture : Made) EXPECT_EQ(texture->ReferenceCount, 1u) << texture->Name;
}

}  // namespace
