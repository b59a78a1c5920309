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
  bool DeviceLost;          // a reset is due
  bool ResetFailed;         // the last reset failed: its retries stay quiet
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

// Everything that does not survive a reset is released before it and made
// again after it, in the reverse order; the camera then draws into the new
// back buffer and depth buffer.
void ResetDevice(Program* p) {
  dvCD3D* d3d = p->Core->D3D;
  if (!p->ResetFailed) DV_LOG("ResetDevice", "Resetting the Direct3D device\n");
  p->Console->OnLostDevice();
  p->Fonts->OnLostDevice();
  d3d->OnLostDevice();
  // A failed reset makes the next Present fail, which asks for another one.
  p->ResetFailed = FAILED(d3d->Device->Reset(&d3d->PresentParams));
  d3d->OnResetDevice();
  p->Fonts->OnResetDevice();
  p->Console->OnResetDevice();
  p->Camera->RenderTargets[0] = d3d->BackBuffer;
  p->Camera->DepthStencil = d3d->DepthStencil;
  p->DeviceLost = false;
}

// A lost device (another program took the screen, the display changed) can
// only be reset once it says so; until then the program waits a little.
void CheckDevice(Program* p) {
  const HRESULT level = p->Core->D3D->Device->TestCooperativeLevel();
  if (level == D3DERR_DEVICELOST) {
    p->DeviceLost = true;
    Sleep(100);
    return;
  }
  if (level == D3DERR_DEVICENOTRESET || (level == D3D_OK && p->DeviceLost)) ResetDevice(p);
}

// Text is placed inside the viewport of the camera manager's current camera.
void Draw(Program* p) {
  p->Core->CameraManager->CurrentCamera = p->Camera;
  if (!p->Camera->Begin(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER)) return;
  char text[256];
  snprintf(text, sizeof(text), "Hello, %s! Frame %llu, %.1f ms",
           p->Name->Value[0] ? p->Name->Value : "Dravnix",
           (unsigned long long)p->Timer->FrameCount, p->Timer->FrameTime * 1000.0);
  p->Font->RenderText(text, 20.0f, 20.0f, 0.0f, 0.0f, false, kWhite);
  p->Console->Render();
  p->Camera->End();
}

void Run(Program* p) {
  dvCCore* core = p->Core;
  while (!core->Quit) {
    // Update pass. Input first: Pressed then means "went down this frame".
    // The message pump runs the message chain; closing the window sets Quit.
    if (!core->Active) Sleep(50);  // in the background: spare the processor
    p->Input->Update();
    core->ProcessMessages();
    p->Timer->Update();
    p->Console->Update();
    if (p->Input->Keys[VK_ESCAPE].Pressed) core->Quit = 1;

    // Render pass: show the frame drawn last time, recover the device if it
    // was lost, then draw the next frame.
    if (FAILED(core->D3D->Device->Present(nullptr, nullptr, nullptr, nullptr))) {
      p->DeviceLost = true;
    }
    CheckDevice(p);
    Draw(p);
  }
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
