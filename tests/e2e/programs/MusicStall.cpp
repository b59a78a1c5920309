// Streams a music file through the sound manager from a frame loop that
// stalls now and then, as a game's loop does when it loads something:
//   MusicStall FILE STALL_MS EVERY
// runs frames of 5 ms, every EVERYth of them STALL_MS longer, until the
// stream has played to its end; exit code 0, or 1 after an error line. What
// it played is judged from outside (tests/e2e/sound_player.sh): a stall
// shorter than the stream's buffer must not be heard.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include "dvCCore.h"
#include "dvCPluginSoundManager.h"
#include "dvCrashTrace.h"
#include "dvLifecycle.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  dvInstallCrashTrace();
  if (__argc != 4) return 2;
  const int stall = atoi(__argv[2]), every = atoi(__argv[3]);
  dvCCore* core = dvNewCleared<dvCCore>();
  g_pCore = core;
  core->WindowHandle = CreateWindowExA(0, "STATIC", "MusicStall", WS_POPUP, 0, 0, 64, 64, nullptr,
                                       nullptr, nullptr, nullptr);
  dvCPluginSoundManager* sound = dvNewCleared<dvCPluginSoundManager>();
  int result = 1, stalls = 0;
  if (sound->Init(8, 8)) {
    dvCSoundMusic* music = sound->OpenMusic(__argv[1], false);
    if (music && music->Play()) {
      for (int frame = 1; music->IsPlaying(); ++frame) {
        Sleep(5);
        if (every > 0 && frame % every == 0) {
          Sleep(stall);
          ++stalls;
        }
        sound->Update();
      }
      result = 0;
    }
    sound->CloseMusic(&music);
  }
  printf("stalls %d\n", stalls);
  dvShutdownAndRelease(sound);
  DestroyWindow(core->WindowHandle);
  core->WindowHandle = nullptr;
  dvShutdownAndRelease(core);
  return result;
}
