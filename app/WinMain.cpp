// Entry point of the test program: no command line, no environment.
#include <windows.h>

#include "CApplication.h"
#include "dvCrashTrace.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  dvInstallCrashTrace();  // before anything else can fault
  g_pApp = new CApplication;
  g_pApp->Clear();
  if (AppInit()) AppRun();
  AppShutdown();
  delete g_pApp;
  g_pApp = nullptr;
  return 0;
}
