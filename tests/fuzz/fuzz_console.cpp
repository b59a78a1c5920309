// Fuzzes the console as a user drives it: the input is a sequence of typed
// characters and editing keys (Enter runs the line, Tab completes, the
// arrows recall history), bursts of keys and of printed output, then the
// whole input is executed as one line. After every step the console's own
// invariants are checked, so that a wrong position or length that stays
// inside the buffers is caught as well as one the sanitizers see.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "dvCConsoleCore.h"

namespace {

// One record for the whole run, cleared before each input: allocating half a
// megabyte per input spent most of the time in page faults.
dvCConsoleCore* g_console = nullptr;
int g_calls = 0;
bool CountCall(dvCConsoleCommand*) { return ++g_calls > 0; }

const uint32_t kKeys[] = {dvKeyBackspace, dvKeyTab,    dvKeyReturn, dvKeyEscape, dvKeyPageUp,
                          dvKeyPageDown,  dvKeyEnd,    dvKeyHome,   dvKeyLeft,   dvKeyUp,
                          dvKeyRight,     dvKeyDown,   dvKeyDelete};

void Fail(const char* what) {
  fprintf(stderr, "console invariant broken: %s\n", what);
  abort();
}

// Cheap enough for every key: the counts and positions, and the typed line.
void CheckPositions(const dvCConsoleCore& console) {
  if (console.NumLines >= dvCConsoleCore::kMaxLines) Fail("NumLines below 2048");
  if (console.RecallLine > console.NumLines) Fail("RecallLine within the history");
  if (console.ScrollLine > console.NumLines) Fail("ScrollLine within the history");
  const size_t length = strnlen(console.InputLine, sizeof(console.InputLine));
  if (length >= sizeof(console.InputLine)) Fail("InputLine zero-terminated, 255 at most");
  if (console.Caret > length) Fail("Caret within InputLine");
}

// Once per input: every kept line is terminated within its 256 characters,
// and the lines and command flags past the history are empty.
void CheckHistory(const dvCConsoleCore& console) {
  CheckPositions(console);
  for (uint32_t i = 0; i < dvCConsoleCore::kMaxLines; ++i) {
    if (!memchr(console.Lines[i], 0, sizeof(console.Lines[i]))) Fail("history line terminated");
    if (i < console.NumLines) continue;
    if (console.Lines[i][0] != 0) Fail("no line past NumLines");
    if (console.IsCommandLine[i] != 0) Fail("no command flag past NumLines");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char dir[] = "/dev/shm/dvfuzz-console.XXXXXX";
  if (!mkdtemp(dir) || chdir(dir) != 0) abort();
  LogEnabled = false;  // the log files only slow the run down
  g_console = static_cast<dvCConsoleCore*>(malloc(sizeof(dvCConsoleCore)));
  return g_console ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dvCConsoleCore* console = g_console;
  memset(console, 0, sizeof(dvCConsoleCore));
  console->InitCommands(2);
  console->CreateCommand("exit", "", true, CountCall);
  console->CreateCommand("quit", "", true, CountCall);
  console->CreateCommand("gravity", "9.81", false, nullptr);
  console->CreateCommand("gamma", "%s%n", false, CountCall);
  console->CreateCommand("width", "800", false, nullptr);
  console->IsOpen = 1;

  for (size_t i = 0; i < size; ++i) {
    const uint8_t byte = data[i];
    if (byte < sizeof(kKeys) / sizeof(kKeys[0])) {
      console->EditKey(kKeys[byte]);
    } else if (byte == 0xFE && i + 1 < size) {
      // Output from the rest of the program: up to 510 lines at once, so that
      // a short input can fill the history and make it shift. Printing costs
      // more than anything else here, so the bursts stay short.
      for (int n = 0; n < data[i + 1] * 2; ++n) console->Print("output %d\n", n);
      ++i;
    } else if (byte == 0xFF && i + 1 < size) {
      // A burst of keys: history recall and scrolling far past the ends. Kept
      // short, since each Up or Down may scan the whole history.
      for (int n = 0; n < (data[i + 1] & 63); ++n) console->EditKey(kKeys[n % 13]);
      ++i;
    } else {
      console->InsertCharacters(reinterpret_cast<const char*>(&byte), 1);
    }
    CheckPositions(*console);
  }
  CheckHistory(*console);
  char* line = static_cast<char*>(malloc(size + 1));
  memcpy(line, data, size);
  line[size] = 0;
  console->Execute("%s", line);
  console->Print("%s", line);
  uint32_t position = 0;
  console->FindCompletion(line, &position);
  console->CountCompletions(line);
  free(line);
  CheckHistory(*console);

  console->ShutdownCommands();
  return 0;
}
