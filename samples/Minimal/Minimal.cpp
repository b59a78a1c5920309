// Minimal: the smallest complete program on the Dravnix engine, written to be
// read from top to bottom (docs/getting-started.md walks through it). It
// opens a 640x480 window with a line of text and the frame time, offers the
// drop-down console (the key left of 1) with one command, "hello", keeps
// running when the Direct3D device is lost, and ends on Escape or when the
// window is closed. Its log files are written to the working directory.
#include <windows.h>
#include <stdio.h>

#include "dvCCameraManager.h"
#include "dvCCore.h"
#include "dvCD3D.h"
#include "dvCFrameLoop.h"
#include "dvCPluginConsole.h"
#include "dvCPluginFontManager.h"
#include "dvCPluginInput.h"
#include "dvCPluginTimer.h"
#include "dvCPluginWindow.h"
#include "dvCrashTrace.h"
#include "dvLifecycle.h"
#include "dvLog.h"

namespace {

const uint16_t kWidth = 640;
const uint16_t kHeight = 480;
const uint32_t kWhite = 0xFFFFFFFF;

// Everything the program owns. The engine's objects are plain classes: the
// owner allocates and clears each one, calls Init, and at the end Shutdown.
struct Program {
  dvCCore* Core;
  dvCPluginWindow* Window;
  dvCPluginConsole* Console;
  dvCPluginFontManager* Fonts;
  dvCPluginInput* Input;
  dvCPluginTimer* Timer;
  dvCCamera* Camera;        // a record of the core's camera manager
  dvCFont* Font;            // a record of the font manager
  dvCConsoleCommand* Name;  // "hello": a console command is also a variable
  dvCFrameLoop Loop;        // runs the frames and calls the program back
};

Program g_Program;  // zero until Startup fills it in

// "hello NAME" stores NAME in the command's value (the text on the screen
// greets it from then on) and runs this. "hello" alone runs this only while
// the value is empty; once a name is stored, the console prints the value
// instead (Command "hello" is "NAME") and this does not run.
bool OnHelloCommand(dvCConsoleCommand* command) {
  // Print shows the line in the console and writes it to dvLog.txt.
  g_Program.Console->Print("Hello, %s!", command->Value[0] ? command->Value : "Dravnix");
  return true;
}

bool Startup(Program* p) {
  // The core shows the splash (about two seconds), then creates the Direct3D
  // object, the file system (which catalogues the *.zip archives of the
  // working directory and of data/) and the resource managers. The numbers
  // are how many records each manager keeps per array: cameras, shaders,
  // textures, lights, worlds, models, animations.
  p->Core = dvNewCleared<dvCCore>();
  p->Core->Init(4, 8, 16, 4, 4, 16, 4);

  // The window plug-in, and the display settings that the window and the
  // device are made from.
  p->Window = dvNewCleared<dvCPluginWindow>();
  p->Window->Init();
  p->Core->SetCaption("Dravnix Minimal");
  p->Core->Width = kWidth;
  p->Core->Height = kHeight;
  p->Core->FullScreen = 0;
  p->Core->VSync = 1;
  p->Core->RefreshRate = 60;

  // The main window first, then the device on it: no multisampling, one
  // sample per pixel, the cheapest picture (D3DMULTISAMPLE_4_SAMPLES here
  // asks for four, with its quality level after it); no search for a
  // PerfHUD adapter.
  p->Core->WindowHandle = p->Window->Create();
  if (!p->Core->WindowHandle || !p->Core->D3D->CreateDevice(D3DMULTISAMPLE_NONE, 0, false)) {
    DV_ERROR("Startup", "Failed to create the main window or the Direct3D device\n");
    return false;
  }

  // The plug-ins this program uses, after the device: the console and the
  // font manager create device objects.
  p->Console = dvNewCleared<dvCPluginConsole>();
  p->Console->Init(16, false);
  p->Fonts = dvNewCleared<dvCPluginFontManager>();
  p->Fonts->Init(4);
  p->Input = dvNewCleared<dvCPluginInput>();
  p->Input->Init();
  p->Timer = dvNewCleared<dvCPluginTimer>();
  p->Timer->Init(true);

  // Every message of the main window runs along one chain: the window
  // plug-in, then the console (which keeps the keys while it is open), then
  // the input plug-in, which records keys and mouse and ends in DefWindowProcA.
  p->Window->MessageHook = p->Console->GetWindowProc();
  p->Console->SetNextWindowProc(p->Input->GetWindowProc());

  // What the program draws with: a camera in pixel coordinates over the
  // whole back buffer, a font, and its console command.
  p->Camera = p->Core->CameraManager->Create("2D Camera", 0, 0, kWidth, kHeight, 0.0f, 0.0f,
                                              -1.0f, 1.0f, dvProjectionScreen);
  p->Font = p->Fonts->Create("text", "Arial", 16, 400);
  p->Name = p->Console->CreateCommand("hello", "", false, OnHelloCommand);
  return p->Camera && p->Font && p->Name;
}

// The 2D pass, between the camera's Begin and End: text is placed inside
// the viewport of the camera manager's current camera, this pass's camera.
// The loop draws the console over it.
bool DrawGreeting(void* user, dvCCamera*) {
  const Program* p = static_cast<const Program*>(user);
  char text[256];
  snprintf(text, sizeof(text), "Hello, %s! Frame %llu, %.1f ms",
           p->Name->Value[0] ? p->Name->Value : "Dravnix",
           (unsigned long long)p->Timer->FrameCount, p->Timer->FrameTime * 1000.0);
  p->Font->RenderText(text, 20.0f, 20.0f, 0.0f, 0.0f, false, kWhite);
  return true;
}

// The engine's frame loop runs until Escape is pressed or the window is
// closed. It is told which plug-ins the program made: it updates them each
// frame, and resets the device for them when it is lost.
void Run(Program* p) {
  dvCFrameLoop* loop = &p->Loop;
  loop->Clear();  // Escape quits
  loop->Input = p->Input;
  loop->Timer = p->Timer;
  loop->Console = p->Console;
  loop->Fonts = p->Fonts;
  loop->Camera2D = p->Camera;
  loop->Clear2D = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;  // the only pass
  loop->User = p;
  loop->Draw2D = DrawGreeting;
  loop->Run();
}

// The exact reverse of Startup. Every step accepts what a failed start-up
// left behind (null pointers).
void Shutdown(Program* p) {
  if (p->Fonts) p->Fonts->Destroy(&p->Font);
  if (p->Camera) p->Core->CameraManager->Destroy(&p->Camera);
  // No plug-in may see a message once it is shut down.
  if (p->Console) p->Console->SetNextWindowProc(DefWindowProcA);
  if (p->Window) p->Window->MessageHook = DefWindowProcA;
  dvShutdownAndRelease(p->Timer);
  dvShutdownAndRelease(p->Input);
  dvShutdownAndRelease(p->Fonts);
  dvShutdownAndRelease(p->Console);  // frees its commands too
  if (p->Core && p->Core->D3D) p->Core->D3D->ReleaseDevice();
  if (p->Window) {
    p->Window->Destroy();
    dvShutdownAndRelease(p->Window);
  }
  dvShutdownAndRelease(p->Core);  // reports any resource never destroyed
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  dvInstallCrashTrace();  // a crash leaves its cause in dvError.txt
  Program* p = &g_Program;
  const bool started = Startup(p);
  if (started) Run(p);
  Shutdown(p);
  return started ? 0 : 1;
}
