// Font manager on a real device: sizes in points, measuring with trailing
// spaces, text placed inside the current camera's viewport, slot reuse,
// device loss and reset, and the manager's texts.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "dvCPluginFontManager.h"
#include "dvSceneTestDevice.h"

namespace {

// Runs the font manager on a 400 by 300 device that is made before each test and destroyed after
// it. A test creates fonts through the manager, then measures text, draws and reads the pixels
// back, or inspects the slot arrays and the log and error files. The order in the fixture matters:
// the manager starts once the device exists and shuts down before it goes, because its records
// hold Direct3D fonts.
class FontManagerTest : public testing::Test {
 protected:
  dvSceneTestDevice device;
  dvCPluginFontManager fonts;
  void SetUp() override {
    ASSERT_TRUE(device.Create(400, 300));
    fonts.Clear();
    // The reuse test leans on this 4: it holds four fonts at once and expects a single slot array
    // to be enough.
    fonts.Init(4);
  }
  void TearDown() override {
    fonts.Shutdown();
    device.Cameras.Shutdown();
    device.Destroy();
  }
};

}  // namespace

TEST_F(FontManagerTest, PointsBecomeCharacterHeightAtTheScreenResolution) {
  dvCFont* font = fonts.Create("font", "Arial", 72, 700);
  ASSERT_NE(font, nullptr);
  EXPECT_STREQ(font->FaceName, "Arial");
  TEXTMETRICA metrics;
  ASSERT_TRUE(font->Font->GetTextMetricsA(&metrics));
  // The cell height includes the internal leading, so it is taken off to leave the character
  // height: 72 * 96 / 72 = 96 pixels.
  EXPECT_EQ(metrics.tmHeight - metrics.tmInternalLeading, 96);  // 72 points at 96 dpi
  EXPECT_EQ(metrics.tmWeight, 700);
  EXPECT_GT(font->GetTextHeight("YES"), 96u);
  EXPECT_GT(font->GetTextWidth("YES"), font->GetTextWidth("NO"));
  EXPECT_EQ(font->GetTextWidth(nullptr), 0u);
  EXPECT_EQ(font->GetTextHeight(nullptr), 0u);
}

TEST_F(FontManagerTest, TrailingSpacesAddSpaceWidthEach) {
  dvCFont* font = fonts.Create("font", "Arial", 12, 400);
  ASSERT_NE(font, nullptr);
  EXPECT_GT(font->SpaceWidth, 0u);
  // Only the three spaces at the end are added; the one between the letters is already part of the
  // width of "a b".
  EXPECT_EQ(font->GetTextWidth("a b   "), font->GetTextWidth("a b") + 3 * font->SpaceWidth);
  EXPECT_EQ(font->GetTextWidth("   "), 3 * font->SpaceWidth);
  EXPECT_EQ(font->GetTextWidth(""), 0u);
}

TEST_F(FontManagerTest, WrappedTextFillsTheBoxInsideTheCurrentViewport) {
  dvCFont* font = fonts.Create("small", "Arial", 10, 400);
  ASSERT_NE(font, nullptr);
  // The text box is relative to this viewport: 100 + 10 and 50 + 10 put its corner at (110, 60),
  // and 200 by 100 more ends it at (310, 160), still inside the viewport.
  device.Cameras.CurrentCamera = device.Cameras.Create("view", 100, 50, 250, 200, 0, 0, -1, 1, 2);
  IDirect3DDevice9* d3d = device.D3D.Device;
  d3d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  ASSERT_EQ(d3d->BeginScene(), D3D_OK);
  std::string text;
  // Far more text than the box can hold, so that both the wrapping at the right and the clipping
  // at the bottom are put to work.
  for (int i = 0; i < 200; ++i) text += "MW ";
  font->RenderText(text.c_str(), 10, 10, 200, 100, true, 0xFFFF0000);
  d3d->EndScene();

  std::basic_string<uint32_t> pixels;
  int width, height;
  ASSERT_TRUE(device.ReadBackBuffer(&pixels, &width, &height));
  // The limits start inside out, so the first red pixel sets all four. If nothing was drawn, left
  // stays 400 and right stays -1, and the checks below fail.
  int left = width, top = height, right = -1, bottom = -1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if ((pixels[(size_t)y * width + x] & 0xFF0000) > 0x800000) {
        // Text is pure red on black, so the red channel alone decides; the threshold near half
        // strength leaves faint smoothed edges out.
        if (x < left) left = x;
        if (x > right) right = x;
        if (y < top) top = y;
        if (y > bottom) bottom = y;
      }
  // The box (110, 60)-(310, 160), filled to within a word of its right edge
  // and a line of its bottom (the last line is clipped).
  const int word = (int)font->GetTextWidth("MW "), line = (int)font->GetTextHeight("MW");
  EXPECT_GE(left, 110);
  EXPECT_LE(left, 114);
  EXPECT_GE(top, 60);
  EXPECT_LE(top, 60 + line / 2);
  EXPECT_LT(right, 310);
  // A row ends where the next word no longer fits, so the widest row stops less than one word
  // short of the edge.
  EXPECT_GE(right, 310 - word);
  EXPECT_LT(bottom, 160);
  EXPECT_GE(bottom, 160 - line);
}

TEST_F(FontManagerTest, CreateDestroyReuseSlotsAndReportTexts) {
  EXPECT_EQ(fonts.Create("", "Arial", 12, 400), nullptr);
  dvCFont* first = fonts.Create("font", "Arial", 12, 400);
  dvCFont* second = fonts.Create("font", "Courier New", 30, 700);
  // A name already in use returns the existing record, and the new face, size and weight are
  // ignored.
  EXPECT_EQ(second, first);
  EXPECT_STREQ(first->FaceName, "Arial");

  // The first Destroy through any holder destroys it for all.
  fonts.Destroy(&first);
  EXPECT_EQ(first, nullptr);
  fonts.Destroy(&first);   // null handle: nothing
  // Both pointers named the same slot, so this one still points at the freed record. It must only
  // be set to null, without lowering NumUsed a second time.
  fonts.Destroy(&second);  // a free slot: nothing, the counts stay right
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(fonts.Fonts.FirstArray->NumUsed, 0u);

  // Four fonts, destroyed and created in turn, never need a second array.
  const char* names[] = {"a", "b", "c", "d"};
  // The second round has to fill the slots freed by the first, which makes eight creations in four
  // slots.
  for (int round = 0; round < 2; ++round) {
    dvCFont* made[4];
    for (int i = 0; i < 4; ++i) ASSERT_NE(made[i] = fonts.Create(names[i], "Arial", 8, 400), nullptr);
    for (int i = 0; i < 4; ++i) fonts.Destroy(&made[i]);
  }
  EXPECT_EQ(fonts.Fonts.NumArrays, 1u);

  // A record the manager does not hold.
  dvCFont outsider;
  memset(&outsider, 0, sizeof(outsider));
  strcpy(outsider.Name, "outsider");
  dvCFont* foreign = &outsider;
  fonts.Destroy(&foreign);
  EXPECT_EQ(foreign, nullptr);
  EXPECT_EQ(outsider.Name[0], 0);

  fonts.Create("left over", "Arial", 8, 400);
  fonts.Shutdown();
  // Started again so that the Shutdown in TearDown meets an initialised manager.
  fonts.Init(4);

  const std::string log = dvReadLogFile("dvLog.txt");
  EXPECT_NE(log.find("Initializing dvCPluginFontManager\n"), std::string::npos);
  EXPECT_NE(log.find(" Creating font: font\n"), std::string::npos);
  // The first and the last match coincide only if the line occurs once, which shows that the
  // second Create of "font" made nothing.
  EXPECT_EQ(log.find(" Creating font: font\n"), log.rfind(" Creating font: font\n"));
  EXPECT_NE(log.find(" Destroying font: left over\n"), std::string::npos);
  EXPECT_NE(log.find("Shutting down dvCPluginFontManager\n"), std::string::npos);
  const std::string errors = dvReadLogFile("dvError.txt");
  EXPECT_NE(errors.find("dvCPluginFontManager::Create Line:   106 - Failed to create font, no "
                        "name specified\n"),
            std::string::npos);
  EXPECT_NE(errors.find("dvCPluginFontManager::Destroy Line:   250 - Failed to destroy font: "
                        "outsider\n"),
            std::string::npos);
  EXPECT_NE(errors.find("dvCPluginFontManager::Shutdown Line:    74 - Found not destroyed font: "
                        "left over\n"),
            std::string::npos);
}

TEST_F(FontManagerTest, NamesThatCannotBeKeptWholeAreRefused) {
  const std::string longest(255, 'f');
  dvCFont* kept = fonts.Create(longest.c_str(), "Arial", 8, 400);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(fonts.Create(longest.c_str(), "Arial", 8, 400), kept) << "found again by its full text";
  // 255 characters is the longest name accepted, so 256 tests the limit itself and 300 a length
  // well past it.
  for (size_t length : {256u, 300u}) {
    const std::string name(length, 'f');
    EXPECT_EQ(fonts.Create(name.c_str(), "Arial", 8, 400), nullptr) << length;
    EXPECT_NE(dvReadLogFile("dvError.txt")
                  .find("dvCPluginFontManager::Create Line:   106 - Failed to create font: " +
                        name + "\n"),
              std::string::npos)
        << length;
  }
  EXPECT_EQ(fonts.Fonts.FirstArray->NumUsed, 1u) << "no record was taken for them";
  EXPECT_EQ(dvReadLogFile("dvLog.txt").find(" Creating font: " + std::string(256, 'f')),
            std::string::npos);
  fonts.Destroy(&kept);
}

TEST_F(FontManagerTest, NoDeviceFailsCreationAndFreesTheSlot) {
  IDirect3DDevice9* saved = device.D3D.Device;
  device.D3D.Device = nullptr;
  EXPECT_EQ(fonts.Create("font", "Arial", 12, 400), nullptr);
  // Put back before any check, since later creation and TearDown need the real device.
  device.D3D.Device = saved;
  EXPECT_EQ(fonts.Fonts.FirstArray->NumUsed, 0u);
  EXPECT_NE(dvReadLogFile("dvError.txt")
                .find("dvCPluginFontManager::Create Line:   195 - Failed to create font: font\n"),
            std::string::npos);
  // The failed creation is undone through the destroying path, so the log names a font that no
  // caller ever received.
  EXPECT_NE(dvReadLogFile("dvLog.txt").find(" Destroying font: font\n"), std::string::npos);
  EXPECT_NE(fonts.Create("font", "Arial", 12, 400), nullptr);
}

TEST_F(FontManagerTest, FontsSurviveADeviceReset) {
  dvCFont* font = fonts.Create("font", "Arial", 20, 700);
  ASSERT_NE(font, nullptr);
  const uint32_t width = font->GetTextWidth("YES");
  // Direct3D 9 refuses Reset while default-pool resources are held, so the fonts and surfaces let
  // go first and are restored afterwards. The font pointer stays valid throughout.
  fonts.OnLostDevice();
  device.ReleaseSurfaces();
  ASSERT_EQ(device.D3D.Device->Reset(&device.D3D.PresentParams), D3D_OK);
  ASSERT_TRUE(device.AcquireSurfaces());
  fonts.OnResetDevice();
  EXPECT_EQ(font->GetTextWidth("YES"), width);
}
