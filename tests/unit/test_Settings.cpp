// The settings reader over the quirks of its line-based format.
#include <gtest/gtest.h>

#include <windows.h>
#include <stdio.h>
#include <string>

#include "Settings.h"

namespace {

struct Case {
  const char* what;
  std::string file;  // written in binary mode; "\n" is a bare line feed
  std::string key;
  bool found;
  int32_t value;  // expected value; the untouched default is -7
};

void WriteSettings(const std::string& text) {
  FILE* file = fopen("Settings.ini", "wb");
  fwrite(text.data(), 1, text.size(), file);
  fclose(file);
}

const std::string kLongKey(64, 'K');
const std::string kLongLine = "Height " + std::string(293, '9') + "\n";

const Case kCases[] = {
    {"plain entry", "[Global]\nWidth 800\nHeight 600\n", "Height", true, 600},
    {"tab separator, CRLF lines", "[Global]\r\nWidth\t800\r\n", "Width", true, 800},
    {"key case-insensitive", "[Global]\nwidth 800\n", "Width", true, 800},
    {"header case-insensitive", "[GLOBAL]\nWidth 800\n", "Width", true, 800},
    {"leading blanks before the key", "[Global]\n   Width 320\n", "Width", true, 320},
    {"signed value", "[Global]\nRefreshRate -5\n", "RefreshRate", true, -5},
    {"blanks after the header", "[Global]  \nWidth 800\n", "Width", false, -7},
    {"blank before the header", " [Global]\nWidth 800\n", "Width", false, -7},
    {"equals sign with blanks gives 0", "[Global]\nWidth = 800\n", "Width", true, 0},
    {"equals sign without blanks is one word", "[Global]\nWidth=800\n", "Width", false, -7},
    {"digits then letters", "[Global]\nWidth 1024x768\n", "Width", true, 1024},
    {"entry on a last line without line feed", "[Global]\nWidth 640", "Width", true, 640},
    {"header on a last line without line feed", "Width 640\n[Global]", "Width", false, -7},
    {"'#' line is compared like any other", "[Global]\n#Width 1\nWidth 2\n", "#Width", true, 1},
    {"';' line is compared like any other", "[Global]\n;Width 1\n", ";Width", true, 1},
    {"'//' line is a comment", "[Global]\n//Width 1\nWidth 2\n", "//Width", false, -7},
    {"key before the header is unseen", "Width 5\n[Global]\nHeight 6\n", "Width", false, -7},
    {"key in another section is unseen", "[Other]\nWidth 5\n[Global]\nHeight 6\n", "Width", false,
     -7},
    {"section ends at the next '['", "[Global]\nHeight 6\n[Other]\nWidth 5\n", "Width", false, -7},
    {"a second Global section is never searched",
     "[Global]\nHeight 6\n[Other]\n[Global]\nWidth 5\n", "Width", false, -7},
    {"first occurrence wins", "[Global]\nWidth 1\nWidth 2\n", "Width", true, 1},
    {"empty lines skipped", "[Global]\n\n\r\nWidth 3\n", "Width", true, 3},
    {"header as the very last line", "[Global]\n", "Width", false, -7},
    {"empty file", "", "Width", false, -7},
    {"line feed right after the key gives 0", "[Global]\nWidth\n", "Width", true, 0},
    {"overflowing value saturates", "[Global]\nWidth 99999999999999\n", "Width", true, 2147483647},
    // A 300-character line arrives in two pieces; the second piece is a line
    // of its own whose first word is the rest of the digits.
    {"300-character line, first piece", "[Global]\n" + kLongLine, "Height", true, 2147483647},
    {"300-character line, second piece", "[Global]\nHeight " + std::string(248, '9') + " Width 7\n",
     "Width", true, 7},
    {"word longer than 63 characters never matches",
     "[Global]\n" + kLongKey + " 1\n", kLongKey, false, -7},
};

}  // namespace

TEST(Settings, ReadsOneKeyOfTheGlobalSection) {
  for (const Case& c : kCases) {
    WriteSettings(c.file);
    int32_t value = -7;
    EXPECT_EQ(ReadSetting(c.key.c_str(), &value), c.found) << c.what;
    EXPECT_EQ(value, c.value) << c.what;
  }
}

TEST(Settings, MissingFileLeavesTheDefaultAndNullOutputIsAccepted) {
  remove("Settings.ini");
  int32_t value = 1280;
  EXPECT_FALSE(ReadSetting("Width", &value));
  EXPECT_EQ(value, 1280);
  WriteSettings("[Global]\nWidth 800\n");
  EXPECT_TRUE(ReadSetting("Width", nullptr));
}

// A directory of that name keeps every default: this system refuses to open
// it, and where it opens, its first read fails, which ends the file as its
// end would (the drill of the real program also starts on a file whose every
// read fails).
TEST(Settings, UnreadableFileEndsLikeAnEmptyOne) {
  remove("Settings.ini");
  ASSERT_TRUE(CreateDirectoryA("Settings.ini", nullptr));
  int32_t value = 1280;
  EXPECT_FALSE(ReadSetting("Width", &value));
  EXPECT_EQ(value, 1280);
  RemoveDirectoryA("Settings.ini");
}
