// Debug drawing plug-in on a real device in a window of its own, seen through
// a recording proxy: what each pass sends to the device, in which order, and
// that the queues are emptied, bounded and allocated only when used.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

#include "dvCCameraManager.h"
#include "dvCCore.h"
#include "dvCD3D.h"
#include "dvCPluginDebug.h"
#include "dvCRecordingDevice.h"
#include "dvTestFiles.h"

namespace {

const uint32_t kRed = 0xFFFF0000;
const uint32_t kGreen = 0xFF00FF00;


// Looks at the raw bytes of the whole object, padding included, so a member added later is covered
// without a change here.
template <class T>
bool AllZero(const T& record) {
  const unsigned char* bytes = (const unsigned char*)&record;
  for (size_t i = 0; i < sizeof(record); ++i)
    if (bytes[i]) return false;
  return true;
}

// Turns the bytes recorded with a draw back into vertices: 96 bytes at 16 each give 6. An empty
// record yields an empty vector and skips the copy.
std::vector<dvCDebugVertex> Vertices(const dvCRecordedCall& call) {
  std::vector<dvCDebugVertex> vertices(call.Data.size() / sizeof(dvCDebugVertex));
  if (!vertices.empty()) memcpy(vertices.data(), call.Data.data(), call.Data.size());
  return vertices;
}

// The draws of a pass as "type:count" in call order.
std::vector<std::string> Draws(const dvCRecorder& recorder) {
  // Keeps only draw calls. A is the primitive type and B the primitive count, so one call with two
  // triangles reads "4:2"; a text gives its characters instead of a count.
  std::vector<std::string> draws;
  for (const dvCRecordedCall& call : recorder.Calls) {
    if (call.Name == "DrawPrimitiveUP")
      draws.push_back(std::to_string(call.A) + ":" + std::to_string(call.B));
    else if (call.Name == "Font.DrawTextA")
      draws.push_back("text:" + std::string(call.Data.begin(), call.Data.end()));
  }
  return draws;
}

// A window and a real device behind the recording proxy, reached by the
// plug-in through g_pCore as in the program.
class DebugPlugin : public testing::Test {
 protected:
  HWND Window = nullptr;
  IDirect3D9* Direct3D = nullptr;
  // Used directly for the scene and for setting or reading states, so that what the test does
  // itself stays out of the recording.
  IDirect3DDevice9* RealDevice = nullptr;
  // Stands in front of RealDevice. This is the device that D3D, and through it the plug-in, gets
  // to see.
  dvCRecordingDevice* Device = nullptr;
  // Wraps the font that Init made. The plug-in releases it, but the proxy object itself belongs to
  // the fixture.
  dvCRecordingFont* FontProxy = nullptr;
  dvCCore Core;
  dvCD3D D3D;
  dvCPluginDebug Debug;

  // Builds the window, then the real device, then the proxy, and hooks the last into the globals.
  // Init is left to each test, because the capacities and the presence of a device vary.
  void SetUp() override {
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "dvDebugTest";
    // The class stays registered for the life of the process, so from the second test on this call
    // fails. The result is ignored because the window can be created from the class already there.
    RegisterClassExA(&windowClass);
    Window = CreateWindowExA(0, "dvDebugTest", "debug test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                             0, 640, 480, nullptr, nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE(Window, nullptr);
    Direct3D = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(Direct3D, nullptr);
    D3DPRESENT_PARAMETERS params = {};
    params.BackBufferWidth = 640;
    params.BackBufferHeight = 480;
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
    params.BackBufferCount = 1;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.hDeviceWindow = Window;
    params.Windowed = TRUE;
    params.EnableAutoDepthStencil = TRUE;
    params.AutoDepthStencilFormat = D3DFMT_D24S8;
    ASSERT_EQ(Direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, Window,
                                     D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &RealDevice),
              D3D_OK);
    // Direct3D draws only between BeginScene and EndScene. The scene is opened on the real device,
    // so it does not show up as a recorded call; TearDown closes it.
    RealDevice->BeginScene();
    Device = new dvCRecordingDevice(RealDevice);
    // Both records are cleared before any pointer is stored in them, as a later Clear would wipe
    // the links set up below.
    Core.Clear();
    D3D.Clear();
    D3D.Direct3D = Direct3D;
    D3D.Device = Device;
    Core.D3D = &D3D;
    g_pCore = &Core;
    Debug.Clear();
  }

  // The plug-in shuts down first, while the font proxy, the device proxy and g_pCore still exist.
  // Then the layers go in reverse: proxies, device, Direct3D, window. The null checks cover a
  // SetUp that stopped half way.
  void TearDown() override {
    Debug.Shutdown();
    delete FontProxy;
    g_pCore = nullptr;
    delete Device;
    if (RealDevice) {
      RealDevice->EndScene();
      RealDevice->Release();
    }
    if (Direct3D) Direct3D->Release();
    if (Window) DestroyWindow(Window);
  }

  // Init with the program's capacities unless given, then watch the font too.
  void InitDebug(uint32_t texts = 128, uint32_t points2D = 128, uint32_t lines2D = 128,
                 uint32_t points3D = 512, uint32_t lines3D = 512, uint32_t triangles3D = 256) {
    ASSERT_TRUE(Debug.Init(texts, points2D, lines2D, points3D, lines3D, triangles3D));
    ASSERT_NE(Debug.Font, nullptr);
    // Can only happen after Init, which creates the font. The recording is cleared last, so a test
    // starts with an empty call list.
    FontProxy = new dvCRecordingFont(Debug.Font, Device);
    Debug.Font = FontProxy;
    Device->Calls.clear();
  }

  // Asks the real device, so it sees the state that is really in force after a pass, and asking
  // adds nothing to the recording.
  DWORD RenderState(D3DRENDERSTATETYPE state) {
    DWORD value = 0;
    RealDevice->GetRenderState(state, &value);
    return value;
  }
};

}  // namespace

// The capacities are well above zero here, so the null arrays show that memory is taken by the
// first Add and not by Init. Two frames make sure an empty pass does not prepare anything for the
// next one.
TEST_F(DebugPlugin, FrameWithNothingQueuedMakesNoDeviceCall) {
  InitDebug();
  for (int frame = 0; frame < 2; ++frame) {
    Debug.Render3D();
    Debug.Render2D();
  }
  // The streamed part is evaluated only when the check fails, so Names()[0] is never read from an
  // empty list.
  EXPECT_TRUE(Device->Names().empty()) << Device->Names()[0];
  // Nothing queued, nothing allocated.
  EXPECT_EQ(Debug.Texts, nullptr);
  EXPECT_EQ(Debug.Points2D, nullptr);
  EXPECT_EQ(Debug.Lines2D, nullptr);
  EXPECT_EQ(Debug.Points3D, nullptr);
  EXPECT_EQ(Debug.Lines3D, nullptr);
  EXPECT_EQ(Debug.Triangles3D, nullptr);
}

// All queued lines share one draw call, and the state changes around it are part of the expected
// sequence.
TEST_F(DebugPlugin, ThreeLinesAreOneLineListDrawnForOneFrameOnly) {
  InitDebug();
  // The coordinates differ from each other, so a swapped component or a vertex out of place shows
  // up in the checks on the drawn data.
  ASSERT_TRUE(Debug.AddLine3D(0, 0, 0, 1, 2, 3, kRed));
  ASSERT_TRUE(Debug.AddLine3D(4, 5, 6, 7, 8, 9, kGreen));
  ASSERT_TRUE(Debug.AddLine3D(-1, -2, -3, -4, -5, -6, kRed));
  EXPECT_EQ(Debug.NumLines3D, 3u);

  Debug.Render3D();

  const std::vector<dvCRecordedCall>& calls = Device->Calls;
  ASSERT_EQ(Device->Names(),
            (std::vector<std::string>{"SetTexture", "SetFVF", "SetRenderState", "SetRenderState",
                                      "DrawPrimitiveUP", "SetRenderState", "SetRenderState"}));
  EXPECT_EQ(calls[0].A, 0u);
  // A false Pointer means the texture was set to null, so no texture left over from earlier
  // drawing colours the lines.
  EXPECT_FALSE(calls[0].Pointer);
  EXPECT_EQ(calls[1].A, 0x42u);
  EXPECT_EQ(calls[2].A, (DWORD)D3DRS_CULLMODE);
  EXPECT_EQ(calls[2].B, (DWORD)D3DCULL_NONE);
  EXPECT_EQ(calls[3].A, (DWORD)D3DRS_ALPHABLENDENABLE);
  EXPECT_EQ(calls[3].B, (DWORD)TRUE);
  EXPECT_EQ(calls[4].A, (DWORD)D3DPT_LINELIST);
  // The count is in lines, not vertices: 3 lines carry 6 vertices, and at a stride of 16 bytes
  // (three floats and a colour) that is 96 bytes.
  EXPECT_EQ(calls[4].B, 3u);
  EXPECT_EQ(calls[4].C, 16u);
  // Line k occupies vertices 2k and 2k+1. So drawn[1] is the end of the first line (1, 2, 3),
  // drawn[2] the start of the second, and drawn[5] the end of the third.
  std::vector<dvCDebugVertex> drawn = Vertices(calls[4]);
  ASSERT_EQ(drawn.size(), 6u);
  EXPECT_EQ(drawn[1].X, 1.0f);
  EXPECT_EQ(drawn[1].Z, 3.0f);
  EXPECT_EQ(drawn[2].X, 4.0f);
  EXPECT_EQ(drawn[3].Colour, kGreen);
  EXPECT_EQ(drawn[5].Y, -5.0f);
  EXPECT_EQ(calls[5].A, (DWORD)D3DRS_CULLMODE);
  EXPECT_EQ(calls[5].B, (DWORD)D3DCULL_CCW);
  EXPECT_EQ(calls[6].A, (DWORD)D3DRS_ALPHABLENDENABLE);
  EXPECT_EQ(calls[6].B, (DWORD)FALSE);
  EXPECT_EQ(Debug.NumLines3D, 0u);

  // The queue was emptied by the first pass, so the second one must not even touch the render
  // states.
  Device->Calls.clear();
  Debug.Render3D();
  EXPECT_TRUE(Device->Calls.empty());
}

TEST_F(DebugPlugin, PassesDrawInOrderAndLeaveCullingCounterClockwiseAndBlendingOff) {
  InitDebug();
  // One row per pass. Queue is a lambda without captures, so it converts to a plain function
  // pointer and receives the plug-in as its argument; Render is called through a member pointer.
  struct Pass {
    const char* Name;
    void (*Queue)(dvCPluginDebug*);
    void (dvCPluginDebug::*Render)();
    std::vector<std::string> Draws;
  } passes[] = {
      {"3D",
       [](dvCPluginDebug* debug) {
         // Queued in the reverse of the drawing order, so the expected order can only come from
         // the pass itself and not from the order of the Add calls.
         debug->AddPoint3D(1, 1, 1, kRed);
         debug->AddLine3D(0, 0, 0, 1, 1, 1, kRed);
         debug->AddTriangle3D(0, 0, 0, 1, 0, 0, 0, 1, 0, kRed);
         // The vector overload must feed the same queue as the one taking nine floats, which is
         // why both triangles come out in one draw, "4:2".
         dvCVector3 a = {0, 0, 1}, b = {1, 0, 1}, c = {0, 1, 1};
         debug->AddTriangle3D(a, b, c, kRed);
       },
       &dvCPluginDebug::Render3D,
       {"4:2", "2:1", "1:1"}},  // triangles, lines, points
      {"2D",
       [](dvCPluginDebug* debug) {
         // The text is queued first but has to be drawn last, on top of the lines and points.
         debug->AddText("hello", 5, 5, kRed);
         debug->AddPoint2D(3, 3, kRed);
         debug->AddPoint2D(4, 4, kRed);
         debug->AddLine2D(0, 0, 10, 10, kRed);
       },
       &dvCPluginDebug::Render2D,
       {"2:1", "1:2", "text:hello"}},  // lines, points, texts
  };
  for (const Pass& pass : passes) {
    SCOPED_TRACE(pass.Name);
    // Both states start out opposite to what is expected afterwards, so a pass that left them
    // alone would fail. They are set on the real device, outside the recording.
    RealDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    RealDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    Device->Calls.clear();
    pass.Queue(&Debug);
    (Debug.*pass.Render)();
    EXPECT_EQ(Draws(*Device), pass.Draws);
    EXPECT_EQ(RenderState(D3DRS_CULLMODE), (DWORD)D3DCULL_CCW);
    EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), (DWORD)FALSE);
  }
  EXPECT_EQ(Debug.NumTriangles3D + Debug.NumLines3D + Debug.NumPoints3D, 0u);
  EXPECT_EQ(Debug.NumTexts + Debug.NumLines2D + Debug.NumPoints2D, 0u);
}

// Text positions are relative to the current camera's viewport. With the viewport at (100, 50),
// the text queued at (10, 20) must be drawn at (110, 70).
TEST_F(DebugPlugin, TextIsDrawnAtItsPixelInTheViewportAndEmptied) {
  InitDebug();
  dvCCamera camera;
  memset(&camera, 0, sizeof(camera));
  dvCCameraManager cameras;
  cameras.Clear();
  Core.CameraManager = &cameras;
  // The cases are no current camera at all, a viewport at the origin, and a shifted one. The first
  // two must give the same positions.
  struct Viewport {
    bool HasCamera;
    DWORD X, Y;
  } viewports[] = {{false, 0, 0}, {true, 0, 0}, {true, 100, 50}};
  std::string longText(300, 'x');
  for (const Viewport& viewport : viewports) {
    SCOPED_TRACE(testing::Message() << "viewport at " << viewport.X << "," << viewport.Y);
    camera.Viewport.X = viewport.X;
    camera.Viewport.Y = viewport.Y;
    cameras.CurrentCamera = viewport.HasCamera ? &camera : nullptr;
    Device->Calls.clear();
    ASSERT_TRUE(Debug.AddText("YES", 10, 20, kRed));
    // Fractions are cut off, not rounded: 3.9 becomes 3 and 4.99 becomes 4.
    ASSERT_TRUE(Debug.AddText("frac", 3.9f, 4.99f, kGreen));
    // Longer than a queue entry can hold: of the 300 characters, 255 are kept and the rest is
    // dropped without the Add failing.
    ASSERT_TRUE(Debug.AddText(longText.c_str(), 0, 0, kGreen));
    // A null text is refused and takes no slot, so the count stays at 3.
    EXPECT_FALSE(Debug.AddText(nullptr, 0, 0, kGreen));
    EXPECT_EQ(Debug.NumTexts, 3u);

    Debug.Render2D();

    // Holds pointers into the recorded calls, which stay valid only while nothing new is recorded;
    // each round collects them afresh.
    std::vector<const dvCRecordedCall*> texts;
    for (const dvCRecordedCall& call : Device->Calls)
      if (call.Name == "Font.DrawTextA") texts.push_back(&call);
    ASSERT_EQ(texts.size(), 3u);
    struct Expected {
      std::string Text;
      LONG X, Y;
      uint32_t Colour;
    } expected[] = {
        {"YES", 10, 20, kRed}, {"frac", 3, 4, kGreen}, {std::string(255, 'x'), 0, 0, kGreen}};
    for (size_t k = 0; k < 3; ++k) {
      SCOPED_TRACE(k);
      const dvCRecordedCall& call = *texts[k];
      EXPECT_EQ(std::string(call.Data.begin(), call.Data.end()), expected[k].Text);
      // Left equals right and top equals bottom, so the rectangle only marks a position. DT_NOCLIP
      // is what lets the text be drawn outside this empty area.
      EXPECT_EQ(call.Rect.left, (LONG)viewport.X + expected[k].X);
      EXPECT_EQ(call.Rect.right, (LONG)viewport.X + expected[k].X);
      EXPECT_EQ(call.Rect.top, (LONG)viewport.Y + expected[k].Y);
      EXPECT_EQ(call.Rect.bottom, (LONG)viewport.Y + expected[k].Y);
      EXPECT_EQ(call.A, expected[k].Colour);
      EXPECT_EQ((INT)call.B, -1);  // the whole zero-terminated text
      EXPECT_EQ(call.C, (DWORD)DT_NOCLIP);
      EXPECT_FALSE(call.Pointer);  // no sprite
      // The array itself stays allocated for the next frame; only the used entries are wiped.
      EXPECT_EQ(Debug.Texts[k].Text[0], 0);
      EXPECT_EQ(Debug.Texts[k].X, 0.0f);
      EXPECT_EQ(Debug.Texts[k].Y, 0.0f);
    }
    EXPECT_EQ(Debug.NumTexts, 0u);
  }
  // The camera manager is a local of this test, so the core must let go of it before TearDown
  // runs.
  Core.CameraManager = nullptr;
}

// Each queue gets room for two entries and is offered three. The third must be refused without
// disturbing the first two.
TEST_F(DebugPlugin, FullQueueDropsNewPrimitives) {
  InitDebug(2, 2, 2, 2, 2, 2);
  struct Queue {
    const char* Name;
    bool (*Add)(dvCPluginDebug*, float);
    const uint32_t dvCPluginDebug::*Count;
  } queues[] = {
      {"texts", [](dvCPluginDebug* d, float v) { return d->AddText("t", v, v, kRed); },
       &dvCPluginDebug::NumTexts},
      {"points 2D", [](dvCPluginDebug* d, float v) { return d->AddPoint2D(v, v, kRed); },
       &dvCPluginDebug::NumPoints2D},
      {"lines 2D", [](dvCPluginDebug* d, float v) { return d->AddLine2D(v, v, v, v, kRed); },
       &dvCPluginDebug::NumLines2D},
      {"points 3D", [](dvCPluginDebug* d, float v) { return d->AddPoint3D(v, v, v, kRed); },
       &dvCPluginDebug::NumPoints3D},
      {"lines 3D",
       [](dvCPluginDebug* d, float v) { return d->AddLine3D(v, v, v, v, v, v, kRed); },
       &dvCPluginDebug::NumLines3D},
      {"triangles 3D",
       [](dvCPluginDebug* d, float v) {
         return d->AddTriangle3D(v, v, v, v, v, v, v, v, v, kRed);
       },
       &dvCPluginDebug::NumTriangles3D},
  };
  for (const Queue& queue : queues) {
    SCOPED_TRACE(queue.Name);
    // The value is used for each coordinate of the primitive, which marks the kept ones with 1 and
    // 2 and the refused one with 3. That is what the limit of 2.5 below relies on.
    EXPECT_TRUE(queue.Add(&Debug, 1));
    EXPECT_TRUE(queue.Add(&Debug, 2));
    EXPECT_FALSE(queue.Add(&Debug, 3));
    EXPECT_EQ(Debug.*queue.Count, 2u);
  }
  // The dropped primitives never reach the device, and neither did they
  // overwrite the kept ones.
  Debug.Render3D();
  Debug.Render2D();
  for (const dvCRecordedCall& call : Device->Calls) {
    if (call.Name != "DrawPrimitiveUP") continue;
    EXPECT_EQ(call.B, 2u);
    for (const dvCDebugVertex& vertex : Vertices(call)) EXPECT_LT(vertex.X, 2.5f);
  }
  // After drawing, the queues take new primitives again.
  EXPECT_TRUE(Debug.AddLine3D(0, 0, 0, 1, 1, 1, kRed));

  // A zero capacity takes nothing and allocates nothing.
  Debug.Shutdown();
  // The plug-in has already released its font through the proxy, so the proxy can go. The pointer
  // is nulled because TearDown deletes it again.
  delete FontProxy;
  FontProxy = nullptr;
  // Calls Init directly, since no drawing follows and the new font does not need to be recorded.
  ASSERT_TRUE(Debug.Init(0, 0, 0, 0, 0, 0));
  for (const Queue& queue : queues) EXPECT_FALSE(queue.Add(&Debug, 1)) << queue.Name;
  EXPECT_EQ(Debug.Lines3D, nullptr);
  EXPECT_EQ(Debug.Texts, nullptr);
}

// Point j of a ring is stored at (ring - 1) * 8 + j, which makes 56 points. The first, middle and
// last ring are compared in full.
TEST_F(DebugPlugin, SpherePointsAreSevenRingsOfEight) {
  InitDebug();
  const double pi = 3.14159265358979323846;
  for (int ring : {1, 4, 7}) {
    // Rings are 22.5 degrees apart: ring 1 lies at -67.5, ring 4 at 0 and ring 7 at +67.5. Rings 0
    // and 8 would shrink to the poles and are not stored.
    float a = (float)((ring * 0.125 - 0.5) * pi);
    for (int j = 0; j < 8; ++j) {
      SCOPED_TRACE(testing::Message() << "ring " << ring << " point " << j);
      float b = (float)(j * 0.125 * 2.0 * pi);
      const float* point = Debug.SpherePoints[(ring - 1) * 8 + j];
      // Compared exactly, so the order of rounding matters: sine and cosine are taken in double,
      // each is rounded to float, and only then are they multiplied.
      EXPECT_EQ(point[0], (float)cos((double)b) * (float)cos((double)a));
      EXPECT_EQ(point[1], -(float)sin((double)a));
      EXPECT_EQ(point[2], (float)sin((double)b) * (float)cos((double)a));
      EXPECT_NEAR(point[0] * point[0] + point[1] * point[1] + point[2] * point[2], 1.0, 1e-6);
    }
  }
  // First ring at -67.5 degrees latitude (y = +sin 67.5), starting on +x.
  EXPECT_NEAR(Debug.SpherePoints[0][0], 0.3826834, 1e-6);
  EXPECT_NEAR(Debug.SpherePoints[0][1], 0.9238795, 1e-6);
  EXPECT_EQ(Debug.SpherePoints[0][2], 0.0f);
  // Equator, a quarter turn: +z.
  EXPECT_NEAR(Debug.SpherePoints[3 * 8 + 2][2], 1.0, 1e-6);
  // Minus the sine of zero is negative zero. Since -0.0 compares equal to 0.0, either sign passes.
  EXPECT_EQ(Debug.SpherePoints[3 * 8 + 2][1], -0.0f);
  // Last ring mirrors the first.
  EXPECT_NEAR(Debug.SpherePoints[55][1], -0.9238795, 1e-6);
}

// A line and a text are left queued and never drawn, so Shutdown has allocated arrays to get rid
// of as well as the font.
TEST_F(DebugPlugin, FontFollowsTheDeviceResetAndShutdownClearsEverything) {
  InitDebug();
  Debug.AddLine2D(0, 0, 1, 1, kRed);
  Debug.AddText("left over", 0, 0, kRed);
  Debug.OnLostDevice();
  Debug.OnResetDevice();
  Debug.Shutdown();
  // The full list is compared: the plug-in passes both device events on to the font, and Shutdown
  // releases it without any other device call.
  EXPECT_EQ(Device->Names(), (std::vector<std::string>{"Font.OnLostDevice", "Font.OnResetDevice",
                                                       "Font.Release"}));
  // Covers pointers, counts, capacities and the sphere table at once. TearDown then calls Shutdown
  // a second time, so it also has to cope with a plug-in that is already cleared.
  EXPECT_TRUE(AllZero(Debug));
  std::string log = dvReadFile("dvLog.txt");
  EXPECT_NE(log.find("Initializing dvCPluginDebug\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Shutting down dvCPluginDebug\r\n"), std::string::npos) << log;
}

// The capacities differ from each other, so the checks on the first and the last one would notice
// arguments stored in the wrong order.
TEST_F(DebugPlugin, InitWithoutDeviceFailsAfterSettingCapacitiesAndSphere) {
  D3D.Device = nullptr;
  EXPECT_FALSE(Debug.Init(1, 2, 3, 4, 5, 6));
  EXPECT_EQ(Debug.Font, nullptr);
  EXPECT_EQ(Debug.MaxTexts, 1u);
  EXPECT_EQ(Debug.MaxTriangles3D, 6u);
  // The sphere table is filled although Init fails, which means it must not depend on the font
  // being created.
  EXPECT_NE(Debug.SpherePoints[0][1], 0.0f);
  // The number is part of the expected text, so it has to be changed here whenever the reported
  // one changes.
  EXPECT_EQ(dvReadFile("dvError.txt"),
            "dvCPluginDebug::Init Line:    53 - Failed to create debug font\r\n");
  // Without a font the texts are still emptied.
  D3D.Device = Device;
  // Queueing still works after the failed Init, because the capacity of one text was already set.
  Debug.AddText("lost", 1, 1, kRed);
  Debug.Render2D();
  EXPECT_EQ(Debug.NumTexts, 0u);
  EXPECT_EQ(Debug.Texts[0].Text[0], 0);
}
