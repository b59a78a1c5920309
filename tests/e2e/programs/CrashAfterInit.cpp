// A program on the engine library that crashes on purpose: it installs the
// crash trace as the real program does, initialises the core and then writes
// through a null pointer. The crash end-to-end test expects the trace's line
// in dvError.txt and the debugger's backtrace on stderr.
#include <windows.h>

#include "dvCCore.h"
#include "dvCrashTrace.h"
#include "dvLog.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  dvInstallCrashTrace();
  dvCCore* core = new dvCCore;
  core->Clear();
  if (!core->Init(4, 8, 16, 4, 4, 16, 4)) return 1;
  DV_LOG("WinMain", "Core initialised; writing through a null pointer\n");
  // Both volatile: the compiler can neither see the null nor drop the store.
  volatile int* volatile target = nullptr;
  *target = 1;
  return 0;
}
