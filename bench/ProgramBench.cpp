// The test program's own start-up and frame loop, run for a fixed number of
// frames: the same AppInit, AppUpdate, AppRender and AppShutdown as the
// program, with its Settings.ini, so the figures are the program's.
// Usage: ProgramBench.exe FRAMES closed|open|splash
// "open" opens the console (through its toggle key message) over a history
// filled to the brim before the timed frames.
#include <stdlib.h>
#include <string.h>

#include "BenchCommon.h"
#include "CApplication.h"
#include "dvCCore.h"
#include "dvCPluginConsole.h"
#include "dvSplash.h"

namespace {

void Frame() {
  AppUpdate(g_pApp);
  AppRender(g_pApp);
}

void OpenConsoleOverFullHistory() {
  dvCPluginConsole* console = g_pApp->Console;
  for (uint32_t i = 0; i + 1 < dvCConsoleCore::kMaxLines; ++i)
    console->Print("history line %u: the quick brown fox jumps over the lazy dog\n", i);
  const LPARAM toggleKey = (0x29 << 16) | 1;
  dvCPluginConsole::WindowProc(g_pApp->Core->WindowHandle, WM_KEYDOWN, VK_OEM_3, toggleKey);
  // Let it slide fully open (a quarter of a second) before timing.
  const double until = NowSeconds() + 1.0;
  while (NowSeconds() < until) Frame();
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? atoi(argv[1]) : 1000;
  const bool open = argc > 2 && strcmp(argv[2], "open") == 0;
  if (argc > 2 && strcmp(argv[2], "splash") == 0) {
    // The splash alone: its real length on this display, for the profile.
    const double t0 = NowSeconds();
    ShowSplash(nullptr, 1.5f);
    WriteResult("splash_seconds", NowSeconds() - t0);
    return 0;
  }

  g_pApp = new CApplication;
  g_pApp->Clear();
  if (!AppInit()) return 1;
  WriteResult("init_done_seconds", SecondsSinceProcessStart());
  Frame();  // the first frame presented
  WriteResult("startup_seconds", SecondsSinceProcessStart());

  if (open) OpenConsoleOverFullHistory();
  // The profile: where a frame's time goes, update pass against render pass.
  double updateSeconds = 0, renderSeconds = 0;
  const double started = NowSeconds();
  for (int frame = 0; frame < frames; ++frame) {
    const double t0 = NowSeconds();
    AppUpdate(g_pApp);
    const double t1 = NowSeconds();
    AppRender(g_pApp);
    updateSeconds += t1 - t0;
    renderSeconds += NowSeconds() - t1;
  }
  const double seconds = NowSeconds() - started;
  WriteResult("frames_per_second", frames / seconds);
  WriteResult("update_ms_per_frame", updateSeconds * 1000.0 / frames);
  WriteResult("render_ms_per_frame", renderSeconds * 1000.0 / frames);
  WriteResult("console_open", g_pApp->Console->IsOpen ? 1 : 0);
  WriteResult("peak_working_set_mib", PeakWorkingSetMiB());

  AppShutdown();
  delete g_pApp;
  g_pApp = nullptr;
  return 0;
}
