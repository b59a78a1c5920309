// Fuzzes the console as a user drives it: the input is a sequence of typed
// characters and editing keys (Enter runs the line, Tab completes, the
// arrows recall history), bursts of keys and of printed output, then the
// whole input is executed as one line.
#include <stdint.h>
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
  }
  char* line = static_cast<char*>(malloc(size + 1));
  memcpy(line, data, size);
  line[size] = 0;
  console->Execute("%s", line);
  console->Print("%s", line);
  uint32_t position = 0;
  console->FindCompletion(line, &position);
  console->CountCompletions(line);
  free(line);

  console->ShutdownCommands();
  return 0;
}
