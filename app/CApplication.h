// The test program "IS THE POINTER ALIVE?": one application record that owns
// the core, the plug-ins, the two cameras and the label font, and the free
// functions that start it, run its frame loop and shut it down in reverse.
#pragma once

#include <windows.h>
#include <stdint.h>

class dvCCore;
class dvCPluginConsole;
class dvCPluginDebug;
class dvCPluginFontManager;
class dvCPluginInput;
class dvCPluginProfiler;
class dvCPluginQuadManager;
class dvCPluginSoundManager;
class dvCPluginSpriteManager;
class dvCPluginTimer;
class dvCPluginUVAnimation;
class dvCPluginVideo;
class dvCPluginWindow;
class CCamera;
struct dvCConsoleCommand;

struct CLabelFont;

struct CApplication {
  dvCCore* Core;
  dvCPluginConsole* Console;
  dvCPluginDebug* Debug;
  dvCPluginFontManager* FontManager;
  dvCPluginInput* Input;
  dvCPluginProfiler* Profiler;
  dvCPluginQuadManager* QuadManager;
  dvCPluginSoundManager* SoundManager;
  dvCPluginSpriteManager* SpriteManager;
  dvCPluginTimer* Timer;
  dvCPluginUVAnimation* UVAnimation;
  dvCPluginVideo* Video;
  dvCPluginWindow* Window;
  CCamera* Camera2D;
  CCamera* Camera3D;
  int32_t Width;       // display width in pixels (setting "Width")
  int32_t Height;      // display height in pixels (setting "Height")
  bool DeviceLost;     // a device reset is pending
  bool ResetFailed;    // the last Reset failed: its retries are not logged again
  CLabelFont* LabelFont;

  void Clear();
};

extern CApplication* g_pApp;

bool AppInit();
bool AppInitScene(CApplication* app);
void AppRun();
void AppUpdate(CApplication* app);
void AppRender(CApplication* app);
void AppCheckDevice(CApplication* app);
bool AppShutdown();
// Console callback of "exit" and "quit": ends the main loop.
bool OnQuitCommand(dvCConsoleCommand* command);
