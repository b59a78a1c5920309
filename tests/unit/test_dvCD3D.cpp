// Device wrapper on a real Direct3D 9 device under the virtual display:
// presentation parameters, the quality clamp, the lost/reset cycle, the
// full-screen toggle and screenshots.
#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "D3DTestWindow.h"
#include "dvCRecordingDevice.h"
#include "dvTestFiles.h"

namespace {

// Leaves an empty file under the name, so that BuildScreenshotName finds that name taken. A failed
// open is passed over here and would show up in the next name expectation.
void Touch(const char* name) {
  FILE* file = fopen(name, "wb");
  if (file) fclose(file);
}

// Width and height from a BMP header, or false if it is not a BMP.
bool ReadBmpSize(const char* name, int32_t* width, int32_t* height) {
  FILE* file = fopen(name, "rb");
  if (!file) return false;
  // 26 bytes reach just past the height: 14 bytes of file header, 4 of information header size,
  // then the width at 18 and the height at 22. A shorter file counts as no BMP.
  unsigned char header[26];
  const bool ok = fread(header, 1, sizeof(header), file) == sizeof(header) &&
                  header[0] == 'B' && header[1] == 'M';
  fclose(file);
  if (!ok) return false;
  // Offset 18 is not a multiple of 4, so the fields are copied out rather than read through a cast
  // pointer. The height stays signed because a top-down BMP stores it negative; the caller takes
  // the absolute value.
  memcpy(width, header + 18, 4);
  memcpy(height, header + 22, 4);
  return true;
}

// The device wrapper's creation checks, in the order it makes them, with the
// arguments a test judges (see dvCRecordingDirect3D).
struct CreationCall {
  // Serves twice: as the name expected in the recorded call list, and as the value of Fail that
  // picks the call to be refused.
  const char* Name;
  DWORD A, B, C;
};
const CreationCall kCreationCalls[] = {
    {"CheckDeviceType", D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE},
    {"CheckDeviceFormat", D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8},
    {"CheckDepthStencilMatch", D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D24S8},
    {"GetDeviceCaps", D3DDEVTYPE_HAL, 0, 0},
    {"GetAdapterDisplayMode", 0, 0, 0},
    {"CheckDeviceMultiSampleType", D3DDEVTYPE_HAL, TRUE, D3DMULTISAMPLE_NONMASKABLE},
    {"CreateDevice", D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, 0},
};
// A creation that succeeds makes exactly this many calls, and the failing-check test refuses them
// one after the other by index.
const size_t kNumCreationCalls = sizeof(kCreationCalls) / sizeof(kCreationCalls[0]);

void ClearLogFiles() {
  // The log tests search these files for a message or expect them to be empty, so lines left by an
  // earlier case would decide the result. Removing a file that does not exist merely fails, which
  // is fine here.
  remove("dvLog.txt");
  remove("dvWarning.txt");
  remove("dvError.txt");
}

}  // namespace

TEST(dvCD3D, CreateDeviceFillsPresentParamsForWindowedMode) {
  {
    D3DTestWindow fixture(320, 240);
    fixture.Core.VSync = 0;
    // Not zero on purpose: the refresh rate of 0 expected below then shows that windowed mode
    // ignores the setting. Direct3D 9 requires 0 for a windowed device.
    fixture.Core.RefreshRate = 75;
    ASSERT_TRUE(fixture.CreateDevice());
    const dvCD3D& d3d = fixture.D3D;
    // Stops the test here when there is no device, since the render state reads below go through
    // this pointer.
    ASSERT_NE(d3d.Device, nullptr);
    EXPECT_NE(d3d.BackBuffer, nullptr);
    EXPECT_NE(d3d.DepthStencil, nullptr);
    const D3DPRESENT_PARAMETERS& p = d3d.PresentParams;
    EXPECT_EQ(p.BackBufferWidth, 320u);
    EXPECT_EQ(p.BackBufferHeight, 240u);
    EXPECT_EQ(p.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(p.BackBufferCount, 1u);
    EXPECT_EQ(p.MultiSampleType, D3DMULTISAMPLE_NONMASKABLE);
    EXPECT_EQ(p.MultiSampleQuality, 0u);
    EXPECT_EQ(p.SwapEffect, D3DSWAPEFFECT_DISCARD);
    EXPECT_EQ(p.hDeviceWindow, fixture.Window);
    EXPECT_TRUE(p.Windowed);
    EXPECT_TRUE(p.EnableAutoDepthStencil);
    EXPECT_EQ(p.AutoDepthStencilFormat, D3DFMT_D24S8);
    EXPECT_EQ(p.Flags, 0u);
    EXPECT_EQ(p.FullScreen_RefreshRateInHz, 0u);  // windowed: whatever the setting
    EXPECT_EQ(p.PresentationInterval, (UINT)D3DPRESENT_INTERVAL_IMMEDIATE);
    EXPECT_EQ(d3d.AdapterOrdinal, 0u);
    // The smaller of the adapter's count and 16: a capability of 4 gives 4, one of 20 would give
    // 16.
    EXPECT_EQ(d3d.NumSimultaneousRTs, d3d.Caps.NumSimultaneousRTs < 16 ? d3d.Caps.NumSimultaneousRTs : 16u);
    EXPECT_GT(d3d.NumSimultaneousRTs, 0u);

    // Direct3D starts with alpha test and scissor test off, lighting on and an alpha function that
    // passes everything. The first four values read here therefore come from the wrapper and not
    // from the device defaults.
    DWORD value = 0;
    d3d.Device->GetRenderState(D3DRS_ALPHAFUNC, &value);
    EXPECT_EQ(value, (DWORD)D3DCMP_GREATER);
    d3d.Device->GetRenderState(D3DRS_ALPHATESTENABLE, &value);
    EXPECT_EQ(value, (DWORD)TRUE);
    d3d.Device->GetRenderState(D3DRS_LIGHTING, &value);
    EXPECT_EQ(value, (DWORD)FALSE);
    d3d.Device->GetRenderState(D3DRS_SCISSORTESTENABLE, &value);
    EXPECT_EQ(value, (DWORD)TRUE);
    d3d.Device->GetRenderState(D3DRS_ALPHABLENDENABLE, &value);
    EXPECT_EQ(value, (DWORD)FALSE);  // the passes that blend switch it on themselves
  }
}

TEST(dvCD3D, MultiSampleQualityIsClampedBelowTheLevelCount) {
  struct Case { uint32_t requested, levels, expected; };
  // The result is the smaller of the request and levels - 1: 5 of 4 levels gives 3, while 3 of 4
  // is the highest value left alone. With 0 levels the unsigned levels - 1 would wrap round and
  // let 7 through, so that case must give 0.
  const Case cases[] = {{0, 1, 0}, {5, 4, 3}, {2, 4, 2}, {3, 4, 3}, {7, 1, 0}, {7, 0, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(dvCD3D::ClampMultiSampleQuality(c.requested, c.levels), c.expected)
        << c.requested << " with " << c.levels << " levels";

  // The virtual display offers one quality level: any request becomes 0.
  D3DTestWindow fixture;
  ASSERT_TRUE(fixture.CreateDevice(5));
  EXPECT_EQ(fixture.D3D.PresentParams.MultiSampleQuality, 0u);
}

// Multisampling asked for by name and level: the back and depth buffers are
// made as asked (one sample for NONE, where the two-argument form's
// non-maskable type gives several under Wine); a name there is not fails
// with an error line and no device; a type the adapter lacks fails too.
TEST(dvCD3D, MultiSamplingByNameAndLevel) {
  struct Case { D3DMULTISAMPLE_TYPE type; uint32_t quality; bool made; };
  // The sample count types end at 16, so 17 is a value without a name and has to be cast.
  const Case cases[] = {{D3DMULTISAMPLE_NONE, 0, true},
                        {D3DMULTISAMPLE_NONE, 3, true},  // quality clamped to the one level
                        {D3DMULTISAMPLE_4_SAMPLES, 0, true},
                        {D3DMULTISAMPLE_NONMASKABLE, 0, true},
                        {(D3DMULTISAMPLE_TYPE)17, 0, false}};
  for (const Case& c : cases) {
    ClearLogFiles();
    // A new fixture for each case, so that a null Device belongs to this call and no device is
    // left over from the case before.
    D3DTestWindow fixture(320, 240);
    ASSERT_TRUE(fixture.D3D.Init());
    EXPECT_EQ(fixture.D3D.CreateDevice(c.type, c.quality, false), c.made) << "type " << (int)c.type;
    if (!c.made) {
      EXPECT_EQ(fixture.D3D.Device, nullptr);
      EXPECT_NE(dvReadLogFile("dvError.txt").find("Unknown multisample type"), std::string::npos);
      continue;
    }
    const D3DPRESENT_PARAMETERS& p = fixture.D3D.PresentParams;
    EXPECT_EQ(p.MultiSampleType, c.type);
    EXPECT_EQ(p.MultiSampleQuality, 0u);
    // The surfaces themselves are asked, because PresentParams shows what was requested and not
    // what was made. Both must have the same type, as Direct3D needs a matching depth buffer to
    // draw to a multisampled target.
    D3DSURFACE_DESC back, depth;
    ASSERT_EQ(fixture.D3D.BackBuffer->GetDesc(&back), D3D_OK);
    ASSERT_EQ(fixture.D3D.DepthStencil->GetDesc(&depth), D3D_OK);
    EXPECT_EQ(back.MultiSampleType, c.type);
    EXPECT_EQ(depth.MultiSampleType, c.type);
  }
  // A type the adapter lacks: whichever sample count it refuses first.
  D3DTestWindow probe(320, 240);
  ASSERT_TRUE(probe.D3D.Init());
  D3DDISPLAYMODE mode;
  ASSERT_EQ(probe.D3D.Direct3D->GetAdapterDisplayMode(0, &mode), D3D_OK);
  // From 2 to 16 the enum value equals the sample count, so the number can be cast to the type and
  // searched for in the message. If the adapter takes 2 but refuses 3, the loop skips 2, checks
  // for "type 3" and stops. An adapter that takes them all leaves nothing to check.
  for (int samples = 2; samples <= 16; ++samples) {
    const D3DMULTISAMPLE_TYPE type = (D3DMULTISAMPLE_TYPE)samples;
    if (SUCCEEDED(probe.D3D.Direct3D->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, mode.Format, TRUE, type, nullptr)))
      continue;
    ClearLogFiles();
    EXPECT_FALSE(probe.D3D.CreateDevice(type, 0, false)) << samples << " samples";
    EXPECT_EQ(probe.D3D.Device, nullptr);
    EXPECT_NE(dvReadLogFile("dvError.txt").find("offers no multisampling of type " + std::to_string(samples)),
              std::string::npos);
    break;
  }
}

TEST(dvCD3D, ToggleFullScreenTwiceRestoresParamsAndFlag) {
  D3DTestWindow fixture;
  fixture.Core.RefreshRate = 60;
  ASSERT_TRUE(fixture.CreateDevice());
  // A copy, not a reference: the toggle changes PresentParams in place, and the last comparison
  // needs the values from before.
  const D3DPRESENT_PARAMETERS before = fixture.D3D.PresentParams;
  EXPECT_EQ(before.PresentationInterval, (UINT)D3DPRESENT_INTERVAL_ONE);  // VSync on

  fixture.D3D.ToggleFullScreen();
  EXPECT_EQ(fixture.Core.FullScreen, 1);
  EXPECT_FALSE(fixture.D3D.PresentParams.Windowed);
  EXPECT_EQ(fixture.D3D.PresentParams.FullScreen_RefreshRateInHz, 60u);
  EXPECT_EQ(fixture.D3D.PresentParams.BackBufferWidth, before.BackBufferWidth);
  EXPECT_EQ(fixture.D3D.PresentParams.PresentationInterval, before.PresentationInterval);

  fixture.D3D.ToggleFullScreen();
  EXPECT_EQ(fixture.Core.FullScreen, 0);
  // Compares the whole structure, so the refresh rate must be back at 0 and Windowed set again,
  // along with the fields not checked singly above.
  EXPECT_EQ(memcmp(&before, &fixture.D3D.PresentParams, sizeof(before)), 0);
}

TEST(dvCD3D, LostResetCycleGivesBackAndReacquiresSurfaces) {
  D3DTestWindow fixture;
  ASSERT_TRUE(fixture.CreateDevice());
  dvCD3D& d3d = fixture.D3D;

  d3d.OnLostDevice();
  EXPECT_EQ(d3d.BackBuffer, nullptr);
  EXPECT_EQ(d3d.DepthStencil, nullptr);
  d3d.OnLostDevice();  // twice is harmless
  // Reset refuses while anyone still holds the old surfaces.
  ASSERT_EQ(d3d.Device->Reset(&d3d.PresentParams), D3D_OK);
  d3d.OnResetDevice();

  IDirect3DSurface9* target = nullptr;
  IDirect3DSurface9* depth = nullptr;
  ASSERT_EQ(d3d.Device->GetRenderTarget(0, &target), D3D_OK);
  ASSERT_EQ(d3d.Device->GetDepthStencilSurface(&depth), D3D_OK);
  // The same pointers as the device's current surfaces: OnResetDevice fetched them anew instead of
  // keeping ones from before the reset.
  EXPECT_EQ(d3d.BackBuffer, target);
  EXPECT_EQ(d3d.DepthStencil, depth);
  // GetRenderTarget and GetDepthStencilSurface each added a reference. Keeping it would hold the
  // surfaces, and with them the device, beyond ReleaseDevice.
  target->Release();
  depth->Release();
  DWORD value = 0;
  // Reset turns the alpha test off, so TRUE here shows that OnResetDevice set the states again.
  d3d.Device->GetRenderState(D3DRS_ALPHATESTENABLE, &value);
  EXPECT_EQ(value, (DWORD)TRUE);
  EXPECT_EQ(d3d.Device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

  d3d.ReleaseDevice();
  EXPECT_EQ(d3d.Device, nullptr);
  EXPECT_EQ(d3d.BackBuffer, nullptr);
  EXPECT_NE(d3d.Direct3D, nullptr);  // lives until Shutdown
}

TEST(dvCD3D, CreateDeviceFailsWithoutADeviceForImpossibleFullScreenSize) {
  D3DTestWindow fixture(320, 240, /*fullScreen=*/true);
  // Set after the fixture is built, so they reach the device creation alone. Full screen matters:
  // for a windowed device Direct3D takes a size of 0 from the window's client area, which would be
  // no failure.
  fixture.Core.Width = 0;
  fixture.Core.Height = 0;
  ASSERT_TRUE(fixture.D3D.Init());
  EXPECT_FALSE(fixture.D3D.CreateDevice(0, false));
  EXPECT_EQ(fixture.D3D.Device, nullptr);
  EXPECT_EQ(fixture.D3D.BackBuffer, nullptr);
}

TEST(dvCD3D, ScreenshotNameFromTimeAndNumberedWhenTaken) {
  SYSTEMTIME time;
  memset(&time, 0, sizeof(time));
  time.wYear = 2009;
  time.wMonth = 11;
  time.wDay = 27;
  time.wHour = 9;
  time.wMinute = 5;
  time.wSecond = 3;
  char name[256];
  ASSERT_TRUE(dvCD3D::BuildScreenshotName(name, sizeof(name), "shot", time));
  EXPECT_STREQ(name, "shot_20091127_090503.bmp");
  // The name is looked up on disk, so each file made here pushes the next call one number further.
  // Numbering starts at 2, the plain name being the first.
  Touch(name);
  ASSERT_TRUE(dvCD3D::BuildScreenshotName(name, sizeof(name), "shot", time));
  EXPECT_STREQ(name, "shot_20091127_090503_2.bmp");
  Touch(name);
  ASSERT_TRUE(dvCD3D::BuildScreenshotName(name, sizeof(name), "shot", time));
  EXPECT_STREQ(name, "shot_20091127_090503_3.bmp");

  // A name that does not fit is refused rather than cut short.
  const std::string longPrefix(260, 'x');
  EXPECT_FALSE(dvCD3D::BuildScreenshotName(name, sizeof(name), longPrefix.c_str(), time));
  // The plain name has 24 characters and needs 25 bytes with its terminator, so 20 are too few.
  EXPECT_FALSE(dvCD3D::BuildScreenshotName(name, 20, "shot", time));
}

TEST(dvCD3D, SaveScreenshotWritesBackBufferSizedBmps) {
  D3DTestWindow fixture(200, 150);
  ASSERT_TRUE(fixture.CreateDevice());
  ASSERT_TRUE(fixture.D3D.SaveScreenshot("shot", 0));
  ASSERT_TRUE(fixture.D3D.SaveScreenshot("shot", 0));
  EXPECT_FALSE(fixture.D3D.SaveScreenshot("shot", 3));  // no such render target

  WIN32_FIND_DATAA found;
  // Counts every match in the current directory, so no shot_*.bmp may be there beforehand, such as
  // the empty ones the naming test makes.
  HANDLE search = FindFirstFileA("shot_*.bmp", &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  int files = 0;
  do {
    ++files;
    int32_t width = 0, height = 0;
    ASSERT_TRUE(ReadBmpSize(found.cFileName, &width, &height)) << found.cFileName;
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height < 0 ? -height : height, 150);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  EXPECT_EQ(files, 2);  // the second within the same second did not overwrite the first
}

TEST(dvCD3D, CreateDeviceStopsAtTheFirstFailingCheckWithoutAMessage) {
  for (size_t failing = 0; failing < kNumCreationCalls; ++failing) {
    SCOPED_TRACE(kCreationCalls[failing].Name);
    D3DTestWindow fixture;
    ASSERT_TRUE(fixture.D3D.Init());
    // Stands between the wrapper and the real interface, noting each call and refusing the one
    // named in Fail.
    dvCRecordingDirect3D direct3D(fixture.D3D.Direct3D);
    direct3D.Fail = kCreationCalls[failing].Name;
    fixture.D3D.Direct3D = &direct3D;
    // Cleared after Init, so that whatever the files hold later was written by CreateDevice.
    ClearLogFiles();

    EXPECT_FALSE(fixture.D3D.CreateDevice(0, false));
    // Put back before any check can leave the test. The recorder is declared after the fixture and
    // destroyed first, so the fixture would otherwise shut down through a dead object.
    fixture.D3D.Direct3D = direct3D.Real;

    EXPECT_EQ(fixture.D3D.Device, nullptr);
    EXPECT_EQ(fixture.D3D.BackBuffer, nullptr);
    // With failing = 2 there must be three calls, the last being CheckDepthStencilMatch. The
    // assertion also keeps the indexing below within the list.
    ASSERT_EQ(direct3D.Calls.size(), failing + 1) << "nothing is asked after the failing check";
    for (size_t i = 0; i <= failing; ++i) {
      EXPECT_EQ(direct3D.Calls[i].Name, kCreationCalls[i].Name);
      EXPECT_EQ(direct3D.Calls[i].A, kCreationCalls[i].A) << kCreationCalls[i].Name;
      EXPECT_EQ(direct3D.Calls[i].B, kCreationCalls[i].B) << kCreationCalls[i].Name;
      EXPECT_EQ(direct3D.Calls[i].C, kCreationCalls[i].C) << kCreationCalls[i].Name;
    }
    // The caller decides what a missing device means; the wrapper says nothing.
    EXPECT_EQ(dvReadLogFile("dvError.txt"), "");
    EXPECT_EQ(dvReadLogFile("dvWarning.txt"), "");
    EXPECT_EQ(dvReadLogFile("dvLog.txt"), "");
  }
}

TEST(dvCD3D, VertexProcessingFollowsTheCapability) {
  struct Case {
    bool noVertexProcessing;
    DWORD behaviour;
  } cases[] = {
      {false, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED},
      {true, D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.noVertexProcessing ? "capability 0" : "capability set");
    D3DTestWindow fixture;
    ASSERT_TRUE(fixture.D3D.Init());
    dvCRecordingDirect3D direct3D(fixture.D3D.Direct3D);
    direct3D.NoVertexProcessing = c.noVertexProcessing;
    fixture.D3D.Direct3D = &direct3D;
    // The result is kept and judged after the real interface is back, because a failing ASSERT
    // returns at once.
    const bool created = fixture.D3D.CreateDevice(0, false);
    fixture.D3D.Direct3D = direct3D.Real;
    ASSERT_TRUE(created);
    EXPECT_NE(fixture.D3D.Device, nullptr);
    ASSERT_EQ(direct3D.Calls.size(), kNumCreationCalls);
    EXPECT_EQ(direct3D.Calls.back().Name, "CreateDevice");
    // For CreateDevice, B holds the behaviour flags, the one argument that differs between the two
    // cases.
    EXPECT_EQ(direct3D.Calls.back().B, c.behaviour);
  }
}

TEST(dvCD3D, ResetDeviceSetsTheDefaultRenderStatesAgain) {
  D3DTestWindow fixture;
  ASSERT_TRUE(fixture.CreateDevice());
  dvCD3D& d3d = fixture.D3D;
  IDirect3DDevice9* real = d3d.Device;
  dvCRecordingDevice device(real);
  // Takes the real device's place until OnResetDevice has run, so that the states it sets are
  // recorded on their way through.
  d3d.Device = &device;
  d3d.OnLostDevice();
  ASSERT_EQ(device.Reset(&d3d.PresentParams), D3D_OK);  // every state back to the device's own
  // Drops the calls made up to and including the reset, leaving those of OnResetDevice.
  device.Calls.clear();
  d3d.OnResetDevice();
  d3d.Device = real;

  std::vector<std::pair<DWORD, DWORD>> states;
  for (const dvCRecordedCall& call : device.Calls)
    if (call.Name == "SetRenderState") states.push_back({call.A, call.B});
  // Both lists are sorted because the order of setting does not matter. A state that is missing,
  // extra or set twice still makes them differ.
  std::sort(states.begin(), states.end());
  std::vector<std::pair<DWORD, DWORD>> expected = {
      {D3DRS_ALPHAREF, 0},
      {D3DRS_ALPHAFUNC, D3DCMP_GREATER},
      {D3DRS_ALPHATESTENABLE, TRUE},
      {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
      {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
      {D3DRS_SCISSORTESTENABLE, TRUE},
      {D3DRS_LIGHTING, FALSE},
      {D3DRS_ZENABLE, D3DZB_TRUE},
  };
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(states, expected);

  // And the device holds them (alpha blending itself stays off).
  for (const auto& state : expected) {
    // A start value that no expected state has, so a read that fails cannot pass for a match. The
    // TRUE below does the same for blending.
    DWORD value = 0xDEAD;
    real->GetRenderState((D3DRENDERSTATETYPE)state.first, &value);
    EXPECT_EQ(value, state.second) << "render state " << state.first;
  }
  DWORD blending = TRUE;
  real->GetRenderState(D3DRS_ALPHABLENDENABLE, &blending);
  EXPECT_EQ(blending, (DWORD)FALSE);
}
