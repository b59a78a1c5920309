// Texture manager: sharing by count, the search path list, loading from the
// search directories in order (on disk, then in the archives), and what
// shut-down gives back and reports.
#include <gtest/gtest.h>

#include <direct.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "ZipWriter.h"
#include "dvCFileSystem.h"
#include "dvDeviceFixture.h"

namespace {

// A record as a loader would leave it, without a texture interface.
dvCTexture* AddTexture(dvCTextureManager& manager, const char* name, uint32_t count) {
  // The slot comes from the manager's own container, because ForceDestroy and Shutdown act on
  // records that live there. With no texture interface set here, the counting tests need no
  // Direct3D device.
  dvCTexture* texture = manager.Textures.TakeSlot<dvCTexture>();
  CopyString(texture->Name, sizeof(texture->Name), name);
  texture->ReferenceCount = count;
  return texture;
}

// A 24-bit BMP of width x height grey pixels.
std::string BmpBytes(int width, int height) {
  // Rows of a BMP are padded to a multiple of four bytes: width 2 gives (6 + 3) & ~3 = 8, while
  // width 4 needs no padding and stays at 12.
  int rowBytes = (width * 3 + 3) & ~3;
  int imageBytes = rowBytes * height;
  // The whole string starts as grey 0x80 bytes; the loop below then zeroes the 54 header bytes, so
  // header fields that are not set explicitly, such as the compression at offset 30, read as 0.
  std::string file(54 + imageBytes, '\x80');
  // Both writers store the low byte first, as the format demands; put32 goes through put16 with
  // the low half first.
  auto put16 = [&](int at, uint32_t v) { file[at] = char(v & 0xFF); file[at + 1] = char((v >> 8) & 0xFF); };
  auto put32 = [&](int at, uint32_t v) { put16(at, v & 0xFFFF); put16(at + 2, v >> 16); };
  for (int i = 0; i < 54; ++i) file[i] = 0;
  file[0] = 'B';
  file[1] = 'M';
  put32(2, (uint32_t)file.size());
  put32(10, 54);
  put32(14, 40);
  put32(18, (uint32_t)width);
  put32(22, (uint32_t)height);
  put16(26, 1);
  put16(28, 24);
  put32(34, (uint32_t)imageBytes);
  return file;
}

// ASSERT_TRUE needs a function returning void, and a failure ends this helper but not the test
// that called it.
void WriteBmp(const char* fileName, int width, int height) {
  ASSERT_TRUE(dvtest::SaveBytes(fileName, BmpBytes(width, height))) << fileName;
}

// Gives 0 for a null record, a record without an interface or a failed query, so a failed load
// shows up as a wrong width and not as a crash. The tests give same-named pictures different
// widths to tell which file was loaded.
uint32_t WidthOf(const dvCTexture* texture) {
  D3DSURFACE_DESC desc;
  if (!texture || !texture->Texture || FAILED(texture->Texture->GetLevelDesc(0, &desc))) return 0;
  return desc.Width;
}

class TextureManager : public dvManagersFixture {};

}  // namespace

// Destroy takes one from the count per call, 3 to 2 to 1, and the call that finds 1 does the real
// destruction.
TEST_F(TextureManager, CountOfThreeSurvivesTwoDestroysAndTheThirdDestroysWithOneLine) {
  dvCTexture* texture = AddTexture(Textures, "stone.bmp", 3);
  for (int holder = 0; holder < 2; ++holder) {
    // Destroy nulls the pointer it is given, so each holder gets a copy and texture keeps the
    // address for the checks.
    dvCTexture* handle = texture;
    Textures.Destroy(&handle);
    EXPECT_EQ(handle, nullptr);
    EXPECT_STREQ(texture->Name, "stone.bmp");
  }
  EXPECT_EQ(texture->ReferenceCount, 1u);
  EXPECT_EQ(ReadLog("dvLog.txt").find("Destroying"), std::string::npos);

  dvCTexture* last = texture;
  Textures.Destroy(&last);
  EXPECT_EQ(last, nullptr);
  // The record is read after its slot was given back, which relies on the container still holding
  // the array's memory at this point.
  EXPECT_STREQ(texture->Name, "");
  EXPECT_NE(ReadLog("dvLog.txt").find(" Destroying texture: stone.bmp\n"), std::string::npos);
}

// A count of zero must not be taken for the last reference: the caller's pointer goes, but the
// record keeps its name and nothing is logged.
TEST_F(TextureManager, DestroyThroughARecordWithCountZeroOnlyNullsThePointer) {
  dvCTexture* texture = AddTexture(Textures, "zero.bmp", 0);
  dvCTexture* handle = texture;
  Textures.Destroy(&handle);
  EXPECT_EQ(handle, nullptr);
  EXPECT_STREQ(texture->Name, "zero.bmp");
  EXPECT_EQ(ReadLog("dvLog.txt").find("Destroying"), std::string::npos);

  dvCTexture* forced = texture;  // ForceDestroy cannot take it either
  Textures.ForceDestroy(&forced);
  // Unlike Destroy, a refused ForceDestroy leaves the caller's pointer as it was.
  EXPECT_EQ(forced, texture);
  EXPECT_STREQ(texture->Name, "zero.bmp");
  CopyString(texture->Name, sizeof(texture->Name), "");  // let the container go
  Textures.Textures.ReleaseSlot(texture);
}

TEST_F(TextureManager, ForceDestroyTakesALiveTextureWhateverItsCount) {
  dvCTexture* texture = AddTexture(Textures, "many.bmp", 7);
  dvCTexture* handle = texture;
  Textures.ForceDestroy(&handle);
  EXPECT_EQ(handle, nullptr);
  EXPECT_STREQ(texture->Name, "");
  // The whole log is compared, so a second line, or a message about the six other references,
  // would fail here.
  EXPECT_EQ(ReadLog("dvLog.txt"), " Destroying texture: many.bmp\n");
}

TEST_F(TextureManager, SetPathSplitsTheListAsTheTableSays) {
  std::string thirtyTwo, thirtyThree;
  std::vector<std::string> names;
  for (int i = 0; i < 33; ++i) {
    names.push_back("p" + std::to_string(i));
    // Builds "p0;p1;...;p31", with the separator before each name except the first, so the text
    // has exactly 32 entries and no trailing semicolon.
    if (i < 32) thirtyTwo += (i ? ";" : "") + names.back();
  }
  thirtyThree = thirtyTwo + ";p32";
  // Also the expected result for the lists that are too long: the first 32 entries stay and the
  // rest is dropped.
  std::vector<std::string> first32(names.begin(), names.begin() + 32);

  struct Case {
    std::string text;
    std::vector<std::string> paths;
    bool error;
  };
  // One trailing slash is cut from an entry, so "a//" becomes "a/". Empty entries count: "a;"
  // gives two paths and an empty text gives one. For the same reason 32 names followed by ";" make
  // a 33rd entry and raise the error.
  const Case cases[] = {
      {"textures/;models/textures/;worlds/textures/",
       {"textures", "models/textures", "worlds/textures"}, false},
      {"a//;b/", {"a/", "b"}, false},
      {"a;;b", {"a", "", "b"}, false},
      {"a;", {"a", ""}, false},
      {"", {""}, false},
      {thirtyTwo, first32, false},
      {thirtyThree, first32, true},
      {thirtyTwo + ";", first32, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text: \"" + c.text + "\"");
    ClearLogs();
    // SetPath takes a format string, so the list goes in as an argument and not as the format.
    Textures.SetPath("%s", c.text.c_str());
    ASSERT_EQ(Textures.NumPaths, c.paths.size());
    for (size_t i = 0; i < c.paths.size(); ++i) EXPECT_EQ(Textures.Paths[i], c.paths[i]);
    EXPECT_EQ(ReadMessages("dvError.txt"),
              c.error ? "To many texture paths, maximum is 32\n" : "");
  }

  // Formatting gives "art/;7", which is then split into "art" and "7". Splitting first would leave
  // a bare "%d" as the second path.
  Textures.SetPath("%s/;%d", "art", 7);  // the text is formatted first
  ASSERT_EQ(Textures.NumPaths, 2);
  EXPECT_STREQ(Textures.Paths[0], "art");
  EXPECT_STREQ(Textures.Paths[1], "7");
}

// The held handles account for one reference each: held-only.bmp falls from 1 to 0 and is
// destroyed quietly, while shared.bmp falls from 3 to 2 and is left for the report.
TEST_F(TextureManager, ShutdownGivesBackHeldHandlesFirstThenReportsTheRest) {
  Textures.HeldTextures[4] = AddTexture(Textures, "held-only.bmp", 1);
  dvCTexture* shared = AddTexture(Textures, "shared.bmp", 3);
  Textures.HeldTextures[0] = shared;

  Textures.Shutdown();

  // The count of 2, not 3, proves that the held handle was given back before the report was
  // written.
  EXPECT_EQ(ReadMessages("dvError.txt"),
            "Found not destroyed texture: shared.bmp, reference count: 2\n");
  EXPECT_EQ(ReadLog("dvLog.txt"),
            "Shutting down dvCTextureManager\n"
            " Destroying texture: held-only.bmp\n"
            " Destroying texture: shared.bmp\n");
  EXPECT_EQ(Textures.Textures.FirstArray, nullptr);
}

TEST_F(TextureManager, CreateLoadsFromTheSearchDirectoriesInOrderAndSharesByName) {
  ASSERT_TRUE(CreateDevice());
  _mkdir("first");
  _mkdir("second");
  WriteBmp("first/both.bmp", 2, 2);
  WriteBmp("second/both.bmp", 4, 4);
  WriteBmp("second/only.bmp", 8, 8);
  Textures.SetPath("first/;second/");

  dvCTexture* both = Textures.Create("both.bmp");
  dvCTexture* only = Textures.Create("only.bmp");
  ASSERT_NE(both, nullptr);
  ASSERT_NE(only, nullptr);
  EXPECT_EQ(WidthOf(both), 2u);  // the first directory wins
  EXPECT_EQ(WidthOf(only), 8u);  // found in the second

  // A second Create with the same name returns the existing record and adds a reference, so
  // both.bmp needs two Destroy calls below.
  EXPECT_EQ(Textures.Create("both.bmp"), both);
  EXPECT_EQ(both->ReferenceCount, 2u);

  EXPECT_EQ(Textures.Create("missing.bmp"), nullptr);
  EXPECT_EQ(Textures.Create(""), nullptr);
  EXPECT_EQ(ReadMessages("dvError.txt"),
            "Failed to create texture: missing.bmp\n"
            "Failed to create texture, no name specified\n");

  dvCTexture* handle = both;
  Textures.Destroy(&handle);
  handle = both;
  Textures.Destroy(&handle);
  Textures.Destroy(&only);
  EXPECT_EQ(ReadMessages("dvError.txt").find("Found"), std::string::npos);
}

TEST_F(TextureManager, CreateFallsBackToTheArchivesUnderEachSearchDirectoryAfterTheDisk) {
  ASSERT_TRUE(CreateDevice());
  _mkdir("textures");
  _mkdir("data");
  WriteBmp("textures/both.bmp", 2, 2);
  // junk.bmp is present but cannot be decoded, so it takes the path where the lookup succeeds and
  // the load fails. The widths 2, 4, 8, 32, 16 and 64 tell the sources apart.
  ASSERT_TRUE(dvtest::ZipWriter()
                  .Stored("textures/both.bmp", BmpBytes(4, 4))
                  .Stored("textures/packed.bmp", BmpBytes(8, 8))
                  .Stored("textures/junk.bmp", "not a picture")
                  .Stored("textures/rock.bmp", BmpBytes(64, 2))
                  .Finish()
                  .Save("pack.zip"));
  ASSERT_TRUE(dvtest::ZipWriter()
                  .Stored("textures/packed.bmp", BmpBytes(32, 32))
                  .Stored("art/data-only.bmp", BmpBytes(16, 16))
                  .Finish()
                  .Save("data/more.zip"));
  dvCFileSystem files;
  files.Clear();
  ASSERT_TRUE(files.Init());
  // Core borrows the address of a local object, so the pointer must be cleared before this test
  // ends.
  Core.FileSystem = &files;
  Textures.SetPath("textures/;art/");
  // Drops whatever the set-up wrote, so the comparison below covers the Create calls alone.
  ClearLogs();

  dvCTexture* both = Textures.Create("both.bmp");
  dvCTexture* packed = Textures.Create("packed.bmp");
  dvCTexture* dataOnly = Textures.Create("data-only.bmp");
  dvCTexture* rock = Textures.Create("Rock.BMP");  // as Windows finds a file: in any case
  EXPECT_EQ(WidthOf(both), 2u);       // the loose file wins over the packed one
  EXPECT_EQ(WidthOf(packed), 8u);     // the working directory's archive before data/
  EXPECT_EQ(WidthOf(dataOnly), 16u);  // "data/art/data-only.bmp", under the second directory
  EXPECT_EQ(WidthOf(rock), 64u);      // "textures/rock.bmp"
  EXPECT_EQ(Textures.Create("junk.bmp"), nullptr);
  EXPECT_EQ(Textures.Create("nowhere.bmp"), nullptr);
  // A broken picture gives two messages, one naming the archive and one from Create; a name found
  // nowhere gives just the second.
  EXPECT_EQ(ReadMessages("dvError.txt"),
            "Failed to load texture file: textures/junk.bmp from pack.zip\n"
            "Failed to create texture: junk.bmp\n"
            "Failed to create texture: nowhere.bmp\n");

  Textures.Destroy(&both);
  Textures.Destroy(&packed);
  Textures.Destroy(&dataOnly);
  Textures.Destroy(&rock);
  Core.FileSystem = nullptr;
  files.Shutdown();
}
