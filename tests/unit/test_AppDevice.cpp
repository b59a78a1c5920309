// The program's device work on a started program (windowed 320x240): the
// device check and reset sequence and a failing Present (keys are driven end
// to end, where no other window competes for activation). The device's TestCooperativeLevel,
// Reset and Present are hooked in the real device to script its answers and
// record what the program did when it reset.
#include <gtest/gtest.h>

#include <stdio.h>
#include <vector>

#include "CApplication.h"
#include "dvCCore.h"
#include "dvCD3D.h"

namespace {

// Slots in the device's table of methods.
const int kTestCooperativeLevel = 3;
const int kReset = 16;
const int kPresent = 17;
const int kDeviceMethods = 119;

typedef HRESULT(STDMETHODCALLTYPE* TestCooperativeLevelFn)(IDirect3DDevice9*);
typedef HRESULT(STDMETHODCALLTYPE* ResetFn)(IDirect3DDevice9*, D3DPRESENT_PARAMETERS*);
typedef HRESULT(STDMETHODCALLTYPE* PresentFn)(IDirect3DDevice9*, const RECT*, const RECT*, HWND,
                                              const RGNDATA*);

struct Recorder {
  void** OriginalTable = nullptr;
  void* Table[kDeviceMethods];
  std::vector<HRESULT> Answers;  // scripted TestCooperativeLevel results, in order
  size_t NextAnswer = 0;
  HRESULT PresentResult = D3D_OK;
  int Resets = 0;
  bool SurfacesHeldAtReset = false;
  HRESULT ResetResult = E_FAIL;
} g_recorder;

HRESULT STDMETHODCALLTYPE HookTestCooperativeLevel(IDirect3DDevice9* device) {
  if (g_recorder.NextAnswer < g_recorder.Answers.size())
    return g_recorder.Answers[g_recorder.NextAnswer++];
  return ((TestCooperativeLevelFn)g_recorder.OriginalTable[kTestCooperativeLevel])(device);
}

HRESULT STDMETHODCALLTYPE HookReset(IDirect3DDevice9* device, D3DPRESENT_PARAMETERS* params) {
  ++g_recorder.Resets;
  const dvCD3D* d3d = g_pCore->D3D;
  g_recorder.SurfacesHeldAtReset = d3d->BackBuffer || d3d->DepthStencil;
  g_recorder.ResetResult = ((ResetFn)g_recorder.OriginalTable[kReset])(device, params);
  return g_recorder.ResetResult;
}

HRESULT STDMETHODCALLTYPE HookPresent(IDirect3DDevice9* device, const RECT* a, const RECT* b,
                                      HWND c, const RGNDATA* d) {
  if (FAILED(g_recorder.PresentResult)) return g_recorder.PresentResult;
  return ((PresentFn)g_recorder.OriginalTable[kPresent])(device, a, b, c, d);
}

class AppDeviceTest : public ::testing::Test {
 protected:
  CApplication* App = nullptr;
  IDirect3DDevice9* Device = nullptr;

  void SetUp() override {
    FILE* settings = fopen("Settings.ini", "wb");
    fputs("[Global]\r\nFullScreen=0\r\nWidth=320\r\nHeight=240\r\n", settings);
    fclose(settings);
    g_pApp = App = new CApplication;
    App->Clear();
    ASSERT_TRUE(AppInit());
    Device = App->Core->D3D->Device;
    ASSERT_NE(Device, nullptr);

    g_recorder = Recorder();
    g_recorder.OriginalTable = *(void***)Device;
    memcpy(g_recorder.Table, g_recorder.OriginalTable, sizeof(g_recorder.Table));
    g_recorder.Table[kTestCooperativeLevel] = (void*)HookTestCooperativeLevel;
    g_recorder.Table[kReset] = (void*)HookReset;
    g_recorder.Table[kPresent] = (void*)HookPresent;
    *(void***)Device = g_recorder.Table;
  }

  void TearDown() override {
    if (Device) *(void***)Device = g_recorder.OriginalTable;
    AppShutdown();
    delete App;
    g_pApp = nullptr;
  }
};

}  // namespace

TEST_F(AppDeviceTest, DeviceCheckResetsOnlyWhenPendingAndTheDeviceAllows) {
  struct Case {
    const char* name;
    bool lostBefore;
    std::vector<HRESULT> answers;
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
    g_recorder.Answers = c.answers;
    g_recorder.NextAnswer = 0;
    g_recorder.Resets = 0;
    App->DeviceLost = c.lostBefore;
    IDirect3DSurface9* oldBackBuffer = App->Core->D3D->BackBuffer;

    AppCheckDevice(App);

    EXPECT_EQ(g_recorder.NextAnswer, c.answers.size());
    EXPECT_EQ(g_recorder.Resets, c.resets ? 1 : 0);
    EXPECT_EQ(App->DeviceLost, c.lostAfter);
    dvCD3D* d3d = App->Core->D3D;
    ASSERT_NE(d3d->BackBuffer, nullptr);
    ASSERT_NE(d3d->DepthStencil, nullptr);
    if (!c.resets) {
      EXPECT_EQ(d3d->BackBuffer, oldBackBuffer);
      continue;
    }
    // The old surfaces were given back before the reset, new ones taken after.
    EXPECT_FALSE(g_recorder.SurfacesHeldAtReset);
    EXPECT_EQ(g_recorder.ResetResult, D3D_OK);
    IDirect3DSurface9* target = nullptr;
    Device->GetRenderTarget(0, &target);
    EXPECT_EQ(d3d->BackBuffer, target);
    if (target) target->Release();
  }
}

TEST_F(AppDeviceTest, FailingPresentMarksTheDeviceLostUntilItCanBeReset) {
  g_recorder.PresentResult = D3DERR_DEVICELOST;
  g_recorder.Answers = {D3DERR_DEVICELOST};
  AppRender(App);
  EXPECT_TRUE(App->DeviceLost);
  EXPECT_EQ(g_recorder.Resets, 0);

  g_recorder.PresentResult = D3D_OK;
  g_recorder.Answers = {D3D_OK, D3DERR_DEVICENOTRESET};
  g_recorder.NextAnswer = 0;
  AppRender(App);
  EXPECT_FALSE(App->DeviceLost);
  EXPECT_EQ(g_recorder.Resets, 1);
}
