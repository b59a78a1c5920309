// Sound player: a sample program on the Dravnix engine, and a tool for
// tests. It plays one sound file through the engine's sound manager: a RIFF
// WAVE file (PCM, float, IMA or Microsoft ADPCM) or an Ogg Vorbis file, found
// on disk or in the zip archives of the working directory and of data/.
//
// Usage: SoundPlayer FILE [--volume V] [--pan P] [--pitch R] [--loop SECONDS]
//                         [--at X,Y,Z] [--stream]
//          plays FILE on a hidden window until it has ended (or for SECONDS,
//          looping), then exits 0, or 1 after the error line. V is a linear
//          gain (1: the file's own level, at most 1), P from -1 (left only) to
//          1 (right only), R a frequency ratio (2: an octave up); --at plays a
//          mono FILE in 3D at X,Y,Z for a listener at the origin looking along
//          -Z with +Y up (so +X is on the right); --stream decodes FILE while
//          it plays (music) instead of loading it whole (a sample).
//        SoundPlayer --info FILE
//          writes one line with what FILE holds (channels, rate, encoding,
//          length in seconds) and exits 0, or 1 after the error line.
//        SoundPlayer FILE
//          a window with a few lines about FILE; Space plays it (again, over
//          itself), S stops everything, Escape quits.
// Everything the engine says goes to dvLog.txt, dvWarning.txt and dvError.txt;
// the --info line and every error line also go to the standard output.
#include <windows.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dvCCameraManager.h"
#include "dvCCore.h"
#include "dvCD3D.h"
#include "dvCFileSystem.h"
#include "dvCPluginFontManager.h"
#include "dvCPluginInput.h"
#include "dvCPluginSoundManager.h"
#include "dvCPluginWindow.h"
#include "dvCrashTrace.h"
#include "dvLifecycle.h"
#include "dvLog.h"

namespace {

const char* const kCaption = "Dravnix Sound Player";

struct Options {
  const char* File;
  dvSoundPlay How;
  float LoopSeconds;  // 0: play once
  bool At3D;
  dvCVector3 Position;
  bool Stream;
};

int Usage() {
  fputs("Usage: SoundPlayer FILE [--volume V] [--pan P] [--pitch R] [--loop SECONDS] "
        "[--at X,Y,Z] [--stream]\n       SoundPlayer --info FILE\n       SoundPlayer FILE\n",
        stdout);
  return 1;
}

// A number that is all there is of the text, and finite.
bool ReadNumber(const char* text, float* value) {
  char* end = nullptr;
  const double number = strtod(text, &end);
  if (end == text || *end != 0 || !isfinite(number)) return false;
  *value = static_cast<float>(number);
  return true;
}

bool ParseOptions(int argc, char** argv, Options* options) {
  memset(options, 0, sizeof(*options));
  options->How = dvSoundPlayDefaults();
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (strcmp(arg, "--stream") == 0) {
      options->Stream = true;
    } else if (strcmp(arg, "--volume") == 0 && hasValue) {
      if (!ReadNumber(argv[++i], &options->How.Volume) || options->How.Volume < 0.0f) return false;
    } else if (strcmp(arg, "--pan") == 0 && hasValue) {
      if (!ReadNumber(argv[++i], &options->How.Pan) || fabsf(options->How.Pan) > 1.0f) return false;
    } else if (strcmp(arg, "--pitch") == 0 && hasValue) {
      if (!ReadNumber(argv[++i], &options->How.Pitch) || !(options->How.Pitch > 0.0f)) return false;
    } else if (strcmp(arg, "--loop") == 0 && hasValue) {
      if (!ReadNumber(argv[++i], &options->LoopSeconds) || !(options->LoopSeconds > 0.0f)) return false;
      options->How.Loop = true;
    } else if (strcmp(arg, "--at") == 0 && hasValue) {
      char extra = 0;
      float x, y, z;
      if (sscanf(argv[++i], "%f,%f,%f%c", &x, &y, &z, &extra) != 3 || !isfinite(x) ||
          !isfinite(y) || !isfinite(z))
        return false;
      options->Position.Set(x, y, z);
      options->At3D = true;
    } else if (arg[0] == '-' && arg[1] == '-') {
      return false;
    } else if (!options->File) {
      options->File = arg;
    } else {
      return false;
    }
  }
  return options->File && !(options->At3D && options->Stream);
}

// A core with nothing but the file system (for the archives) and a window
// that is never shown (DirectSound binds to a window): no splash, no device.
dvCCore* OpenHiddenCore() {
  dvCCore* core = dvNewCleared<dvCCore>();
  g_pCore = core;
  core->FileSystem = dvNewCleared<dvCFileSystem>();
  core->FileSystem->Init();
  core->WindowHandle = CreateWindowExA(0, "STATIC", kCaption, WS_POPUP, 0, 0, 64, 64, nullptr,
                                       nullptr, nullptr, nullptr);
  return core;
}

void CloseHiddenCore(dvCCore** core) {
  if ((*core)->WindowHandle) DestroyWindow((*core)->WindowHandle);
  (*core)->WindowHandle = nullptr;
  dvShutdownAndRelease(*core);
}

// On the standard output only: the engine's error line (in dvError.txt) says why.
int Fail(const char* format, const char* file) {
  printf(format, file);
  fflush(stdout);
  return 1;
}

void Describe(const dvSoundData& format, char* line, size_t size, const char* file) {
  if (format.Frames)
    snprintf(line, size, "%s: %u channel%s, %u Hz, %s, %.3f s\n", file, format.Channels,
             format.Channels == 1 ? "" : "s", format.Rate, format.Codec,
             static_cast<double>(format.Frames) / format.Rate);
  else
    snprintf(line, size, "%s: %u channel%s, %u Hz, %s, length unknown\n", file, format.Channels,
             format.Channels == 1 ? "" : "s", format.Rate, format.Codec);
}

int PrintInfo(const char* file) {
  dvCCore* core = OpenHiddenCore();
  dvCPluginSoundManager* sound = dvNewCleared<dvCPluginSoundManager>();
  dvSoundData format;
  int result = 1;
  if (sound->DescribeFile(file, &format)) {
    char line[700];
    Describe(format, line, sizeof(line), file);
    DV_LOG("SoundPlayer", "%s", line);
    fputs(line, stdout);
    fflush(stdout);
    result = 0;
  } else {
    printf("Failed to read %s (see dvError.txt)\n", file);
  }
  dvShutdownAndRelease(sound);
  CloseHiddenCore(&core);
  return result;
}

double Now() {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Plays until the sound has ended or the loop time is up, updating the
// manager every 10 ms as a frame loop would.
int PlayHidden(const Options& options) {
  dvCCore* core = OpenHiddenCore();
  dvCPluginSoundManager* sound = dvNewCleared<dvCPluginSoundManager>();
  int result = 1;
  if (!sound->Init(8, 8)) {
    result = Fail("Failed to play %s: no sound device\n", options.File);
  } else if (options.Stream) {
    dvCSoundMusic* music = sound->OpenMusic(options.File, options.How.Loop);
    if (music) {
      music->SetVolume(options.How.Volume);
      music->SetPan(options.How.Pan);
      music->SetPitch(options.How.Pitch);
      if (music->Play()) {
        const double start = Now();
        while (music->IsPlaying() && !(options.LoopSeconds > 0 && Now() - start >= options.LoopSeconds)) {
          Sleep(10);
          sound->Update();
        }
        result = 0;
      }
      sound->CloseMusic(&music);
    }
    if (result) Fail("Failed to play %s (see dvError.txt)\n", options.File);
  } else {
    dvCSoundSample* sample = sound->Create(options.File);
    if (sample) {
      const dvCVector3 origin = {0.0f, 0.0f, 0.0f}, forward = {0.0f, 0.0f, -1.0f},
                       up = {0.0f, 1.0f, 0.0f};
      sound->SetListener(origin, forward, up);
      const dvSoundVoice voice = options.At3D ? sound->Play3D(sample, options.Position, options.How)
                                              : sound->Play(sample, options.How);
      if (voice.Record) {
        const double start = Now();
        while (sound->IsPlaying(voice) &&
               !(options.LoopSeconds > 0 && Now() - start >= options.LoopSeconds)) {
          Sleep(10);
          sound->Update();
        }
        sound->Stop(voice);
        result = 0;
      }
      sound->Destroy(&sample);
    }
    if (result) Fail("Failed to play %s (see dvError.txt)\n", options.File);
  }
  dvShutdownAndRelease(sound);
  CloseHiddenCore(&core);
  return result;
}

// ---- the window -------------------------------------------------------------

int PlayWindowed(const char* file) {
  dvCCore* core = dvNewCleared<dvCCore>();
  core->Init(4, 4, 4, 4, 4, 4, 4);
  dvCPluginWindow* window = dvNewCleared<dvCPluginWindow>();
  window->Init();
  core->SetCaption(kCaption);
  core->Width = 640;
  core->Height = 200;
  core->FullScreen = 0;
  core->VSync = 1;
  core->RefreshRate = 60;
  core->WindowHandle = window->Create();
  int result = 1;
  dvCPluginFontManager* fonts = nullptr;
  dvCPluginInput* input = nullptr;
  dvCPluginSoundManager* sound = nullptr;
  dvCCamera* camera = nullptr;
  dvCFont* font = nullptr;
  dvCSoundSample* sample = nullptr;
  if (core->WindowHandle && core->D3D->CreateDevice(D3DMULTISAMPLE_NONE, 0, false)) {
    fonts = dvNewCleared<dvCPluginFontManager>();
    fonts->Init(2);
    input = dvNewCleared<dvCPluginInput>();
    input->Init();
    window->MessageHook = input->GetWindowProc();
    sound = dvNewCleared<dvCPluginSoundManager>();
    sound->Init(8, 8);  // without a device the window still shows; nothing plays
    camera = core->CameraManager->Create("2D Camera", 0, 0, 640, 200, 0.0f, 0.0f, -1.0f, 1.0f,
                                         dvProjectionScreen);
    font = fonts->Create("text", "Arial", 16, 400);
    sample = sound->Create(file);
    char about[700] = "";
    if (sample) Describe(*static_cast<const dvSoundData*>(sample->Data), about, sizeof(about), file);
    else snprintf(about, sizeof(about), "%s could not be loaded (see dvError.txt)", file);
    uint32_t plays = 0;
    while (camera && font && !core->Quit) {
      input->Update();
      core->ProcessMessages();
      sound->Update();
      if (input->Keys[VK_ESCAPE].Pressed) core->Quit = 1;
      if (input->Keys[VK_SPACE].Pressed && sample && sound->Play(sample, dvSoundPlayDefaults()).Record)
        ++plays;
      if (input->Keys['S'].Pressed) sound->StopAll();
      core->D3D->Device->Present(nullptr, nullptr, nullptr, nullptr);
      core->CameraManager->CurrentCamera = camera;
      if (camera->Begin(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER)) {
        char line[128];
        font->RenderText(about, 20.0f, 20.0f, 0.0f, 0.0f, false, 0xFFFFFFFF);
        font->RenderText(sound->DirectSound ? "Space: play   S: stop all   Escape: quit"
                                            : "No sound device: nothing can play. Escape: quit",
                         20.0f, 60.0f, 0.0f, 0.0f, false, 0xFFFFFFFF);
        snprintf(line, sizeof(line), "Played %u time%s", plays, plays == 1 ? "" : "s");
        font->RenderText(line, 20.0f, 100.0f, 0.0f, 0.0f, false, 0xFFC0C0C0);
        camera->End();
      }
    }
    result = 0;
  }
  if (sound) {
    sound->StopAll();
    sound->Destroy(&sample);
  }
  if (fonts) fonts->Destroy(&font);
  if (camera) core->CameraManager->Destroy(&camera);
  window->MessageHook = DefWindowProcA;
  dvShutdownAndRelease(sound);
  dvShutdownAndRelease(input);
  dvShutdownAndRelease(fonts);
  if (core->D3D) core->D3D->ReleaseDevice();
  window->Destroy();
  dvShutdownAndRelease(window);
  dvShutdownAndRelease(core);
  return result;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  dvInstallCrashTrace();  // a crash leaves its cause in dvError.txt
  if (__argc == 3 && strcmp(__argv[1], "--info") == 0) return PrintInfo(__argv[2]);
  if (__argc == 2 && __argv[1][0] != '-') return PlayWindowed(__argv[1]);
  Options options;
  if (!ParseOptions(__argc, __argv, &options)) return Usage();
  return PlayHidden(options);
}
