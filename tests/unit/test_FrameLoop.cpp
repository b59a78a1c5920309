// The frame loop a program hands its frames to, on a real device behind the
// recording proxy: a program of every device-holding plug-in, a model in
// the 3D pass and a textured sprite in the 2D pass, run through Run with
// the program's callbacks. The device's answers to TestCooperativeLevel are
// scripted to lose it in the middle of the run; the fonts and vertex
// declarations a reset gives back sit behind proxies named for their owners,
// so one list shows who gave back and re-made what, and when. Keys arrive
// as posted key messages through the message chain.
#include <gtest/gtest.h>

#include <stdio.h>
#include <algorithm>
#include <string.h>
#include <functional>
#include <string>
#include <vector>

#include "dvCFont.h"
#include "dvCFrameLoop.h"
#include "dvCModelManager.h"
#include "dvCPluginConsole.h"
#include "dvCPluginDebug.h"
#include "dvCPluginFontManager.h"
#include "dvCPluginInput.h"
#include "dvCPluginQuadManager.h"
#include "dvCPluginSoundManager.h"
#include "dvCPluginSpriteManager.h"
#include "dvCPluginTimer.h"
#include "dvCPluginUVAnimation.h"
#include "dvCPluginVideo.h"
#include "dvCRecordingDevice.h"
#include "dvCSpriteQueue.h"
#include "dvDeviceFixture.h"
#include "dvLifecycle.h"

namespace {

const uint32_t kRed = 0xFF0000;
const uint32_t kClear3D = 0xFF000040;

dvWindowProc g_ChainStart = DefWindowProcA;  // the console's procedure once it is made

LRESULT CALLBACK TestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return g_ChainStart(window, message, wParam, lParam);
}

// An uncompressed 32-bit TGA, top-left first, of one colour.
std::vector<uint8_t> SolidTga(uint32_t width, uint32_t height, uint32_t argb) {
  std::vector<uint8_t> tga(18 + width * height * 4, 0);
  tga[2] = 2;
  tga[12] = uint8_t(width), tga[14] = uint8_t(height);
  tga[16] = 32, tga[17] = 0x28;
  for (size_t p = 18; p < tga.size(); p += 4)
    tga[p] = uint8_t(argb), tga[p + 1] = uint8_t(argb >> 8), tga[p + 2] = uint8_t(argb >> 16),
    tga[p + 3] = uint8_t(argb >> 24);
  return tga;
}

// What the program's callbacks do, as std::functions the test sets per case.
struct Program {
  std::function<bool(dvCFrameLoop*, double)> Update;
  std::function<bool(dvCCamera*)> Draw3D, Draw2D;
  std::vector<uint64_t> Drawn3D, Drawn2D;  // the loop's frame number at each call
  dvCFrameLoop* Loop;
  dvCRecorder* Recorder;
};

bool OnUpdate(void* user, double seconds) {
  Program* p = static_cast<Program*>(user);
  return !p->Update || p->Update(p->Loop, seconds);
}
bool OnDraw3D(void* user, dvCCamera* camera) {
  Program* p = static_cast<Program*>(user);
  p->Drawn3D.push_back(p->Loop->Frames);
  return !p->Draw3D || p->Draw3D(camera);
}
bool OnDraw2D(void* user, dvCCamera* camera) {
  Program* p = static_cast<Program*>(user);
  p->Drawn2D.push_back(p->Loop->Frames);
  return !p->Draw2D || p->Draw2D(camera);
}
void OnLost(void* user) { static_cast<Program*>(user)->Recorder->Record("Program.OnLostDevice"); }
void OnReset(void* user) { static_cast<Program*>(user)->Recorder->Record("Program.OnResetDevice"); }

class FrameLoopTest : public dvManagersFixture {
 protected:
  dvCCameraManager Cameras;
  dvCPluginConsole* Console = nullptr;
  dvCPluginDebug* Debug = nullptr;
  dvCPluginFontManager* Fonts = nullptr;
  dvCPluginInput* Input = nullptr;
  dvCPluginQuadManager* Quads = nullptr;
  dvCPluginSoundManager* Sounds = nullptr;
  dvCPluginSpriteManager* Sprites = nullptr;
  dvCPluginTimer* Timer = nullptr;
  dvCPluginUVAnimation* UVAnimation = nullptr;
  dvCPluginVideo* Video = nullptr;
  dvCCamera* Camera3D = nullptr;
  dvCCamera* Camera2D = nullptr;
  dvCFont* Font = nullptr;
  dvCSprite* Red = nullptr;
  dvCModel* Model = nullptr;
  dvCFrameLoop Loop;
  Program Prog;

  IDirect3DDevice9* RealDevice = nullptr;
  dvCRecordingDevice* Device = nullptr;
  std::vector<std::pair<ID3DXFont**, dvCRecordingFont*>> WatchedFonts;
  std::vector<std::pair<IDirect3DVertexDeclaration9**, dvCRecordingDeclaration*>> WatchedDeclarations;

  void SetUp() override {
    dvManagersFixture::SetUp();
    Cameras.Clear();
    Cameras.Init(4);
    Core.CameraManager = &Cameras;
    Core.Width = Core.Height = 64;
    Core.RefreshRate = 60;
    Core.Active = 1;
    ASSERT_TRUE(D3D.Init());
    WNDCLASSA windowClass;
    memset(&windowClass, 0, sizeof(windowClass));
    windowClass.lpfnWndProc = TestWindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "dvFrameLoopTest";
    RegisterClassA(&windowClass);
    Window = CreateWindowA("dvFrameLoopTest", "dvFrameLoopTest", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr,
                           nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE(Window, nullptr);
    Core.WindowHandle = Window;
    ASSERT_TRUE(D3D.CreateDevice(D3DMULTISAMPLE_NONE, 0, false));

    Console = dvNewCleared<dvCPluginConsole>();
    Console->Init(16, false);
    Debug = dvNewCleared<dvCPluginDebug>();
    Debug->Init(16, 16, 16, 16, 16, 16);
    Fonts = dvNewCleared<dvCPluginFontManager>();
    Fonts->Init(4);
    Input = dvNewCleared<dvCPluginInput>();
    Input->Init();
    Quads = dvNewCleared<dvCPluginQuadManager>();
    Quads->Init(4);
    Sounds = dvNewCleared<dvCPluginSoundManager>();
    Sounds->Init(4, 4);  // with or without a sound device
    Sprites = dvNewCleared<dvCPluginSpriteManager>();
    Sprites->Init(4);
    Timer = dvNewCleared<dvCPluginTimer>();
    Timer->Init(true);
    UVAnimation = dvNewCleared<dvCPluginUVAnimation>();
    UVAnimation->Init();
    Video = dvNewCleared<dvCPluginVideo>();
    Video->Init(4);
    g_ChainStart = Console->GetWindowProc();
    Console->SetNextWindowProc(Input->GetWindowProc());

    // The 3D camera at the origin looks along +z at the model; the 2D one
    // covers the picture in pixels.
    Camera3D = Cameras.Create("3D", 0, 0, 64, 64, 60.0f, 1.0f, 0.1f, 100.0f, dvProjectionPerspective);
    Camera2D = Cameras.Create("2D", 0, 0, 64, 64, 0.0f, 0.0f, -1.0f, 1.0f, dvProjectionScreen);
    ASSERT_TRUE(Camera3D && Camera2D);
    Camera3D->ClearColour = kClear3D;
    Font = Fonts->Create("text", "Arial", 12, 400);
    ASSERT_NE(Font, nullptr);
    Model = Models.Load(DV_GENERATED_DIR "/materials.glb");
    ASSERT_NE(Model, nullptr) << ReadMessages("dvError.txt");
    const std::vector<uint8_t> tga = SolidTga(16, 16, 0xFF000000 | kRed);
    dvCTexture* texture = Textures.CreatePictureFromMemory("red.tga", tga.data(), uint32_t(tga.size()));
    ASSERT_NE(texture, nullptr);
    Red = Sprites->Create("red", "red.tga");
    Textures.Destroy(&texture);  // the sprite holds its own reference
    ASSERT_NE(Red, nullptr);

    RealDevice = D3D.Device;
    Device = new dvCRecordingDevice(RealDevice);
    D3D.Device = Device;

    Loop.Clear();
    Loop.Input = Input;
    Loop.Timer = Timer;
    Loop.Console = Console;
    Loop.Sounds = Sounds;
    Loop.Video = Video;
    Loop.UVAnimation = UVAnimation;
    Loop.Debug = Debug;
    Loop.Fonts = Fonts;
    Loop.Quads = Quads;
    Loop.Sprites = Sprites;
    Loop.Camera3D = Camera3D;
    Loop.Camera2D = Camera2D;
    Loop.User = &Prog;
    Loop.Update = OnUpdate;
    Loop.Draw3D = OnDraw3D;
    Loop.Draw2D = OnDraw2D;
    Loop.OnLostDevice = OnLost;
    Loop.OnResetDevice = OnReset;
    Prog.Loop = &Loop;
    Prog.Recorder = Device;
    // The program's picture: the model 4 units ahead, the red sprite in the top-left corner.
    Prog.Draw3D = [this](dvCCamera*) {
      dvCMatrix world;
      world.Identity();
      world.At(0, 0) = -1.0f;
      world.At(2, 2) = -1.0f;
      world.At(3, 1) = 0.4f;
      world.At(3, 2) = 4.0f;
      Models.Draw(Model, world);
      return true;
    };
    Prog.Draw2D = [this](dvCCamera*) {
      dvSSpriteDraw how = dvSpriteAt(0.0f, 0.0f);
      return Sprites->Draw(Red, 0u, how);
    };
  }

  void TearDown() override {
    for (auto& font : WatchedFonts) {
      if (*font.first == font.second) *font.first = font.second->Real;
      delete font.second;
    }
    for (auto& declaration : WatchedDeclarations) {
      if (*declaration.first == declaration.second) *declaration.first = declaration.second->Real;
      delete declaration.second;
    }
    if (Device) D3D.Device = RealDevice;
    if (Sprites && Red) Sprites->Destroy(&Red);
    if (Model) Models.Destroy(&Model);
    if (Fonts && Font) Fonts->Destroy(&Font);
    if (Camera3D) Cameras.Destroy(&Camera3D);
    if (Camera2D) Cameras.Destroy(&Camera2D);
    g_ChainStart = DefWindowProcA;
    if (Console) Console->SetNextWindowProc(DefWindowProcA);
    dvShutdownAndRelease(Video);
    dvShutdownAndRelease(UVAnimation);
    dvShutdownAndRelease(Timer);
    dvShutdownAndRelease(Sprites);
    dvShutdownAndRelease(Sounds);
    dvShutdownAndRelease(Quads);
    dvShutdownAndRelease(Input);
    dvShutdownAndRelease(Fonts);
    dvShutdownAndRelease(Debug);
    dvShutdownAndRelease(Console);
    Cameras.Shutdown();
    Core.CameraManager = nullptr;
    dvManagersFixture::TearDown();
    delete Device;
    MSG message;  // nothing of this test reaches the next one
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
  }

  void WatchFont(ID3DXFont** slot, const char* owner) {
    ASSERT_NE(*slot, nullptr) << owner;
    WatchedFonts.push_back({slot, new dvCRecordingFont(*slot, Device, owner)});
    *slot = WatchedFonts.back().second;
  }
  void WatchDeclaration(IDirect3DVertexDeclaration9** slot, const char* owner) {
    ASSERT_NE(*slot, nullptr) << owner;
    WatchedDeclarations.push_back({slot, new dvCRecordingDeclaration(*slot, Device, owner)});
    *slot = WatchedDeclarations.back().second;
  }

  std::string OwnerOf(const void* declaration) {
    if (declaration == Quads->VertexDeclaration) return "Quads";
    if (declaration == Sprites->VertexDeclaration) return "Sprites";
    if (declaration == Models.VertexDeclaration) return "Models";
    if (declaration == Models.InstancedDeclaration) return "Models (instanced)";
    return "nobody";
  }

  // The reset's steps among the recorded calls, by owner.
  std::vector<std::string> ResetSteps() {
    std::vector<std::string> steps;
    for (const dvCRecordedCall& call : Device->Calls) {
      if (call.Name == "CreateVertexDeclaration")
        steps.push_back(OwnerOf(call.Object) + ".Create");
      else if (call.Name == "Reset" || call.Name == "GetRenderTarget" || call.Name == "GetDepthStencilSurface" ||
               call.Name.find('.') != std::string::npos)
        steps.push_back(call.Name);
    }
    return steps;
  }
};

uint32_t Pixel(const std::vector<uint32_t>& picture, int x, int y) { return picture[size_t(64 * y + x)]; }

TEST_F(FrameLoopTest, LostDeviceInTheMiddleIsResetForEveryOwnerAndTheSameFrameIsDrawnAfter) {
  // A camera on a surface of the program's own keeps it through the reset.
  dvCCamera* own = Cameras.Create("own", 0, 0, 16, 16, 0.0f, 0.0f, -1.0f, 1.0f, dvProjectionScreen);
  ASSERT_NE(own, nullptr);
  IDirect3DSurface9* ownTarget = reinterpret_cast<IDirect3DSurface9*>(&Loop);  // compared only
  own->RenderTargets[0] = ownTarget;
  own->DepthStencil = nullptr;

  std::vector<uint32_t> before, after;
  uint64_t lostAt = 0;
  // The update runs before the frame's Present: the back buffer still holds
  // the frame drawn last.
  Prog.Update = [&](dvCFrameLoop* loop, double) {
    if (loop->Frames == 3) {
      before = dvReadPicture(D3D.Device);
      WatchFont(&Console->Font, "Console");
      WatchFont(&Debug->Font, "Debug");
      WatchFont(&Font->Font, "Fonts");
      WatchDeclaration(&Quads->VertexDeclaration, "Quads");
      WatchDeclaration(&Sprites->VertexDeclaration, "Sprites");
      WatchDeclaration(&Models.VertexDeclaration, "Models");
      Device->Calls.clear();
      // Lost for one frame (the loop waits), then ready for its reset.
      Device->Answers["TestCooperativeLevel"] = {D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET};
      lostAt = loop->Frames;
    }
    if (loop->Resets == 1 && loop->Frames == lostAt + 3) {
      after = dvReadPicture(D3D.Device);
      Core.Quit = 1;
    }
    return true;
  };

  ASSERT_TRUE(Loop.Run()) << ReadMessages("dvError.txt");

  std::vector<std::string> expected = {
      "Program.OnLostDevice",
      "Console.OnLostDevice", "Debug.OnLostDevice", "Fonts.OnLostDevice",
      "Quads.Release", "Sprites.Release",
      "Models.Release",  // the device wrapper: its managers, then its surfaces
      "Reset",
      "GetRenderTarget", "GetDepthStencilSurface", "Models.Create",  // the device wrapper
      "Sprites.Create", "Quads.Create",
      "Fonts.OnResetDevice", "Debug.OnResetDevice", "Console.OnResetDevice",
      "Program.OnResetDevice"};
  // Where the device instances, the model manager makes its instanced declaration right after its own.
  if (Models.InstancedDeclaration) expected.insert(expected.begin() + 11, "Models (instanced).Create");
  // The drawing after the reset follows in the list.
  std::vector<std::string> resetSteps = ResetSteps();
  ASSERT_GE(resetSteps.size(), expected.size());
  resetSteps.resize(expected.size());
  EXPECT_EQ(resetSteps, expected);
  EXPECT_EQ(Loop.Resets, 1u);
  EXPECT_FALSE(Loop.ResetPending);
  EXPECT_NE(ReadLog("dvLog.txt").find("Resetting the Direct3D device\n"), std::string::npos);

  // Nothing was drawn in the frame that found the device lost.
  EXPECT_EQ(std::count(Prog.Drawn3D.begin(), Prog.Drawn3D.end(), lostAt), 0);
  EXPECT_EQ(std::count(Prog.Drawn2D.begin(), Prog.Drawn2D.end(), lostAt), 0);
  EXPECT_EQ(std::count(Prog.Drawn2D.begin(), Prog.Drawn2D.end(), lostAt + 1), 1) << "drawn again after the reset";

  // Both passes' cameras draw into the new surfaces; the program's own target stays.
  for (dvCCamera* camera : {Camera3D, Camera2D}) {
    SCOPED_TRACE(camera->Name);
    EXPECT_EQ(camera->RenderTargets[0], D3D.BackBuffer);
    EXPECT_EQ(camera->DepthStencil, D3D.DepthStencil);
  }
  EXPECT_EQ(own->RenderTargets[0], ownTarget);
  EXPECT_EQ(own->DepthStencil, nullptr);
  own->RenderTargets[0] = nullptr;
  Cameras.Destroy(&own);

  // The model and the textured sprite draw as they did before the loss.
  ASSERT_FALSE(before.empty());
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(Pixel(before, 4, 4), kRed);
  size_t modelPixels = 0;
  for (int y = 20; y < 64; ++y)
    for (int x = 0; x < 64; ++x) modelPixels += Pixel(before, x, y) != (kClear3D & 0xFFFFFF);
  EXPECT_GT(modelPixels, 100u) << "the model is in the picture";
  size_t differing = 0;
  for (size_t i = 0; i < before.size(); ++i) differing += before[i] != after[i];
  EXPECT_EQ(differing, 0u);
}

// Each way to end: the loop returns true after the frame in which it was
// asked, that frame still drawn.
TEST_F(FrameLoopTest, EndsOnQuitKeyWindowClosingOrProgramRequestAfterDrawingThatFrame) {
  struct Case {
    const char* Name;
    std::function<void()> Ask;  // in the update of frame 2
    uint32_t QuitKey;
    uint64_t Frames;  // run in all
  };
  const Case cases[] = {
      // Posted now, the key reaches the input plug-in in the next frame's pump.
      {"Escape", [this] { PostMessageA(Window, WM_KEYDOWN, VK_ESCAPE, 0x00010001); }, VK_ESCAPE, 4},
      {"Escape is not the quit key", [this] { PostMessageA(Window, WM_KEYDOWN, VK_ESCAPE, 0x00010001); }, 0, 6},
      // The window plug-in posts the quit message when its window closes.
      {"the window closes", [] { PostQuitMessage(0); }, VK_ESCAPE, 4},
      {"the program", [this] { Core.Quit = 1; }, VK_ESCAPE, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Core.Quit = 0;
    Loop.Frames = 0;
    Loop.QuitKey = c.QuitKey;
    Prog.Drawn2D.clear();
    Prog.Update = [&](dvCFrameLoop* loop, double seconds) {
      EXPECT_GE(seconds, 0.0);
      EXPECT_LE(seconds, 0.25);
      if (loop->Frames == 2) c.Ask();
      if (loop->Frames == 5) Core.Quit = 1;  // the case that does not end ends here
      return true;
    };
    EXPECT_TRUE(Loop.Run());
    EXPECT_EQ(Loop.Frames, c.Frames);
    ASSERT_FALSE(Prog.Drawn2D.empty());
    EXPECT_EQ(Prog.Drawn2D.back(), c.Frames - 1) << "the last frame is drawn";
  }
  EXPECT_EQ(ReadMessages("dvError.txt"), "");
  // Run with Quit already set runs no frame.
  Loop.Frames = 0;
  EXPECT_TRUE(Loop.Run());
  EXPECT_EQ(Loop.Frames, 0u);
}

// A callback that reports failure ends the loop after that frame with false
// and an error line naming it; the next Run goes on normally.
TEST_F(FrameLoopTest, CallbackThatFailsEndsTheLoopWithAnErrorLine) {
  struct Case {
    const char* Name;
    const char* Line;
    int Fails;  // 0 update, 1 3D pass, 2 2D pass
  };
  const Case cases[] = {
      {"update", "Failed to update frame 2: the program's update reported failure\n", 0},
      {"3D pass", "Failed to draw frame 2: the program's 3D pass reported failure\n", 1},
      {"2D pass", "Failed to draw frame 2: the program's 2D pass reported failure\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ClearLogs();
    Loop.Frames = 0;
    Prog.Drawn2D.clear();
    Prog.Update = [&](dvCFrameLoop* loop, double) { return !(c.Fails == 0 && loop->Frames == 2); };
    Prog.Draw3D = [&](dvCCamera*) { return !(c.Fails == 1 && Loop.Frames == 2); };
    Prog.Draw2D = [&](dvCCamera*) { return !(c.Fails == 2 && Loop.Frames == 2); };
    EXPECT_FALSE(Loop.Run());
    EXPECT_EQ(Loop.Frames, 3u);
    EXPECT_EQ(ReadMessages("dvError.txt"), c.Line);
    EXPECT_EQ(Core.Quit, 0) << "the program did not ask to quit";
    // A failing 3D pass skips the 2D pass of its frame; the others draw it.
    EXPECT_EQ(Prog.Drawn2D.back(), c.Fails == 1 ? 1u : 2u);
  }
  // Without a device the loop does not start, nor does a frame.
  ClearLogs();
  D3D.Device = nullptr;
  EXPECT_FALSE(Loop.Run());
  EXPECT_FALSE(Loop.Frame());
  D3D.Device = Device;
  EXPECT_EQ(ReadMessages("dvError.txt"),
            "Failed to run the frame loop: no core or no Direct3D device\n"
            "Failed to run a frame: no core or no Direct3D device\n");
}


// Queued sprites: drawn by the loop after the program's 2D pass, unless the
// program drew them itself (its Render's statistics then stay); queued for
// a pass that is not drawn, they are dropped, not piled onto the next frame.
TEST_F(FrameLoopTest, QueuedSpritesAreDrawnOnceAndDroppedWithoutTheirPass) {
  struct Case {
    const char* Name;
    bool ProgramRenders;
    bool Pass2D;
    uint32_t Sprites;  // in the statistics after the run
  };
  const Case cases[] = {
      {"drawn by the loop", false, true, 1},
      {"drawn by the program", true, true, 1},
      {"no 2D pass", false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Core.Quit = 0;
    Loop.Frames = 0;
    Loop.Camera2D = c.Pass2D ? Camera2D : nullptr;
    Prog.Update = [&](dvCFrameLoop* loop, double) {
      if (!c.Pass2D) {
        EXPECT_TRUE(Sprites->Draw(Red, 0u, dvSpriteAt(0.0f, 0.0f)));
      }
      if (loop->Frames == 3) Core.Quit = 1;
      return true;
    };
    Prog.Draw2D = [&](dvCCamera*) {
      const bool queued = Sprites->Draw(Red, 0u, dvSpriteAt(0.0f, 0.0f));
      if (c.ProgramRenders) Sprites->Render();
      return queued;
    };
    Sprites->Stats.Sprites = 0;
    ASSERT_TRUE(Loop.Run());
    EXPECT_EQ(Sprites->Stats.Sprites, c.Sprites);
    ASSERT_NE(Sprites->Queue, nullptr);
    EXPECT_EQ(Sprites->Queue->Count, 0u);
  }
  EXPECT_EQ(ReadMessages("dvWarning.txt"), "");
}

}  // namespace
