// The test program's own start-up and frame loop, run for a fixed number of
// frames: the same AppInit, AppUpdate, AppRender and AppShutdown as the
// program, with its Settings.ini, so the figures are the program's.
// Usage: ProgramBench.exe FRAMES closed|open|typed [calls|profile|turns BLOCKS]
// "open" opens the console (through its toggle key message) over a history
// filled to the brim before the timed frames, "typed" opens it and types a
// few short lines at its prompt (bench/BenchConsole.h). "calls" records the
// device and font calls of one frame into calls.txt instead of timing;
// "profile" times each step of the update and render passes with the
// performance counter (the steps of AppUpdate and AppRender in their order)
// instead of whole frames; "turns" runs BLOCKS blocks of FRAMES frames, taking
// turns with the like-for-like loop (bench/BenchTurns.h). Every run writes the
// start-up timeline (timeline.txt): the stamps of AppInit's and
// dvCCore::Init's steps, in seconds since process start.
#include <stdlib.h>
#include <string.h>

#include "BenchCalls.h"
#include "BenchCommon.h"
#include "BenchConsole.h"
#include "BenchTurns.h"
#include "CApplication.h"
#include "CCamera.h"
#include "CLabelFont.h"
#include "dvCCameraManager.h"
#include "dvCCore.h"
#include "dvCD3D.h"
#include "dvCFont.h"
#include "dvCPluginConsole.h"
#include "dvCPluginDebug.h"
#include "dvCPluginInput.h"
#include "dvCPluginSoundManager.h"
#include "dvCPluginTimer.h"
#include "dvStartupTimeline.h"

namespace {

void Frame() {
  AppUpdate(g_pApp);
  AppRender(g_pApp);
}

// A key pressed once, as the keyboard sends it to the console's window
// procedure.
void PressKey(UINT virtualKey) {
  const LPARAM keyData = (LPARAM)((MapVirtualKeyA(virtualKey, MAPVK_VK_TO_VSC) << 16) | 1);
  dvCPluginConsole::WindowProc(g_pApp->Core->WindowHandle, WM_KEYDOWN, virtualKey, keyData);
}

// Lower-case letters, digits and spaces, then Enter.
void TypeLine(const char* text) {
  for (const char* c = text; *c; ++c) {
    if (*c >= 'a' && *c <= 'z') PressKey((UINT)(*c - 'a' + 'A'));
    else if (*c >= '0' && *c <= '9') PressKey((UINT)*c);
    else if (*c == ' ') PressKey(VK_SPACE);
  }
  PressKey(VK_RETURN);
}

// "open": over a history filled to the brim; "typed": after a few short
// lines typed at the prompt. Frames run until the panel has slid fully open.
void OpenConsole(bool typed) {
  dvCPluginConsole* console = g_pApp->Console;
  if (!typed) {
    for (int i = 0; i < kBenchFullHistoryLines; ++i)
      console->Print(BENCH_FULL_HISTORY_LINE "\n", i);
  }
  const LPARAM toggleKey = (0x29 << 16) | 1;
  dvCPluginConsole::WindowProc(g_pApp->Core->WindowHandle, WM_KEYDOWN, VK_OEM_3, toggleKey);
  if (typed) {
    for (const char* line : kBenchTypedLines) TypeLine(line);
  }
  const float fullHeight = console->HeightFraction * (float)g_pApp->Core->Height;
  const double until = NowSeconds() + 10.0;
  while (console->CurrentHeight < fullHeight && NowSeconds() < until) Frame();
}

// The stamps are performance-counter readings; the process start is a file
// time. Both clocks are read once here to put the stamps on the second one.
void SaveTimeline(const char* fileName) {
  LARGE_INTEGER frequency, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  const double sinceStart = SecondsSinceProcessStart();
  FILE* file = fopen(fileName, "w");
  if (!file) return;
  for (uint32_t i = 0; i < g_NumStartupStamps; ++i) {
    const double before = (double)(now.QuadPart - g_StartupStamps[i].Ticks) / frequency.QuadPart;
    fprintf(file, "%.4f %s\n", sinceStart - before, g_StartupStamps[i].Step);
  }
  fclose(file);
}

// ---- step profile ---------------------------------------------------------------

const int kMaxSteps = 24;
struct StepProfile {
  const char* Names[kMaxSteps];
  double Seconds[kMaxSteps];
  int Count;
  int Step;
  double Last;
  void Start() { Step = 0; Last = NowSeconds(); }
  void Stamp(const char* name) {
    const double now = NowSeconds();
    Names[Step] = name;
    Seconds[Step] += now - Last;
    Last = now;
    if (++Step > Count) Count = Step;
  }
};

// AppUpdate and AppRender step by step, in their order, with no keys pressed.
void ProfiledFrame(StepProfile* profile) {
  CApplication* app = g_pApp;
  profile->Start();
  if (!app->Core->Active) Sleep(50);
  profile->Stamp("inactive_sleep");
  app->Input->Update();
  profile->Stamp("input");
  app->Core->ProcessMessages();
  profile->Stamp("messages");
  app->Timer->Update();
  profile->Stamp("timer");
  app->Console->Update();
  profile->Stamp("console_update");
  app->SoundManager->Update();
  profile->Stamp("sounds");
  app->Camera2D->Update();
  app->Camera3D->TrackMouse();
  app->Camera3D->Update();
  profile->Stamp("cameras");

  dvCD3D* d3d = app->Core->D3D;
  d3d->Device->Present(nullptr, nullptr, nullptr, nullptr);
  profile->Stamp("present");
  AppCheckDevice(app);
  profile->Stamp("check_device");
  dvCCameraManager* cameras = app->Core->CameraManager;
  dvCCamera* camera3D = app->Camera3D->Camera;
  dvCCamera* camera2D = app->Camera2D->Camera;
  cameras->CurrentCamera = camera3D;
  const bool began3D = camera3D->Begin(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
  profile->Stamp("begin_3d");
  if (began3D) {
    app->Debug->Render3D();
    profile->Stamp("debug_3d");
    camera3D->End();
    profile->Stamp("end_3d");
  }
  cameras->CurrentCamera = camera2D;
  const bool began2D = camera2D->Begin(D3DCLEAR_ZBUFFER);
  profile->Stamp("begin_2d");
  if (began2D) {
    app->Debug->Render2D();
    profile->Stamp("debug_2d");
    DrawLabel(app->LabelFont, app->Camera3D->MouseMoved);
    profile->Stamp("label");
    app->Console->Render();
    profile->Stamp("console_render");
    camera2D->End();
    profile->Stamp("end_2d");
  }
  cameras->CurrentCamera = camera3D;
}

void Profile(int frames) {
  static StepProfile profile;
  for (int frame = 0; frame < frames; ++frame) ProfiledFrame(&profile);
  char key[64];
  for (int i = 0; i < profile.Count; ++i) {
    snprintf(key, sizeof(key), "step_ms_%s", profile.Names[i]);
    WriteResult(key, profile.Seconds[i] * 1000.0 / frames);
  }
}

void RecordCalls() {
  Frame();
  dvCD3D* d3d = g_pApp->Core->D3D;
  dvCFont* label = g_pApp->LabelFont ? g_pApp->LabelFont->Font : nullptr;
  if (!label || !label->Font || !g_pApp->Console->Font) return;
  IDirect3DDevice9* device = d3d->Device;
  {
    BenchCallRecording recording(&device, &label->Font, &g_pApp->Console->Font);
    d3d->Device = device;
    Frame();
    recording.Save("calls.txt");
  }
  d3d->Device = device;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? atoi(argv[1]) : 1000;
  const char* state = argc > 2 ? argv[2] : "closed";
  const bool open = strcmp(state, "open") == 0, typed = strcmp(state, "typed") == 0;
  const char* mode = argc > 3 ? argv[3] : "";

  int result = 0;
  g_pApp = new CApplication;
  g_pApp->Clear();
  if (!AppInit()) return 1;
  WriteResult("init_done_seconds", SecondsSinceProcessStart());
  Frame();  // the first frame presented
  WriteResult("startup_seconds", SecondsSinceProcessStart());
  SaveTimeline("timeline.txt");

  if (open || typed) OpenConsole(typed);
  if (strcmp(mode, "calls") == 0) {
    RecordCalls();
  } else if (strcmp(mode, "profile") == 0) {
    Profile(frames);
  } else if (strcmp(mode, "turns") == 0) {
    if (!BenchTakeTurns(false, g_pApp->Core->WindowHandle, &g_pApp->Core->Active, frames,
                        argc > 4 ? atoi(argv[4]) : 0, Frame))
      result = 1;
    WriteResult("console_open", g_pApp->Console->IsOpen ? 1 : 0);
  } else {
    BenchTimedFrames(frames, Frame, "frames_per_second", "cpu_ms_per_frame");
    WriteResult("console_open", g_pApp->Console->IsOpen ? 1 : 0);
    WriteResult("console_lines", g_pApp->Console->NumLines);
    WriteResult("window_active", g_pApp->Core->Active ? 1 : 0);
    WriteResult("window_foreground", GetForegroundWindow() == g_pApp->Core->WindowHandle ? 1 : 0);
    WriteResult("peak_working_set_mib", PeakWorkingSetMiB());
  }

  AppShutdown();
  delete g_pApp;
  g_pApp = nullptr;
  return result;
}
