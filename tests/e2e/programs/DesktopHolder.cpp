// Holds Wine's desktop open for a whole test run (scripts/lib.sh,
// dv_hold_desktop): started once before CTest with its standard streams on
// /dev/null, it stays until the harness stops the Wine server.
//
// Why: under Wine the first process that needs the desktop window starts
// `explorer.exe /desktop`, handing it its own standard error, and Wine's
// server closes the desktop (and so ends that explorer) one second after the
// last process using it has ended. Started by a test, explorer held that
// test's stderr pipe, and CTest counted the test as running until the
// desktop closed, minutes later in a full run; every desktop that closed
// between tests also made the next one start explorer again. With this
// process on the desktop from the start, the explorer it starts (its stderr
// on /dev/null) is the only one, and the desktop never closes during the run.
//
// Usage: DesktopHolder.exe READY-FILE. Writes READY-FILE (a Windows path)
// once the desktop window exists, then waits until it is ended. It makes no
// window of its own, so the tests' windows, focus and captures see nothing of
// it. Exit code 1 if the desktop window could not be had or READY-FILE not
// written.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  if (__argc < 2) return 2;
  // Attaches this process to the desktop and, when no explorer runs yet,
  // starts it and waits until its desktop window exists.
  if (!GetDesktopWindow()) return 1;
  HANDLE ready = CreateFileA(__argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  if (ready == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  WriteFile(ready, "ready\n", 6, &written, nullptr);
  CloseHandle(ready);
  for (;;) Sleep(INFINITE);
}
