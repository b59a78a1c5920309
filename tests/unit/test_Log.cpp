// Diagnostics: file deletion at the first message, the location prefix of
// warnings and errors, and the 1023-character cut.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string>

#include "dvLog.h"

namespace {

std::string ReadFile(const char* name) {
  std::string text;
  FILE* file = fopen(name, "rb");
  if (!file) return "<missing>";
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0) text.append(buffer, n);
  fclose(file);
  return text;
}

void WriteFile(const char* name, const char* text) {
  FILE* file = fopen(name, "wb");
  fputs(text, file);
  fclose(file);
}

bool Exists(const char* name) {
  FILE* file = fopen(name, "rb");
  if (file) fclose(file);
  return file != nullptr;
}

}  // namespace

// Every test runs in its own process and working directory, so the first log
// call of each test is the first of its run.
TEST(Log, FirstMessageDeletesAllFiveFilesOfThePreviousRun) {
  const char* files[] = {"dvLog.txt", "dvWarning.txt", "dvError.txt", "dvAssert.txt",
                         "dvMemory.txt"};
  for (const char* name : files) WriteFile(name, "old run\n");
  SetLogLocation("x.cpp", "dvCTest::Run", 1);  // a location alone deletes nothing
  EXPECT_TRUE(Exists("dvAssert.txt"));

  LogWarning("fresh\n");

  EXPECT_FALSE(Exists("dvLog.txt"));
  EXPECT_FALSE(Exists("dvError.txt"));
  EXPECT_FALSE(Exists("dvAssert.txt"));
  EXPECT_FALSE(Exists("dvMemory.txt"));
  EXPECT_EQ(ReadFile("dvWarning.txt"), "dvCTest::Run Line:     1 - fresh\r\n");
}

TEST(Log, WarningsAndErrorsCarryFunctionAndRightAlignedLineButNoFileName) {
  SetLogLocation("engine/core/dvCCore.cpp", "dvCCore::Init", 380);
  LogError("Failed to init %s\n", "dvCD3D");
  SetLogLocation("engine/core/dvCCore.cpp", "dvCCore::Shutdown", 12345);
  LogWarning("odd %d", 7);
  SetLogLocation("engine/core/dvCCore.cpp", "dvCCore::Shutdown", 99);
  LogWarning("%s", "!\n");

  EXPECT_EQ(ReadFile("dvError.txt"), "dvCCore::Init Line:   380 - Failed to init dvCD3D\r\n");
  EXPECT_EQ(ReadFile("dvWarning.txt"),
            "dvCCore::Shutdown Line: 12345 - odd 7dvCCore::Shutdown Line:    99 - !\r\n");
  EXPECT_EQ(ReadFile("dvLog.txt"), "<missing>");
}

TEST(Log, InformationHasNoPrefixAndMessagesRunOnWithoutLineFeeds) {
  SetLogLocation("a.cpp", "dvCCore::Init", 5);
  Log("Initializing ");
  Log("dvCCore\n");
  EXPECT_EQ(ReadFile("dvLog.txt"), "Initializing dvCCore\r\n");
}

TEST(Log, MessagesAreCutTo1023Characters) {
  const std::string exact(1023, 'a');
  const std::string longer(1024, 'b');
  Log("%s", exact.c_str());
  EXPECT_EQ(ReadFile("dvLog.txt"), exact);
  remove("dvLog.txt");
  Log("%s", longer.c_str());
  EXPECT_EQ(ReadFile("dvLog.txt"), std::string(1023, 'b'));

  // The prefixed entry is cut as a whole to 1023 characters as well.
  SetLogLocation("a.cpp", "F", 1);
  LogError("%s", longer.c_str());
  const std::string error = ReadFile("dvError.txt");
  EXPECT_EQ(error.size(), 1023u);
  EXPECT_EQ(error.substr(0, 16), "F Line:     1 - ");
}
