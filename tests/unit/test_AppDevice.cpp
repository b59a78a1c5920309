// The program's device work on a started program, windowed at 1280x1024 on
// the 1280x1024 virtual display: F1 to full screen and back, F1 to a mode the
// display refuses, the device check and the reset sequence. The device sits
// behind the recording proxy (which also scripts TestCooperativeLevel, Reset
// and Present where a case needs it), and the fonts and vertex declarations
// that a reset gives back sit behind proxies named for their owners, so one
// list shows who gave back and re-made what, and when. Keys arrive as posted
// key messages through the program's own message chain.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <deque>
#include <string>
#include <vector>

#include "CApplication.h"
#include "CCamera.h"
#include "CLabelFont.h"
#include "dvCCamera.h"
#include "dvCCore.h"
#include "dvCD3D.h"
#include "dvCFont.h"
#include "dvCImportHook.h"
#include "dvCModelManager.h"
#include "dvCPluginConsole.h"
#include "dvCPluginDebug.h"
#include "dvCPluginQuadManager.h"
#include "dvCPluginSpriteManager.h"
#include "dvCRecordingDevice.h"
#include "dvTestFiles.h"

namespace {

const char* const kResetLine = "Resetting the Direct3D device\n";

// Lines of a log file that end in the text (which ends in its line feed).
int CountLines(const char* file, const char* text) {
  const std::string log = dvReadLogFile(file);
  int count = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
  return count;
}

int CountLines(const char* file) {
  const std::string log = dvReadLogFile(file);
  int count = 0;
  for (char c : log) count += c == '\n';
  return count;
}

void* g_ChangeDisplaySettings = nullptr;  // the real function while the hook is in place

// A display that offers no full-screen mode; going back to the desktop works.
LONG WINAPI RefuseFullScreen(DEVMODEA* mode, DWORD flags) {
  if (mode) return DISP_CHANGE_BADMODE;
  return ((LONG(WINAPI*)(DEVMODEA*, DWORD))g_ChangeDisplaySettings)(mode, flags);
}

// What the user sees of the window and what the device will be reset with.
struct DisplayState {
  uint8_t FullScreen;
  D3DPRESENT_PARAMETERS PresentParams;
  LONG Style, ExStyle;
  RECT Outer;
};

class AppDeviceTest : public ::testing::Test {
 protected:
  CApplication* App = nullptr;
  IDirect3DDevice9* RealDevice = nullptr;
  dvCRecordingDevice* Device = nullptr;
  std::vector<std::pair<ID3DXFont**, dvCRecordingFont*>> Fonts;
  std::vector<std::pair<IDirect3DVertexDeclaration9**, dvCRecordingDeclaration*>> Declarations;

  void SetUp() override {
    FILE* settings = fopen("Settings.ini", "wb");
    ASSERT_NE(settings, nullptr);
    fputs("[Global]\r\nWidth 1280\r\nHeight 1024\r\nFullScreen 0\r\n", settings);
    fclose(settings);
    g_pApp = App = new CApplication;
    App->Clear();
    ASSERT_TRUE(AppInit());
    ASSERT_EQ(App->Core->FullScreen, 0) << "the settings file was not read";
    RealDevice = App->Core->D3D->Device;
    ASSERT_NE(RealDevice, nullptr);
    Device = new dvCRecordingDevice(RealDevice);
    App->Core->D3D->Device = Device;
  }

  // Every owner gets its real objects back before it releases them.
  void TearDown() override {
    for (auto& font : Fonts) {
      if (*font.first == font.second) *font.first = font.second->Real;
      delete font.second;
    }
    for (auto& declaration : Declarations) {
      if (*declaration.first == declaration.second) *declaration.first = declaration.second->Real;
      delete declaration.second;
    }
    if (App && App->Core && App->Core->D3D && Device) App->Core->D3D->Device = RealDevice;
    AppShutdown();
    delete Device;
    delete App;
    g_pApp = nullptr;
  }

  void WatchFont(ID3DXFont** slot, const char* owner) {
    ASSERT_NE(*slot, nullptr) << owner;
    Fonts.push_back({slot, new dvCRecordingFont(*slot, Device, owner)});
    *slot = Fonts.back().second;
  }
  void WatchDeclaration(IDirect3DVertexDeclaration9** slot, const char* owner) {
    ASSERT_NE(*slot, nullptr) << owner;
    Declarations.push_back({slot, new dvCRecordingDeclaration(*slot, Device, owner)});
    *slot = Declarations.back().second;
  }

  // Proxies in front of everything that the reset sequence gives back.
  void WatchOwners() {
    WatchFont(&App->Console->Font, "Console");
    WatchFont(&App->Debug->Font, "Debug");
    ASSERT_NE(App->LabelFont->Font, nullptr);
    WatchFont(&App->LabelFont->Font->Font, "Fonts");
    WatchDeclaration(&App->QuadManager->VertexDeclaration, "Quads");
    WatchDeclaration(&App->SpriteManager->VertexDeclaration, "Sprites");
    WatchDeclaration(&App->Core->ModelManager->VertexDeclaration, "Models");
    Device->Calls.clear();
  }

  // The owner of a vertex declaration made during the reset.
  std::string OwnerOf(const void* declaration) {
    if (declaration == App->QuadManager->VertexDeclaration) return "Quads";
    if (declaration == App->SpriteManager->VertexDeclaration) return "Sprites";
    if (declaration == App->Core->ModelManager->VertexDeclaration) return "Models";
    if (declaration == App->Core->ModelManager->InstancedDeclaration) return "Models (instanced)";
    return "nobody";
  }

  // F1 as the keyboard sends it, then one update pass, which sees the key.
  void PressF1() {
    App->Core->Active = 1;
    ASSERT_TRUE(PostMessageA(App->Core->WindowHandle, WM_KEYDOWN, VK_F1, 0x003B0001));
    AppUpdate(App);
  }

  DisplayState Display() {
    DisplayState state;
    memset(&state, 0, sizeof(state));
    state.FullScreen = App->Core->FullScreen;
    state.PresentParams = App->Core->D3D->PresentParams;
    state.Style = GetWindowLongA(App->Core->WindowHandle, GWL_STYLE);
    state.ExStyle = GetWindowLongA(App->Core->WindowHandle, GWL_EXSTYLE);
    GetWindowRect(App->Core->WindowHandle, &state.Outer);
    return state;
  }

  std::vector<const dvCRecordedCall*> Resets() {
    std::vector<const dvCRecordedCall*> resets;
    for (const dvCRecordedCall& call : Device->Calls)
      if (call.Name == "Reset") resets.push_back(&call);
    return resets;
  }
};

void ExpectSameDisplay(const DisplayState& now, const DisplayState& before) {
  EXPECT_EQ(now.FullScreen, before.FullScreen);
  EXPECT_EQ(memcmp(&now.PresentParams, &before.PresentParams, sizeof(now.PresentParams)), 0)
      << "presentation parameters changed";
  EXPECT_EQ(now.Style, before.Style);
  EXPECT_EQ(now.ExStyle, before.ExStyle);
  EXPECT_TRUE(EqualRect(&now.Outer, &before.Outer))
      << now.Outer.left << "," << now.Outer.top << " " << now.Outer.right << "," << now.Outer.bottom;
}

}  // namespace

TEST_F(AppDeviceTest, F1SwitchesToFullScreenAndBackEachThroughOneReset) {
  const DisplayState windowed = Display();
  ASSERT_TRUE(windowed.PresentParams.Windowed);
  ASSERT_NE(windowed.Style & WS_CAPTION, 0);

  PressF1();
  ASSERT_EQ(App->Core->FullScreen, 1) << "F1 did not reach the program";
  EXPECT_FALSE(App->Core->D3D->PresentParams.Windowed);
  EXPECT_EQ(App->Core->D3D->PresentParams.FullScreen_RefreshRateInHz, 60u);
  EXPECT_TRUE(App->DeviceLost);
  const DisplayState full = Display();
  EXPECT_EQ((DWORD)full.Style & (WS_POPUP | WS_CAPTION), (DWORD)WS_POPUP);
  EXPECT_EQ(full.Outer.left, 0);
  EXPECT_EQ(full.Outer.top, 0);
  EXPECT_EQ(full.Outer.right, 1280);
  EXPECT_EQ(full.Outer.bottom, 1024);

  AppRender(App);
  EXPECT_FALSE(App->DeviceLost);
  std::vector<const dvCRecordedCall*> resets = Resets();
  ASSERT_EQ(resets.size(), 1u);
  EXPECT_EQ(resets[0]->A, (DWORD)FALSE) << "reset to full screen";
  EXPECT_EQ(resets[0]->B, 60u);
  EXPECT_EQ(resets[0]->C, 1280u);

  Device->Calls.clear();
  PressF1();
  EXPECT_TRUE(App->DeviceLost);
  AppRender(App);
  resets = Resets();
  ASSERT_EQ(resets.size(), 1u);
  EXPECT_EQ(resets[0]->A, (DWORD)TRUE) << "reset to windowed";
  EXPECT_EQ(resets[0]->B, 0u);
  ExpectSameDisplay(Display(), windowed);

  EXPECT_EQ(CountLines("dvLog.txt", kResetLine), 2);
  EXPECT_EQ(dvReadLogFile("dvError.txt"), "");
}

TEST_F(AppDeviceTest, F1ToAModeTheDisplayRefusesLeavesEverythingAsItWas) {
  dvCImportHook hook("user32.dll", "ChangeDisplaySettingsA", (void*)RefuseFullScreen);
  ASSERT_TRUE(hook.Installed());
  g_ChangeDisplaySettings = hook.Original;
  const DisplayState windowed = Display();

  for (int press = 1; press <= 2; ++press) {
    SCOPED_TRACE(press);
    PressF1();
    EXPECT_EQ(CountLines("dvError.txt"), press) << "one error line per F1";
    EXPECT_EQ(CountLines("dvError.txt", "Failed to change the display mode to 1280x1024x32\n"),
              press);
    EXPECT_FALSE(App->DeviceLost);
    ExpectSameDisplay(Display(), windowed);
    AppRender(App);
    EXPECT_TRUE(Resets().empty());
  }
  EXPECT_EQ(CountLines("dvLog.txt", kResetLine), 0);
}

TEST_F(AppDeviceTest, ResetGivesBackAndRemakesDeviceObjectsInOrderAndMovesBothCameras) {
  WatchOwners();
  dvCCamera* cameras[] = {App->Camera3D->Camera, App->Camera2D->Camera};
  for (dvCCamera* camera : cameras) {
    ASSERT_NE(camera, nullptr);
    camera->RenderTargets[0] = nullptr;  // stands for the surfaces the reset destroys
    camera->DepthStencil = nullptr;
  }
  App->DeviceLost = true;
  Device->Answers["TestCooperativeLevel"] = {D3D_OK, D3DERR_DEVICENOTRESET};

  AppCheckDevice(App);

  std::vector<std::string> steps;
  const void* backBuffer = nullptr;
  const void* depthStencil = nullptr;
  for (const dvCRecordedCall& call : Device->Calls) {
    if (call.Name == "CreateVertexDeclaration") {
      steps.push_back(OwnerOf(call.Object) + ".Create");
    } else if (call.Name == "GetRenderTarget") {
      steps.push_back(call.Name);
      backBuffer = call.Object;
    } else if (call.Name == "GetDepthStencilSurface") {
      steps.push_back(call.Name);
      depthStencil = call.Object;
    } else if (call.Name == "Reset" || call.Name.find('.') != std::string::npos) {
      steps.push_back(call.Name);
    }
  }
  std::vector<std::string> expected = {
      "Console.OnLostDevice", "Debug.OnLostDevice", "Fonts.OnLostDevice",
      "Quads.Release", "Sprites.Release",
      "Models.Release",  // the device wrapper: its managers, then its surfaces
      "Reset",
      "GetRenderTarget", "GetDepthStencilSurface", "Models.Create",  // the device wrapper
      "Sprites.Create", "Quads.Create",
      "Fonts.OnResetDevice", "Debug.OnResetDevice", "Console.OnResetDevice"};
  // Where the device instances, the model manager makes its instanced declaration right after its own.
  if (App->Core->ModelManager->InstancedDeclaration)
    expected.insert(expected.begin() + 10, "Models (instanced).Create");
  EXPECT_EQ(steps, expected);
  EXPECT_FALSE(App->DeviceLost);

  const dvCD3D* d3d = App->Core->D3D;
  ASSERT_NE(d3d->BackBuffer, nullptr);
  ASSERT_NE(d3d->DepthStencil, nullptr);
  EXPECT_EQ(d3d->BackBuffer, backBuffer);
  EXPECT_EQ(d3d->DepthStencil, depthStencil);
  for (dvCCamera* camera : cameras) {
    SCOPED_TRACE(camera->Name);
    EXPECT_EQ(camera->RenderTargets[0], d3d->BackBuffer);
    EXPECT_EQ(camera->DepthStencil, d3d->DepthStencil);
  }
}

TEST_F(AppDeviceTest, DeviceCheckResetsOnlyWhenPendingAndTheDeviceAllows) {
  struct Case {
    const char* name;
    bool lostBefore;
    std::deque<HRESULT> answers;
    bool resets;
    bool lostAfter;
  };
  const Case cases[] = {
      {"healthy", false, {D3D_OK}, false, false},
      {"device lost", false, {D3DERR_DEVICELOST}, false, true},
      {"pending, still lost", true, {D3DERR_DEVICELOST}, false, true},
      {"pending, not reset", true, {D3D_OK, D3DERR_DEVICENOTRESET}, true, false},
      {"pending, device fine (F1)", true, {D3D_OK, D3D_OK}, true, false},
      {"pending, driver error", true, {D3D_OK, D3DERR_DRIVERINTERNALERROR}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Device->Calls.clear();
    Device->Answers["TestCooperativeLevel"] = c.answers;
    App->DeviceLost = c.lostBefore;

    AppCheckDevice(App);

    EXPECT_TRUE(Device->Answers["TestCooperativeLevel"].empty()) << "asked too few times";
    EXPECT_EQ(Resets().size(), c.resets ? 1u : 0u);
    EXPECT_EQ(App->DeviceLost, c.lostAfter);
  }
}

TEST_F(AppDeviceTest, FailingPresentMarksTheDeviceLostUntilItCanBeReset) {
  Device->Answers["Present"] = {D3DERR_DEVICELOST};
  Device->Answers["TestCooperativeLevel"] = {D3DERR_DEVICELOST};
  AppRender(App);
  EXPECT_TRUE(App->DeviceLost);
  EXPECT_TRUE(Resets().empty());

  Device->Answers["TestCooperativeLevel"] = {D3D_OK, D3DERR_DEVICENOTRESET};
  AppRender(App);
  EXPECT_FALSE(App->DeviceLost);
  EXPECT_EQ(Resets().size(), 1u);
}

// A reset that keeps failing is retried every frame but logged once; the
// next loss after a successful reset is logged again.
TEST_F(AppDeviceTest, ResetThatKeepsFailingWritesOneLine) {
  const HRESULT lost = D3DERR_DEVICELOST, notReset = D3DERR_DEVICENOTRESET;
  Device->Answers["Reset"] = {D3DERR_INVALIDCALL, D3DERR_INVALIDCALL, D3DERR_INVALIDCALL};
  Device->Answers["Present"] = {lost, lost, lost, lost, lost};
  for (int frame = 0; frame < 5; ++frame) {
    Device->Answers["TestCooperativeLevel"] = {notReset, notReset};
    AppRender(App);
    EXPECT_EQ(CountLines("dvLog.txt", kResetLine), frame < 4 ? 1 : 2) << "frame " << frame;
  }
  EXPECT_EQ(Resets().size(), 5u);
  EXPECT_FALSE(App->DeviceLost);
}
