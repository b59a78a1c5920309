// Console: the command table and Execute, the history, Tab completion, the
// keyboard through the real window procedure (key messages as Windows sends
// them, characters translated by the platform) and the drop-down slide.
#include <gtest/gtest.h>

#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "dvCCore.h"
#include "dvCPluginConsole.h"
#include "dvCRecordingDevice.h"
#include "dvSceneTestDevice.h"
#include "dvTestFiles.h"

namespace {

// Command callbacks are plain functions, so the count is kept in a global. SetUp sets it to zero
// for each test.
int g_callbackRuns = 0;
bool CountRun(dvCConsoleCommand*) {
  g_callbackRuns++;
  return true;
}

// Everything the console forwards lands here.
struct ForwardedMessage {
  UINT Message;
  WPARAM WParam;
};
// The window procedure that fills this is a plain function too. The table test empties it before
// each message.
std::vector<ForwardedMessage> g_forwarded;
LRESULT CALLBACK RecordForward(HWND, UINT message, WPARAM wParam, LPARAM) {
  g_forwarded.push_back({message, wParam});
  // A value the console itself does not return for a swallowed key, which is 0, so the result
  // tells who answered.
  return 7;
}

// lParam of a key message: repeat count 1, the scan code and flags in the high word.
LPARAM KeyData(uint32_t highWord) { return (LPARAM)(((uint32_t)highWord << 16) | 1u); }

// Sets up a console without a device: it makes only the command table and skips Init, so there is
// no font. The two globals are set by hand, because the static window procedure finds its console
// through g_pConsolePlugin.
class ConsoleTest : public testing::Test {
 protected:
  dvCCore core;
  dvCPluginConsole* console = nullptr;

  void SetUp() override {
    core.Clear();
    // With this at 0 the console passes every key on, as the window message table shows.
    core.Active = 1;
    core.Width = 1280;
    // The open panel covers half of this, so 512 is the full height in the slide tests.
    core.Height = 1024;
    g_pCore = &core;
    console = new dvCPluginConsole;  // over half a megabyte: not on the stack
    console->Clear();
    console->InitCommands(16);
    console->NextWindowProc = RecordForward;
    g_pConsolePlugin = console;
    g_callbackRuns = 0;
    g_forwarded.clear();
  }

  void TearDown() override {
    // Frees the command arrays before the console that owns them goes; the globals are then
    // cleared so that the next test starts without stale pointers.
    console->ShutdownCommands();
    delete console;
    g_pConsolePlugin = nullptr;
    g_pCore = nullptr;
  }

  LRESULT Send(UINT message, WPARAM wParam, uint32_t highWord) {
    return dvCPluginConsole::WindowProc(nullptr, message, wParam, KeyData(highWord));
  }

  // A key press as Windows sends it: the virtual key and its real scan code.
  void Press(uint32_t virtualKey) {
    uint32_t scan = MapVirtualKeyA(virtualKey, MAPVK_VK_TO_VSC);
    // The scan code alone in the high word means a first press: neither the repeat bit nor the Alt
    // bit is set.
    Send(WM_KEYDOWN, virtualKey, scan);
    // 0xC000 sets the two top bits of lParam, "was down before" and "is being released", as
    // Windows does for a key-up.
    Send(WM_KEYUP, virtualKey, scan | 0xC000);
  }

  // Letters, digits and spaces by their keys (letters come out in lower case).
  void Type(const char* text) {
    for (; *text; ++text) {
      char c = *text;
      // The virtual key of a letter is its capital, so 'e' is sent as 'E'; digits and the space
      // are their own key codes. Punctuation must not be passed, as its key codes differ from its
      // characters.
      Press((uint32_t)((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c));
    }
  }

  void SetInput(const char* text, uint32_t caret) {
    // Clears the whole buffer, so nothing of a longer earlier line stays behind the new
    // terminator. The caret must not lie beyond the end of the text.
    memset(console->InputLine, 0, sizeof(console->InputLine));
    snprintf(console->InputLine, sizeof(console->InputLine), "%s", text);
    console->Caret = caret;
  }

  std::string LastLine() const {
    // An empty history is handled apart, since NumLines - 1 would wrap around.
    return console->NumLines ? console->Lines[console->NumLines - 1] : "<none>";
  }
};

// ---- commands -----------------------------------------------------------------

// One console, the lines run in order: each row sees what the rows above left.
TEST_F(ConsoleTest, ExecuteQueriesSetsOrRunsByTheLine) {
  dvCConsoleCommand* exitCommand = console->CreateCommand("exit", "", true, CountRun);
  dvCConsoleCommand* speed = console->CreateCommand("speed", "0.5", false, CountRun);
  // The rows show the rule: a bare name whose value is empty runs the callback, a bare name with a
  // value prints it, and a name with text stores the text and runs. Only the first blank separates
  // the two, so "exit  lead" stores " lead" and " exit" asks for an empty name. A number too big
  // for an int stops at 2147483647 while the float keeps its size.
  struct Row {
    const char* line;
    int runs;                // callback runs caused by the line
    const char* printed;     // new history line, or null for none
    dvCConsoleCommand* command;
    const char* value;
    int intValue;
    float floatValue;
  } rows[] = {
      {"exit", 1, nullptr, exitCommand, "", 0, 0.0f},
      {"exit 1", 1, nullptr, exitCommand, "1", 1, 1.0f},
      {"exit", 0, "Command \"exit\" is \"1\"", exitCommand, "1", 1, 1.0f},
      {"exit two words", 1, nullptr, exitCommand, "two words", 0, 0.0f},
      {"exit  lead", 1, nullptr, exitCommand, " lead", 0, 0.0f},
      {"speed", 0, "Command \"speed\" is \"0.5\"", speed, "0.5", 0, 0.5f},
      {"speed 2", 1, nullptr, speed, "2", 2, 2.0f},
      {"speed 99999999999", 1, nullptr, speed, "99999999999", 2147483647, 99999999999.0f},
      {" exit", 0, "Command \"\" not found", nullptr, nullptr, 0, 0.0f},
      {"EXIT", 0, "Command \"EXIT\" not found", nullptr, nullptr, 0, 0.0f},
      {"%s%n%x", 0, "Command \"%s%n%x\" not found", nullptr, nullptr, 0, 0.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    int runsBefore = g_callbackRuns;
    uint32_t linesBefore = console->NumLines;
    // The line goes in as an argument and not as the format, so the percent signs of the last row
    // stay plain text.
    console->Execute("%s", row.line);
    EXPECT_EQ(g_callbackRuns - runsBefore, row.runs);
    if (row.printed) {
      // Stops the test if no line was added, as the next check reads that line.
      ASSERT_EQ(console->NumLines, linesBefore + 1);
      EXPECT_STREQ(console->Lines[linesBefore], row.printed);
    } else {
      EXPECT_EQ(console->NumLines, linesBefore);
    }
    // Rows with an unknown name have no command whose values could be checked.
    if (row.command) {
      EXPECT_STREQ(row.command->Value, row.value);
      EXPECT_EQ(row.command->IntValue, row.intValue);
      EXPECT_FLOAT_EQ(row.command->FloatValue, row.floatValue);
    }
  }
  // Every unknown name gives one warning line, with the same fixed location.
  EXPECT_EQ(dvReadFile("dvWarning.txt"),
            "dvCPluginConsole::GetCommand Line:   925 - Command:  doesn't exist\r\n"
            "dvCPluginConsole::GetCommand Line:   925 - Command: EXIT doesn't exist\r\n"
            "dvCPluginConsole::GetCommand Line:   925 - Command: %s%n%x doesn't exist\r\n");
}

TEST_F(ConsoleTest, CreatingAnExistingNameReturnsItUnchanged) {
  dvCConsoleCommand* speed = console->CreateCommand("speed", "0.5", false, CountRun);
  ASSERT_NE(speed, nullptr);
  // Creating a visible command announces it, which takes the first history line.
  EXPECT_EQ(console->NumLines, 1u);
  EXPECT_STREQ(console->Lines[0], " Creating command: speed");

  // The value, the hidden flag and the callback all differ from the first call, so any overwriting
  // would show below. No second announcement is printed either.
  EXPECT_EQ(console->CreateCommand("speed", "9", true, nullptr), speed);
  EXPECT_STREQ(speed->Value, "0.5");
  EXPECT_EQ(speed->Callback, CountRun);
  EXPECT_EQ(speed->Hidden, 0);
  EXPECT_EQ(console->NumLines, 1u);
  EXPECT_EQ(console->GetCommand("speed"), speed);
}

TEST_F(ConsoleTest, EmptyNameIsRefusedWithAnError) {
  EXPECT_EQ(console->CreateCommand("", "1", false, nullptr), nullptr);
  EXPECT_EQ(console->CreateCommand(nullptr, "1", false, nullptr), nullptr);
  EXPECT_EQ(console->CountCompletions(""), 0u);
  const std::string line =
      "dvCPluginConsole::CreateCommand Line:   783 - Failed to create console command, no file "
      "name specified\r\n";
  // The empty and the null name each give the same error line, hence the text twice.
  EXPECT_EQ(dvReadFile("dvError.txt"), line + line);
}

TEST_F(ConsoleTest, LongNamesAreCutTo31AndTheFullTextFindsNothing) {
  const char* full = "abcdefghijklmnopqrstuvwxyz012345";  // 32 characters
  dvCConsoleCommand* first = console->CreateCommand(full, "", false, nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->Name, "abcdefghijklmnopqrstuvwxyz01234");
  // The stored name has 31 characters, so comparing it with all 32 fails. This is also why the
  // next CreateCommand with the full text does not find the first record and makes a second one.
  EXPECT_EQ(console->GetCommand(full), nullptr);
  // Two records will share this name below; while there is one, the cut text finds it.
  EXPECT_EQ(console->GetCommand("abcdefghijklmnopqrstuvwxyz01234"), first);

  dvCConsoleCommand* second = console->CreateCommand(full, "", false, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_STREQ(second->Name, first->Name);
  EXPECT_EQ(console->CountCompletions("abc"), 2u);
}

TEST_F(ConsoleTest, LongValuesAndSetCommandValueAreCutTo255) {
  std::string longValue(400, '7');
  // 400 digits are cut to 255 before they are read as a number, which is still far too big for an
  // int and stops at its maximum.
  dvCConsoleCommand* big = console->CreateCommand("big", longValue.c_str(), false, nullptr);
  EXPECT_EQ(strlen(big->Value), 255u);
  EXPECT_EQ(big->IntValue, 2147483647);

  // The value is formatted like printf, and both numbers are read from the finished text: "-3.25"
  // gives -3 as an int and -3.25 as a float.
  console->SetCommandValue(big, "%d.%d", -3, 25);
  EXPECT_STREQ(big->Value, "-3.25");
  EXPECT_EQ(big->IntValue, -3);
  EXPECT_FLOAT_EQ(big->FloatValue, -3.25f);
  console->SetCommandValue(nullptr, "%s", "ignored");  // a null command is ignored

  std::string line = "big " + std::string(600, 'x');  // past the 511 of a line
  console->Execute("%s", line.c_str());
  // Two cuts follow each other: the line is limited to 511 characters, and the value taken from it
  // to 255.
  EXPECT_EQ(std::string(big->Value), std::string(255, 'x'));
}

TEST_F(ConsoleTest, HiddenCommandsRunByNameButAreNeverCountedOrOffered) {
  console->CreateCommand("exit", "", true, CountRun);
  console->CreateCommand("exec", "", false, nullptr);
  EXPECT_EQ(console->NumLines, 1u);  // only "exec" was announced
  EXPECT_STREQ(console->Lines[0], " Creating command: exec");

  console->Execute("exit");
  EXPECT_EQ(g_callbackRuns, 1);
  // "exit" begins with "ex" as well, but it is hidden and left out of the count.
  EXPECT_EQ(console->CountCompletions("ex"), 1u);
  // The position goes both ways: the search starts at this number, and the number of the command
  // found is written back.
  uint32_t position = 0;
  EXPECT_STREQ(console->FindCompletion("ex", &position), "exec");
  EXPECT_EQ(position, 1u);  // slot 0 (the hidden one) is numbered too
  // The search now starts behind the last command. It returns an empty text and leaves the
  // position alone.
  position = 2;
  EXPECT_STREQ(console->FindCompletion("ex", &position), "");
  EXPECT_EQ(position, 2u);
}

TEST_F(ConsoleTest, CompletionWalksEveryArrayAndIgnoresCase) {
  // Two records per array: the third command opens a second array, which is
  // visited first.
  dvCPluginConsole* small = console;
  // The table from SetUp has to be freed first, as it was made with 16 records to an array.
  small->ShutdownCommands();
  small->InitCommands(2);
  small->CreateCommand("Alpha", "", false, nullptr);
  small->CreateCommand("beta", "", false, nullptr);
  small->CreateCommand("alps", "", false, nullptr);
  EXPECT_EQ(small->CountCompletions("AL"), 2u);
  EXPECT_EQ(small->CountCompletions(""), 3u);
  // A text longer than the name cannot be its beginning, even though "alpha" matches as far as it
  // goes.
  EXPECT_EQ(small->CountCompletions("alphabet"), 0u);
  uint32_t position = 0;
  EXPECT_STREQ(small->FindCompletion("al", &position), "alps");
  EXPECT_EQ(position, 0u);
  EXPECT_STREQ(small->FindCompletion("al", &position), "alps");  // same position, same one
  // The caller steps past the last find; without this the same command would be returned again.
  // Slot 1 of the newer array is empty and takes no number, so position 1 is already the older
  // array.
  position++;
  EXPECT_STREQ(small->FindCompletion("al", &position), "Alpha");
  EXPECT_EQ(position, 1u);  // slot 0 of the older array
}

// ---- history ------------------------------------------------------------------

TEST_F(ConsoleTest, PrintFoldsNewlinesAndLogsEachLine) {
  // A newline at the very end disappears and each other one becomes a blank, so "a\n\n" leaves "a
  // " with one blank.
  struct Row {
    const char* message;
    const char* line;
  } rows[] = {
      {"\n", ""},
      {"one\ntwo\n", "one two"},
      {"a\n\n", "a "},
      {"no newline", "no newline"},
  };
  for (const Row& row : rows) {
    console->Print("%s", row.message);
    EXPECT_STREQ(console->Lines[console->NumLines - 1], row.line) << row.message;
  }
  EXPECT_EQ(console->NumLines, 4u);

  std::string long_(300, 'q');
  console->Print("%s", long_.c_str());
  EXPECT_EQ(strlen(console->Lines[4]), 255u);

  // Both positions are moved away from the end, so the checks below show that printing brings them
  // back to the newest line: six lines, so 6.
  console->ScrollLine = 0;
  console->RecallLine = 1;
  console->Print("last");
  EXPECT_EQ(console->ScrollLine, 6u);
  EXPECT_EQ(console->RecallLine, 6u);
  // Searching backwards from position 0 can match only there, so this asks whether the log begins
  // with these lines.
  EXPECT_EQ(dvReadFile("dvLog.txt").rfind("\r\none two\r\na \r\nno newline\r\n", 0), 0u);
  // Print records a fixed place for the log, whoever called it.
  EXPECT_STREQ(LogFunction, "dvCPluginConsole::Print");
  EXPECT_EQ(LogLine, 724);
}

TEST_F(ConsoleTest, FullHistoryKeepsTheNewestHalfWithItsCommandFlags) {
  for (uint32_t i = 0; i < 2047; ++i) {
    // The flag is set before the line is printed, at the index the line is about to take.
    if (i == 1024 || i == 1500) console->IsCommandLine[console->NumLines] = 1;
    console->Print("line %u", i);
  }
  EXPECT_EQ(console->NumLines, 2047u);
  console->Print("line 2047");

  EXPECT_EQ(console->NumLines, 1024u);
  EXPECT_EQ(console->ScrollLine, 1024u);
  EXPECT_EQ(console->RecallLine, 1024u);
  EXPECT_STREQ(console->Lines[0], "line 1024");
  EXPECT_STREQ(console->Lines[1023], "line 2047");
  EXPECT_STREQ(console->Lines[1024], "");
  // The flags move with their lines: 1024 becomes 0 and 1500 becomes 476.
  EXPECT_EQ(console->IsCommandLine[0], 1);
  EXPECT_EQ(console->IsCommandLine[476], 1);
  uint32_t flags = 0;
  for (uint8_t flag : console->IsCommandLine) flags += flag;
  // The sum over the whole array shows that no copy of a moved flag stayed at its old index.
  EXPECT_EQ(flags, 2u);

  console->Print("after");
  EXPECT_STREQ(console->Lines[1024], "after");
}

// ---- window messages and keys ---------------------------------------------------

TEST_F(ConsoleTest, WindowProcTogglesOnTheWholeHighWordAndSwallowsKeysWhileOpen) {
  // The high word carries the scan code 0x29 plus flags. 0x4000 marks a repeat and 0x2000 a held
  // Alt key; either makes the word differ from 0x0029, so the console does not toggle. With the
  // console open, keys stop here while characters and other messages go on.
  struct Row {
    const char* what;
    uint8_t active;
    uint8_t openBefore;
    UINT message;
    WPARAM key;
    uint32_t highWord;
    uint8_t openAfter;
    bool forwarded;
  } rows[] = {
      {"toggle key opens", 1, 0, WM_KEYDOWN, 0xC0, 0x0029, 1, false},
      {"toggle key closes", 1, 1, WM_KEYDOWN, 0xC0, 0x0029, 0, false},
      {"toggle as system key", 1, 0, WM_SYSKEYDOWN, 0xC0, 0x0029, 1, false},
      {"repeat does not toggle while closed", 1, 0, WM_KEYDOWN, 0xC0, 0x4029, 0, true},
      {"alt-held does not toggle", 1, 0, WM_SYSKEYDOWN, 0xC0, 0x2029, 0, true},
      {"toggle key-up while closed", 1, 0, WM_KEYUP, 0xC0, 0xC029, 0, true},
      {"Escape closes while open", 1, 1, WM_KEYDOWN, VK_ESCAPE, 0x0001, 0, false},
      {"Escape passes while closed", 1, 0, WM_KEYDOWN, VK_ESCAPE, 0x0001, 0, true},
      {"F1 swallowed while open", 1, 1, WM_KEYDOWN, VK_F1, 0x003B, 1, false},
      {"F11 swallowed while open", 1, 1, WM_KEYDOWN, VK_F11, 0x0057, 1, false},
      {"key-up swallowed while open", 1, 1, WM_KEYUP, VK_F1, 0xC03B, 1, false},
      {"system key-up swallowed while open", 1, 1, WM_SYSKEYUP, VK_F1, 0xC03B, 1, false},
      {"characters pass while open", 1, 1, WM_CHAR, 'a', 0x001E, 1, true},
      {"other messages pass", 1, 1, WM_MOUSEMOVE, 0, 0, 1, true},
      {"inactive: toggle key passes", 0, 0, WM_KEYDOWN, 0xC0, 0x0029, 0, true},
      {"inactive: keys pass while open", 0, 1, WM_KEYDOWN, VK_ESCAPE, 0x0001, 1, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    core.Active = row.active;
    console->IsOpen = row.openBefore;
    // Emptied for each row, so the size below counts this message alone.
    g_forwarded.clear();
    LRESULT result = Send(row.message, row.key, row.highWord);
    EXPECT_EQ(console->IsOpen, row.openAfter);
    // An assertion, because the forwarded entry is read next and may not exist.
    ASSERT_EQ(g_forwarded.size(), row.forwarded ? 1u : 0u);
    EXPECT_EQ(result, row.forwarded ? 7 : 0);
    if (row.forwarded) {
      EXPECT_EQ(g_forwarded[0].Message, row.message);
      EXPECT_EQ(g_forwarded[0].WParam, row.key);
    }
  }
}

TEST_F(ConsoleTest, EditingKeysChangeTheLineAndCaret) {
  // 255 characters fill the input line up to its terminator, so one more key has to be dropped
  // without moving the caret.
  std::string full(255, 'z');
  struct Row {
    const char* what;
    const char* line;
    uint32_t caret;
    std::vector<uint32_t> keys;
    const char* lineAfter;
    uint32_t caretAfter;
  } rows[] = {
      {"typing inserts at the caret", "ad", 1, {'B', 'C'}, "abcd", 3},
      {"digits and space", "", 0, {'X', VK_SPACE, '1'}, "x 1", 3},
      {"backspace removes before the caret", "abcd", 2, {VK_BACK}, "acd", 1},
      {"backspace at the start", "abcd", 0, {VK_BACK}, "abcd", 0},
      {"delete removes at the caret", "abcd", 1, {VK_DELETE}, "acd", 1},
      {"delete at the end", "abcd", 4, {VK_DELETE}, "abcd", 4},
      {"left stops at the start", "ab", 1, {VK_LEFT, VK_LEFT}, "ab", 0},
      {"right stops at the end", "ab", 1, {VK_RIGHT, VK_RIGHT}, "ab", 2},
      {"enter on an empty line", "", 0, {VK_RETURN}, "", 0},
      {"enter with the caret at 0", "exit", 0, {VK_RETURN}, "exit", 0},
      {"the 256th character is ignored", full.c_str(), 255, {'A'}, full.c_str(), 255},
      {"a key without a character", "ab", 2, {VK_F5, VK_SHIFT}, "ab", 2},
  };
  console->CreateCommand("exit", "", true, CountRun);
  console->IsOpen = 1;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Each row starts from its own line and caret, whatever the row before it left.
    SetInput(row.line, row.caret);
    uint32_t linesBefore = console->NumLines;
    for (uint32_t key : row.keys) Press(key);
    EXPECT_STREQ(console->InputLine, row.lineAfter);
    EXPECT_EQ(console->Caret, row.caretAfter);
    // None of these keys may print anything. Enter does nothing on an empty line, nor with the
    // caret at 0, even if a valid command stands there.
    EXPECT_EQ(console->NumLines, linesBefore);
    EXPECT_EQ(console->IsOpen, 1);
  }
  EXPECT_EQ(g_callbackRuns, 0);
  // Keys that have no effect, such as F5, are swallowed too while the console is open.
  EXPECT_TRUE(g_forwarded.empty());
}

TEST_F(ConsoleTest, EnterEchoesRunsAndClearsThenUpAndDownRecall) {
  console->CreateCommand("exit", "", true, CountRun);
  console->IsOpen = 1;
  Type("exit");
  Press(VK_RETURN);
  // A bare "exit" runs at once because its value is empty.
  EXPECT_EQ(g_callbackRuns, 1);
  ASSERT_EQ(console->NumLines, 1u);
  EXPECT_STREQ(console->Lines[0], "exit");
  // The typed line is marked as a command line, and this mark is what Up and Down look for later.
  EXPECT_EQ(console->IsCommandLine[0], 1);
  EXPECT_STREQ(console->InputLine, "");
  EXPECT_EQ(console->Caret, 0u);

  Type("nope 1");
  Press(VK_RETURN);  // echo, then the not-found line (not a command line)
  ASSERT_EQ(console->NumLines, 3u);
  EXPECT_STREQ(console->Lines[2], "Command \"nope\" not found");
  EXPECT_EQ(console->IsCommandLine[2], 0);

  struct Step {
    uint32_t key;
    const char* line;
    uint32_t caret;
  } steps[] = {
      {VK_UP, "nope 1", 6},
      {VK_UP, "exit", 4},
      {VK_UP, "exit", 4},  // the oldest command line: nothing changes
      {VK_DOWN, "nope 1", 6},
      {VK_DOWN, "", 0},    // past the newest: the line is cleared
      {VK_UP, "nope 1", 6},
  };
  for (const Step& step : steps) {
    Press(step.key);
    EXPECT_STREQ(console->InputLine, step.line);
    EXPECT_EQ(console->Caret, step.caret);
  }
  Press(VK_DOWN);
  // Behind the newest line again, so the next Up would start from the end.
  EXPECT_EQ(console->RecallLine, console->NumLines);
}

TEST_F(ConsoleTest, TypedTextIsNeverUsedAsAFormat) {
  console->IsOpen = 1;
  // The caret stands behind all eight characters, since Enter ignores a line whose caret is at 0.
  SetInput("%s%s%n%p", 8);
  Press(VK_RETURN);
  ASSERT_EQ(console->NumLines, 2u);
  EXPECT_STREQ(console->Lines[0], "%s%s%n%p");
  EXPECT_STREQ(console->Lines[1], "Command \"%s%s%n%p\" not found");
}

TEST_F(ConsoleTest, ScrollKeysMoveTheDisplayWithinTheHistory) {
  for (int i = 0; i < 3; ++i) console->Print("line %d", i);
  console->IsOpen = 1;
  // With three lines, 3 means the end of the history and 0 its start. Neither Page Up at 0 nor
  // Page Down at 3 moves any further.
  struct Step {
    uint32_t key;
    uint32_t scroll;
  } steps[] = {
      {VK_NEXT, 3}, {VK_PRIOR, 2}, {VK_HOME, 0}, {VK_PRIOR, 0},
      {VK_NEXT, 1}, {VK_END, 3},   {VK_NEXT, 3},
  };
  for (const Step& step : steps) {
    Press(step.key);
    EXPECT_EQ(console->ScrollLine, step.scroll) << step.key;
  }
}

TEST_F(ConsoleTest, TabCompletesOneCandidateWithASpace) {
  console->CreateCommand("exit", "", true, CountRun);
  console->CreateCommand("exec", "", false, nullptr);
  console->CreateCommand("gravity", "1", false, nullptr);
  console->IsOpen = 1;
  // Creating the visible commands has already printed lines, so the count is taken here and not
  // assumed to be zero.
  uint32_t lines = console->NumLines;
  SetInput("EX", 2);
  Press(VK_TAB);
  // Hidden "exit" does not count, which leaves "exec" as the only candidate. The typed capitals
  // are replaced by the command's own spelling, and the added blank puts the caret at 5.
  EXPECT_STREQ(console->InputLine, "exec ");
  EXPECT_EQ(console->Caret, 5u);
  EXPECT_EQ(console->NumLines, lines);  // nothing listed

  SetInput("zz", 2);
  Press(VK_TAB);
  // Without a candidate the line and the caret stay as they were.
  EXPECT_STREQ(console->InputLine, "zz");
  EXPECT_EQ(console->Caret, 2u);
}

TEST_F(ConsoleTest, TabWithSeveralCandidatesListsThemAndKeepsTheCommonBeginning) {
  console->CreateCommand("gravity", "1", false, nullptr);
  console->CreateCommand("gravel", "", false, nullptr);
  console->CreateCommand("speed", "", false, nullptr);
  console->IsOpen = 1;
  SetInput("GR", 2);
  Press(VK_TAB);
  // Three announcements, then one empty line and the two matching names from this Tab.
  ASSERT_EQ(console->NumLines, 6u);
  EXPECT_STREQ(console->Lines[3], "");
  EXPECT_STREQ(console->Lines[4], "gravity");
  EXPECT_STREQ(console->Lines[5], "gravel");
  // "gravity" and "gravel" part after four letters. The spelling comes from the names, so "GR"
  // turns into lower case.
  EXPECT_STREQ(console->InputLine, "grav");
  EXPECT_EQ(console->Caret, 4u);

  // Nothing in common: the typed line stays and the caret goes to its start.
  SetInput("", 0);
  Press(VK_TAB);
  EXPECT_STREQ(console->InputLine, "");
  EXPECT_EQ(console->Caret, 0u);
  // An empty line matches every visible command, and "speed" was created last in this single
  // array, so it is listed last.
  EXPECT_STREQ(LastLine().c_str(), "speed");
}

// ---- slide ----------------------------------------------------------------------

TEST_F(ConsoleTest, PanelOpensInFifteenFramesAtSixtyAndClosesAsFast) {
  console->SecondsPerTick = 1.0 / 60.0;  // one tick per frame
  // The start value is arbitrary: the slide depends on the difference between two readings.
  int64_t ticks = 100;
  console->UpdateAt(ticks);  // first reading, closed: nothing moves
  EXPECT_EQ(console->CurrentHeight, 0.0f);

  console->IsOpen = 1;
  // Fifteen frames of 1/60 second make a quarter of a second. The check at frame 14 makes sure
  // that the panel does not arrive early.
  for (int frame = 1; frame <= 15; ++frame) {
    console->UpdateAt(++ticks);
    if (frame == 14) {
      EXPECT_LT(console->CurrentHeight, 512.0f);
    }
  }
  EXPECT_EQ(console->CurrentHeight, 512.0f);
  // Vertex 3 is the bottom right corner: the screen width by the open height.
  EXPECT_FLOAT_EQ(console->Background[3].X, 1280.0f);
  EXPECT_FLOAT_EQ(console->Background[3].Y, 512.0f);

  // Closing: after 15 frames the panel covers no pixel row any more (the
  // float steps leave a rounding crumb that the 16th frame clears).
  console->IsOpen = 0;
  for (int frame = 1; frame <= 15; ++frame) {
    console->UpdateAt(++ticks);
    if (frame == 14) {
      EXPECT_GE(console->Background[3].Y, 1.0f);
    }
  }
  // The drawn edge is the height rounded down, so a tiny remainder in CurrentHeight no longer
  // covers a row.
  EXPECT_EQ(console->Background[3].Y, 0.0f);
  EXPECT_LT(console->CurrentHeight, 0.001f);
  console->UpdateAt(++ticks);
  EXPECT_EQ(console->CurrentHeight, 0.0f);
}

// The millisecond clock wraps after 2^32 ms (49.7 days): the frame across the
// wrap takes no time, and the slide goes on from the new reading.
TEST_F(ConsoleTest, ClockWrapIsAFrameOfZeroTime) {
  // One tick is a millisecond here, so the differences below read directly as milliseconds.
  console->SecondsPerTick = 0.001;
  console->IsOpen = 1;
  console->UpdateAt(0xFFFFFF00);  // first reading: open at once
  ASSERT_EQ(console->CurrentHeight, 512.0f);
  console->IsOpen = 0;
  // 0xFFFFFF10 - 0xFFFFFF00 is 16 ticks: the panel has moved but is not closed yet, so later
  // movement can still be seen.
  console->UpdateAt(0xFFFFFF10);  // 16 ms of closing
  const float height = console->CurrentHeight;
  ASSERT_GT(height, 0.0f);
  ASSERT_LT(height, 512.0f);

  console->UpdateAt(0x10);  // wrapped
  // The new reading is smaller than the last one. Taken as it stands, the difference would be a
  // huge negative time, so the frame counts as zero.
  EXPECT_EQ(console->FrameTime, 0.0);
  EXPECT_EQ(console->CurrentHeight, height);
  EXPECT_EQ(console->Background[3].Y, floorf(height));

  console->UpdateAt(0x20);  // the next 16 ms close it as far again
  // 0x20 - 0x10 is 16 ticks, measured from the reading after the wrap and not from the one before
  // it.
  EXPECT_DOUBLE_EQ(console->FrameTime, 0.016);
  EXPECT_LT(console->CurrentHeight, height);
  EXPECT_GT(console->CurrentHeight, 0.0f);
}

TEST_F(ConsoleTest, CaretBarSitsUnderTheCaretAndBlinks) {
  console->SecondsPerTick = 0.001;
  // Slightly above the open height of a 600 pixel screen, which is 300, so that the clamp has
  // something to do.
  console->CurrentHeight = 300.7f;
  console->IsOpen = 1;
  console->Caret = 3;
  core.Height = 600;  // fully open at 300: the height is clamped
  console->UpdateAt(100);  // sin(0.8) > 0: visible
  EXPECT_EQ(console->CurrentHeight, 300.0f);
  // The bar starts 4 pixels in and each character is 8 wide: 4 + 3 * 8 = 28, and it ends at 36.
  // Its rows lie 7 to 5 pixels above the panel's edge, 293 to 295.
  EXPECT_FLOAT_EQ(console->CaretBar[0].X, 28.0f);
  EXPECT_FLOAT_EQ(console->CaretBar[3].X, 36.0f);
  EXPECT_FLOAT_EQ(console->CaretBar[0].Y, 293.0f);
  EXPECT_FLOAT_EQ(console->CaretBar[3].Y, 295.0f);
  EXPECT_EQ(console->CaretBar[2].Colour, 0xFFFFFFFFu);
  console->UpdateAt(500);  // sin(4.0) < 0: transparent
  // Only the alpha byte changes; the bar stays white and is made invisible.
  EXPECT_EQ(console->CaretBar[2].Colour, 0x00FFFFFFu);
}

// ---- on a real device -------------------------------------------------------------

class ConsoleDeviceTest : public testing::Test {
 protected:
  dvSceneTestDevice device;
  dvCPluginConsole* console = nullptr;
  // Holds the calls made to the recording font, which stands in for the real one in the test that
  // checks texts and their places.
  dvCRecorder fontCalls;
  dvCRecordingFont* fontProxy = nullptr;

  void SetUp() override {
    ASSERT_TRUE(device.Create(320, 240));
    device.Core.Active = 1;
    console = new dvCPluginConsole;
    console->Clear();
  }

  void TearDown() override {
    // Comes first: the console's font may be the recording one deleted next, and the font belongs
    // to the device destroyed below.
    console->Shutdown();
    delete fontProxy;
    delete console;
    device.Cameras.Shutdown();
    device.Destroy();
  }
};

TEST_F(ConsoleDeviceTest, InitMakesFontTableAndLinkAndShutdownUndoesThem) {
  // The second argument declines the high-resolution counter, so time is counted in milliseconds
  // and a tick is 0.001 seconds.
  ASSERT_TRUE(console->Init(16, false));
  EXPECT_EQ(g_pConsolePlugin, console);
  // Messages go to the system's default procedure until another one is linked in.
  EXPECT_EQ(console->NextWindowProc, DefWindowProcA);
  EXPECT_EQ(console->GetWindowProc(), dvCPluginConsole::WindowProc);
  EXPECT_NE(console->Font, nullptr);
  EXPECT_EQ(console->Commands.ElementSize, (uint32_t)sizeof(dvCConsoleCommand));
  EXPECT_EQ(console->Commands.ElementsPerArray, 16u);
  EXPECT_EQ(console->HeightFraction, 0.5f);
  EXPECT_EQ(console->TextColour, 0xFFFFFFFFu);
  EXPECT_EQ(console->UseHighResolutionCounter, 0);
  EXPECT_DOUBLE_EQ(console->SecondsPerTick, 0.001);
  EXPECT_EQ(console->Background[0].Colour, 0xFF000000u);
  EXPECT_EQ(console->CaretBar[3].Colour, 0xFFFFFFFFu);
  EXPECT_EQ(console->Background[1].U, 1.0f);
  EXPECT_EQ(console->Background[2].V, 1.0f);

  // Lost and reset twice over is harmless.
  console->OnLostDevice();
  // The second call finds the device already lost and must do no more harm, and a single reset has
  // to be enough afterwards.
  console->OnLostDevice();
  console->OnResetDevice();

  for (int i = 0; i < 40; ++i) {  // three arrays of commands
    char name[16];
    // 40 commands at 16 to an array need three arrays, so Shutdown has a chain to free and not
    // just one block.
    snprintf(name, sizeof(name), "var%d", i);
    console->CreateCommand(name, "1", false, nullptr);
  }
  console->Shutdown();
  EXPECT_EQ(g_pConsolePlugin, nullptr);
  EXPECT_EQ(console->Font, nullptr);
  EXPECT_EQ(console->Commands.FirstArray, nullptr);
  EXPECT_EQ(console->NumLines, 0u);
  // Shutdown drops the lines, font and commands but leaves this setting at its default.
  EXPECT_EQ(console->HeightFraction, 0.5f);
  std::string log = dvReadLogFile("dvLog.txt");
  EXPECT_NE(log.find("Initializing dvCPluginConsole\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Shutting down dvCPluginConsole\n"), std::string::npos);
  // Commands that still exist at shutdown are no error, unlike cameras that were never destroyed.
  EXPECT_EQ(dvReadLogFile("dvError.txt"), "");
}

TEST_F(ConsoleDeviceTest, InitWithoutADeviceFailsButKeepsTheCommandTable) {
  IDirect3DDevice9* real = device.D3D.Device;
  // Without a device no font can be made. The pointer is put back right after Init, since TearDown
  // needs the real device.
  device.D3D.Device = nullptr;
  EXPECT_FALSE(console->Init(16, false));
  device.D3D.Device = real;
  EXPECT_EQ(console->Font, nullptr);
  // Shows that a failed Init still leaves a usable table, so commands can be registered without a
  // font.
  EXPECT_NE(console->CreateCommand("exit", "", true, nullptr), nullptr);
  EXPECT_EQ(dvReadLogFile("dvError.txt"),
            "dvCPluginConsole::Init Line:   120 - Failed to create console font\n");
}

// Each text the console drew, as "text @ left,top,right,bottom format".
std::vector<std::string> TextsDrawn(const dvCRecorder& recorder, uint32_t colour) {
  std::vector<std::string> texts;
  for (const dvCRecordedCall& call : recorder.Calls) {
    // Other font calls may be recorded as well; only those that draw count.
    if (call.Name != "Font.DrawTextA") continue;
    EXPECT_EQ(call.A, colour);
    EXPECT_EQ(call.B, (DWORD)-1) << "the whole zero-terminated text";
    EXPECT_FALSE(call.Pointer) << "no sprite";
    char where[96];
    snprintf(where, sizeof(where), " @ %ld,%ld,%ld,%ld %#lx", (long)call.Rect.left,
             (long)call.Rect.top, (long)call.Rect.right, (long)call.Rect.bottom,
             (unsigned long)call.C);
    // Text and place are joined into one string, so a whole frame can be compared as a list and a
    // failure shows both.
    texts.push_back(std::string(call.Data.begin(), call.Data.end()) + where);
  }
  return texts;
}

// The expected rectangle has no size, left equal to right and top equal to bottom. It only fixes a
// point, and DT_NOCLIP lets the text run out of it.
std::string TextAt(const std::string& text, int x, int y, DWORD format = DT_NOCLIP) {
  char where[96];
  snprintf(where, sizeof(where), " @ %d,%d,%d,%d %#lx", x, y, x, y, (unsigned long)format);
  return text + where;
}

// One DrawTextA per visible history line, then the separator, the typed line
// and the clock, in the current camera's viewport (here at 10, 20, 200 wide):
// the newest shown line 42 pixels above the panel's bottom edge, older ones 14
// higher each, Page Up showing one older line, Home showing none.
TEST_F(ConsoleDeviceTest, RenderDrawsTheVisibleLinesAndTheClockAtTheirRows) {
  // The viewport is set away from the corner, so a text placed relative to the screen instead
  // would be 10 and 20 pixels off.
  dvCCamera* camera = device.Cameras.Create("2D Camera", 10, 20, 200, 180, 0, 0, -1, 1, 2);
  ASSERT_NE(camera, nullptr);
  device.Cameras.CurrentCamera = camera;
  ASSERT_TRUE(console->Init(16, false));
  // Wraps the real font, so the calls are recorded on their way.
  fontProxy = new dvCRecordingFont(console->Font, &fontCalls);
  console->Font = fontProxy;
  for (int i = 0; i < 12; ++i) console->Print("line %d", i);
  snprintf(console->InputLine, sizeof(console->InputLine), "typed");
  console->IsOpen = 1;
  console->CurrentHeight = 120.6f;  // the rows count from 120

  const int vx = 10, vy = 20, h = 120;
  const std::string separator(255, '-');
  // The keys add up from row to row: the second Page Up starts from where the first one left the
  // display.
  struct View {
    const char* what;
    WPARAM key;          // pressed before drawing, 0 for none
    int newest, oldest;  // the history lines shown, -1 for none
  } views[] = {
      {"at the end", 0, 11, 6},
      {"Page Up", VK_PRIOR, 10, 5},
      {"Page Up again", VK_PRIOR, 9, 4},
      {"Home", VK_HOME, -1, -1},
  };
  for (const View& view : views) {
    SCOPED_TRACE(view.what);
    if (view.key)
      dvCPluginConsole::WindowProc(nullptr, WM_KEYDOWN, view.key,
                                   KeyData(MapVirtualKeyA((UINT)view.key, MAPVK_VK_TO_VSC)));
    // Keeps the previous view's texts out of this one's list.
    fontCalls.Calls.clear();
    ASSERT_TRUE(camera->Begin(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER));
    console->Render();
    camera->End();

    std::vector<std::string> expected;
    // The newest shown line is at y = 20 + 120 - 42 = 98 and the sixth at 98 - 5 * 14 = 28. A
    // seventh would lie at 14, above the viewport's top at 20, so six are drawn. An oldest of -1
    // ends the loop at once.
    for (int i = view.oldest; i >= 0 && i <= view.newest; ++i)
      expected.push_back(TextAt("line " + std::to_string(i), vx + 4,
                                vy + h - 42 - 14 * (view.newest - i)));
    expected.push_back(TextAt(separator, vx + 4, vy + h - 30));
    expected.push_back(TextAt("typed", vx + 4, vy + h - 20));
    std::vector<std::string> drawn = TextsDrawn(fontCalls, console->TextColour);
    // One more than the fixed texts: the clock is drawn last and checked apart, because its digits
    // change.
    ASSERT_EQ(drawn.size(), expected.size() + 1);
    // The clock, right-aligned 4 pixels inside the viewport's right edge.
    const std::string clock = drawn.back();
    drawn.pop_back();
    EXPECT_EQ(drawn, expected);
    const std::string clockPlace = TextAt("", vx + 200 - 4, vy + h - 20, DT_NOCLIP | DT_RIGHT);
    // The time takes eight characters, and what follows them is the place. Only the shape is
    // checked: digits with colons at positions 2 and 5.
    ASSERT_EQ(clock.size(), 8 + clockPlace.size()) << clock;
    EXPECT_EQ(clock.substr(8), clockPlace);
    for (int i : {0, 1, 3, 4, 6, 7}) EXPECT_TRUE(isdigit((unsigned char)clock[i])) << clock;
    EXPECT_EQ(clock[2], ':');
    EXPECT_EQ(clock[5], ':');
  }
}

// The panel covers exactly the rows above the open height (the half-pixel
// shift), the caret bar sits under the input line, and text is drawn.
TEST_F(ConsoleDeviceTest, OpenPanelIsDrawnOverTheTopHalf) {
  IDirect3DDevice9* d3d = device.D3D.Device;
  // With lighting on, Direct3D would work out its own colours instead of taking those of the
  // vertices.
  d3d->SetRenderState(D3DRS_LIGHTING, FALSE);
  d3d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  d3d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  dvCCamera* camera = device.Cameras.Create("2D Camera", 0, 0, 320, 240, 0, 0, -1, 1, 2);
  ASSERT_NE(camera, nullptr);
  // A blue background tells the black panel from pixels that were never drawn.
  camera->ClearColour = 0xFF0000FF;
  device.Cameras.CurrentCamera = camera;

  ASSERT_TRUE(console->Init(16, false));
  console->Print("hello");
  console->IsOpen = 1;
  console->StartTicks = 5000;  // elapsed 0: the caret bar is lit
  console->UpdateAt(5000);     // the first reading opens it at once
  // Half of the 240 pixel screen.
  ASSERT_EQ(console->CurrentHeight, 120.0f);

  ASSERT_TRUE(camera->Begin(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER));
  console->Render();
  camera->End();
  EXPECT_FLOAT_EQ(console->Background[3].X, 320.0f);  // moved back after drawing

  std::basic_string<uint32_t> pixels;
  int width = 0, height = 0;
  ASSERT_TRUE(device.ReadBackBuffer(&pixels, &width, &height));
  // Captures by reference, so after the second read-back below it looks at the new pixels.
  auto at = [&](int x, int y) { return pixels[(size_t)y * width + x] & 0xFFFFFF; };
  EXPECT_EQ(at(0, 0), 0x000000u);
  EXPECT_EQ(at(300, 60), 0x000000u);
  // The last covered row is 119 and the first free one 120. A shift of a single row or column
  // would fail one of these checks.
  EXPECT_EQ(at(319, 119), 0x000000u);
  EXPECT_EQ(at(0, 120), 0x0000FFu);
  EXPECT_EQ(at(200, 200), 0x0000FFu);
  EXPECT_EQ(at(4, 113), 0xFFFFFFu);   // caret bar: x 4 .. 11, rows 113 and 114
  EXPECT_EQ(at(11, 114), 0xFFFFFFu);
  EXPECT_EQ(at(12, 114), 0x000000u);
  EXPECT_EQ(at(8, 115), 0x000000u);

  // Looks at the green channel only. Black panel and blue background both have none, so a pixel
  // counts only if text or the caret bar lit it; the threshold of 0x40 lets smoothed grey edges
  // count too.
  auto litInRows = [&](int top, int bottom, int left, int right) {
    int lit = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) lit += (at(x, y) & 0xFF00) >= 0x4000;  // grey text
    return lit;
  };
  EXPECT_GT(litInRows(78, 90, 0, 100), 0);    // "hello", the newest line at h - 42
  EXPECT_GT(litInRows(90, 100, 100, 300), 0);  // the separator at h - 30
  EXPECT_GT(litInRows(100, 112, 250, 320), 0); // the clock, right-aligned at h - 20
  EXPECT_EQ(litInRows(120, 240, 0, 320), 0);   // nothing below the panel

  // Fully closed: nothing is drawn.
  console->IsOpen = 0;
  // Set by hand to skip the closing slide; Render goes by the height it finds.
  console->CurrentHeight = 0.0f;
  ASSERT_TRUE(camera->Begin(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER));
  console->Render();
  camera->End();
  ASSERT_TRUE(device.ReadBackBuffer(&pixels, &width, &height));
  // Both the panel's corner and the caret's place show the clear colour, so neither of them was
  // drawn.
  EXPECT_EQ(at(0, 0), 0x0000FFu);
  EXPECT_EQ(at(4, 113), 0x0000FFu);
}

}  // namespace
