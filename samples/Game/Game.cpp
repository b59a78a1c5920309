// Gem Yard: a small game on the Dravnix engine, written to be read from top to
// bottom (docs/game.md walks through it). A title screen over a short video;
// then a third-person hero in a walled yard with lamps, crates, a raised deck
// and a screen playing a video; eight humming gems to pick up, red pads that
// hurt; a HUD of sprites and text; music all along; a pause menu on the
// drop-down console. It calls the engine only: no Direct3D, DirectSound or
// AVIFile function of its own.
//
//   Return, Space   start (on the title), resume (paused), play again (done)
//   W A S D, arrows forward, turn left, back, turn right;  Shift  run
//   Space           jump
//   Escape          pause; pressed again, quit
//   F1, F11         full screen and back, a screenshot (BMP)
//   the key left of 1  the console: resume, restart, music on|off, where, quit
//
// Its data is in data/*.zip beside it (made by data/make_data.py). Every event
// of the game is a line of dvLog.txt (docs/game.md lists them).
#include <windows.h>

#include <initializer_list>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dvCCamera.h"
#include "dvCCameraManager.h"
#include "dvCCore.h"
#include "dvCD3D.h"
#include "dvCFrameLoop.h"
#include "dvCModelInstance.h"
#include "dvCModelManager.h"
#include "dvCPluginConsole.h"
#include "dvCPluginFontManager.h"
#include "dvCPluginInput.h"
#include "dvCPluginSoundManager.h"
#include "dvCPluginSpriteManager.h"
#include "dvCPluginTimer.h"
#include "dvCPluginUVAnimation.h"
#include "dvCPluginVideo.h"
#include "dvCPluginWindow.h"
#include "dvCTextureManager.h"
#include "dvCThirdPersonCamera.h"
#include "dvCTriangleTree.h"
#include "dvCWalkingBody.h"
#include "dvCrashTrace.h"
#include "dvLifecycle.h"
#include "dvLog.h"

namespace {

const uint16_t kWidth = 1024, kHeight = 768;
const float kWalkSpeed = 3.5f, kRunSpeed = 7.0f, kBackSpeed = 2.0f;  // units a second
const float kTurnSpeed = 150.0f;                                       // degrees a second
const float kJumpSpeed = 5.5f;      // units a second upwards: about 1.5 units high
const float kHeroRadius = 0.4f;     // the walking body's sphere; the feet are this far below its centre
const float kPickDistance = 0.9f;   // across the ground, from the hero's centre to a gem's
const int kFullHealth = 3;
const uint32_t kGemScore = 100;
const dvCVector3 kStart = {0.0f, kHeroRadius, -10.0f};  // facing +Z, the first gem straight ahead

// The hero's clips, in the order of hero.glb's animations.
enum Clip { ClipIdle, ClipWalk, ClipRun, ClipJump };
enum GameMode { ModeTitle, ModePlay, ModePaused, ModeDone };

const uint32_t kNumGems = 8;
const dvCVector3 kGemPlaces[kNumGems] = {{0.0f, 0.8f, -5.0f},  {6.0f, 1.8f, -6.0f}, {-11.0f, 2.0f, -11.0f},
                                         {-7.0f, 1.8f, 5.0f},  {10.0f, 0.8f, 2.0f}, {-12.0f, 0.8f, 10.0f},
                                         {9.0f, 1.8f, 9.0f},   {2.0f, 0.8f, 11.0f}};
// The red pads: centre x, z and half size; standing on one costs a heart a second.
const float kPads[2][3] = {{5.0f, 4.0f, 1.0f}, {-4.0f, -5.0f, 1.0f}};

struct Gem {
  dvCVector3 Position;
  dvSoundVoice Hum;  // its looping hum, in 3D where it floats
  bool Taken;
};

// Everything the game owns.
struct Game {
  // The engine and its plug-ins.
  dvCCore* Core;
  dvCPluginWindow* Window;
  dvCPluginConsole* Console;
  dvCPluginInput* Input;
  dvCPluginTimer* Timer;
  dvCPluginFontManager* Fonts;
  dvCPluginSoundManager* Sounds;
  dvCPluginVideo* Video;
  dvCPluginSpriteManager* Sprites;
  dvCPluginUVAnimation* Animations;
  dvCCamera *Camera3D, *Camera2D;
  // What it plays with.
  dvCModel *Level, *Screen, *HeroModel, *GemModel;
  dvCModelInstance Hero;
  dvCTriangleTree LevelTree;
  dvCWalkingBody Body;
  dvCThirdPersonCamera Follow;
  dvCFont *BigFont, *HudFont;
  dvCSprite *Coin, *Heart;
  dvCUVAnimation* CoinSpin;
  dvCSoundSample *PickSound, *JumpSound, *HurtSound, *HumSound;
  dvCSoundMusic* Music;
  dvCVideoStream *TitleVideo, *ScreenVideo;
  dvCConsoleCommand* MusicCommand;
  // The state of play.
  Gem Gems[kNumGems];
  GameMode Mode;
  float Heading;     // degrees: the hero faces (sin, 0, cos) of it
  float PadTime;     // seconds on a red pad since the last heart lost
  float Seconds;     // of play, for the gems' turning
  uint32_t Score, GemsTaken;
  int Health;
  int32_t Clip;      // the hero's clip playing
};

Game g_Game;

// ---- the console's pause menu ----------------------------------------------------------

// Each gem not yet taken hums in 3D where it floats, loudest within a unit,
// fading out to 30; the hums stop while the game is paused.
void StartHums(Game* g) {
  dvSoundPlay hum = dvSoundPlayDefaults();
  hum.Loop = true;
  hum.Volume = 0.3f;
  hum.MinDistance = 1.0f;
  hum.MaxDistance = 30.0f;
  for (Gem& gem : g->Gems)
    if (!gem.Taken) gem.Hum = g->Sounds->Play3D(g->HumSound, gem.Position, hum);
}

void StopHums(Game* g) {
  for (Gem& gem : g->Gems) g->Sounds->Stop(gem.Hum);
}

void Pause(Game* g) {
  if (g->Mode != ModePlay) return;
  g->Mode = ModePaused;
  StopHums(g);
  if (g->Music) g->Music->Pause();
  DV_LOG("Pause", "Game: paused\n");
}

void Resume(Game* g) {
  if (g->Mode != ModePaused) return;
  g->Mode = ModePlay;
  StartHums(g);
  if (g->Music && !strcmp(g->MusicCommand->Value, "on")) g->Music->Resume();
  g->Console->IsOpen = 0;
  DV_LOG("Resume", "Game: resumed\n");
}

void StartLevel(Game* g);

bool OnResume(dvCConsoleCommand*) {
  Resume(&g_Game);
  return true;
}
bool OnRestart(dvCConsoleCommand*) {
  g_Game.Console->IsOpen = 0;
  StartLevel(&g_Game);
  return true;
}
bool OnQuit(dvCConsoleCommand*) {
  g_Game.Core->Quit = 1;
  return true;
}
bool OnWhere(dvCConsoleCommand*) {
  const dvCVector3& p = g_Game.Body.Position;
  g_Game.Console->Print("Game: hero at (%.2f, %.2f, %.2f)", p.x, p.y, p.z);
  return true;
}
// "music off" silences the music, "music on" plays it again.
bool OnMusic(dvCConsoleCommand* command) {
  if (!g_Game.Music) return true;
  if (!strcmp(command->Value, "off")) g_Game.Music->Pause();
  else if (g_Game.Mode != ModePaused) g_Game.Music->Resume();
  return true;
}

bool MakeConsole(Game* g) {
  g->Console->Print("Gem Yard. Commands: resume, restart, music on|off, where, quit.");
  return g->Console->CreateCommand("resume", "", false, OnResume) &&
         g->Console->CreateCommand("restart", "", false, OnRestart) &&
         g->Console->CreateCommand("quit", "", false, OnQuit) &&
         g->Console->CreateCommand("where", "", false, OnWhere) &&
         (g->MusicCommand = g->Console->CreateCommand("music", "on", false, OnMusic)) != nullptr;
}

// ---- start-up ----------------------------------------------------------------------------

// The core, the window and the device, then the plug-ins on them, as in
// samples/Minimal; the window's messages run window -> console -> input.
bool OpenEngine(Game* g) {
  g->Core = dvNewCleared<dvCCore>();
  if (!g->Core->Init(4, 8, 32, 16, 4, 16, 16)) return false;
  g->Window = dvNewCleared<dvCPluginWindow>();
  g->Window->Init();
  g->Core->SetCaption("Gem Yard");
  g->Core->Width = kWidth;
  g->Core->Height = kHeight;
  g->Core->FullScreen = 0;
  g->Core->VSync = 1;
  g->Core->RefreshRate = 60;
  g->Core->WindowHandle = g->Window->Create();
  if (!g->Core->WindowHandle || !g->Core->D3D->CreateDevice(D3DMULTISAMPLE_NONE, 0, false)) {
    DV_ERROR("OpenEngine", "Failed to create the main window or the Direct3D device\n");
    return false;
  }
  g->Console = dvNewCleared<dvCPluginConsole>();
  g->Input = dvNewCleared<dvCPluginInput>();
  g->Timer = dvNewCleared<dvCPluginTimer>();
  g->Fonts = dvNewCleared<dvCPluginFontManager>();
  g->Sprites = dvNewCleared<dvCPluginSpriteManager>();
  g->Animations = dvNewCleared<dvCPluginUVAnimation>();
  g->Sounds = dvNewCleared<dvCPluginSoundManager>();
  g->Video = dvNewCleared<dvCPluginVideo>();
  if (!g->Console->Init(16, false) || !g->Input->Init() || !g->Timer->Init(true) || !g->Fonts->Init(4) ||
      !g->Sprites->Init(16) || !g->Animations->Init() || !g->Video->Init(4))
    return false;
  g->Sounds->Init(16, 32);  // false where there is no sound device: the game goes on silent
  g->Window->MessageHook = g->Console->GetWindowProc();
  g->Console->SetNextWindowProc(g->Input->GetWindowProc());
  g->Camera3D = g->Core->CameraManager->Create("3D Camera", 0, 0, kWidth, kHeight, 60.0f,
                                               float(kWidth) / float(kHeight), 0.1f, 100.0f,
                                               dvProjectionPerspective);
  g->Camera2D = g->Core->CameraManager->Create("2D Camera", 0, 0, kWidth, kHeight, 0.0f, 0.0f, -1.0f, 1.0f,
                                               dvProjectionScreen);
  if (!g->Camera3D || !g->Camera2D) return false;
  g->Camera3D->ClearColour = 0xFF6080B0;  // the sky
  g->Camera2D->ClearColour = 0xFF000000;
  return MakeConsole(g);
}

// The level is drawn as a model; its triangles, posed at rest in the file's
// own coordinates (the level stands at the origin), make the tree that the
// walking body and the camera test against.
bool BuildLevelTree(Game* g) {
  dvCModelManager* models = g->Core->ModelManager;
  const uint32_t count = models->Pose(g->Level, -1, 0.0f, nullptr, 0);
  float* corners = count ? static_cast<float*>(malloc(sizeof(float) * 3 * count)) : nullptr;
  static_assert(sizeof(dvCVector3) == 3 * sizeof(float), "a pose is packed vectors");
  const bool built = corners && models->Pose(g->Level, -1, 0.0f, corners, count) == count &&
                     g->LevelTree.Build(reinterpret_cast<const dvCVector3*>(corners), count, nullptr, count / 3);
  free(corners);
  if (!built) DV_ERROR("BuildLevelTree", "Failed to build the level's triangle tree\n");
  return built;
}

// Models, the level's tree, the screen's video. Names are looked for in data/,
// where the archives' members are catalogued as data/NAME.
bool LoadLevel(Game* g) {
  dvCModelManager* models = g->Core->ModelManager;
  g->Core->TextureManager->SetPath(";data/");
  models->PoseStaticFiles = true;  // the level is posed for its triangles: read it once
  g->Level = models->Load("level.glb");
  models->PoseStaticFiles = false;
  g->Screen = models->Load("screen.glb");
  g->HeroModel = models->Load("hero.glb");
  g->GemModel = models->Load("gem.glb");
  if (!g->Level || !g->Screen || !g->HeroModel || !g->GemModel || !BuildLevelTree(g)) return false;
  if (!g->Hero.Init(g->HeroModel) || g->HeroModel->NumClips <= ClipJump) {
    DV_ERROR("LoadLevel", "Failed to load the hero: hero.glb needs its four clips\n");
    return false;
  }
  // The screen's first material shows the video; the model holds a reference
  // to the stream's texture until it is destroyed. A video that cannot be
  // played (its error line says why) leaves the screen dark: the game goes on.
  g->ScreenVideo = g->Video->Create("screen.avi");
  if (g->ScreenVideo && g->Screen->NumMeshes && g->Screen->Meshes[0].NumMaterials)
    g->Video->ShowOnMaterial(g->ScreenVideo, &g->Screen->Meshes[0].Materials[0]);
  return true;
}

// The HUD: a coin turning through its sheet's 8 frames, hearts, two fonts.
bool LoadHud(Game* g) {
  g->Coin = g->Sprites->CreateSheet("coin", "coin.png", 8, 1, 8);
  g->Heart = g->Sprites->Create("heart", "heart.png");
  dvSUVAnimationDesc spin = {};
  spin.NumFrames = 8;
  spin.FramesPerSecond = 12.0f;
  spin.Playback = dvUVLoop;
  g->CoinSpin = g->Animations->Create("coin spin", spin);
  g->BigFont = g->Fonts->Create("title", "Arial", 40, 700);
  g->HudFont = g->Fonts->Create("hud", "Arial", 16, 700);
  return g->Coin && g->Heart && g->CoinSpin && g->BigFont && g->HudFont;
}

// Sounds and music. Without a sound device every call answers null, and the
// game plays on silent.
void LoadSounds(Game* g) {
  dvCPluginSoundManager* sounds = g->Sounds;
  g->PickSound = sounds->Create("pick.wav");
  g->JumpSound = sounds->Create("jump.wav");
  g->HurtSound = sounds->Create("hurt.wav");
  g->HumSound = sounds->Create("hum.wav");
  sounds->FollowCamera(g->Camera3D);  // heard where the camera stands
  sounds->SetRolloff(1.0f);
  g->Music = sounds->OpenMusic("music.ogg", true);
  if (g->Music) {
    g->Music->SetVolume(0.35f);
    g->Music->Play();
  }
}

bool Startup(Game* g) {
  if (!OpenEngine(g) || !LoadLevel(g) || !LoadHud(g)) return false;
  LoadSounds(g);
  g->TitleVideo = g->Video->Create("title.avi");  // without it, the title shows the sky
  g->Video->Play(g->TitleVideo, true);
  g->Mode = ModeTitle;
  DV_LOG("Startup", "Game: title\n");
  return true;
}

// ---- play --------------------------------------------------------------------------------

// The hero at the start with full health, every gem back in its place and humming.
void StartLevel(Game* g) {
  StopHums(g);
  g->Body.Clear();
  g->Body.Init(kStart, kHeroRadius);
  g->Heading = 0.0f;
  g->Follow.Init(kStart, g->Heading);
  g->Follow.Pitch = -20.0f;
  g->Follow.Distance = 5.0f;
  g->Score = g->GemsTaken = 0;
  g->Health = kFullHealth;
  g->PadTime = 0.0f;
  g->Clip = -1;
  for (uint32_t i = 0; i < kNumGems; ++i) {
    g->Gems[i].Position = kGemPlaces[i];
    g->Gems[i].Taken = false;
  }
  StartHums(g);
  if (g->TitleVideo) g->Video->Pause(g->TitleVideo);
  g->Video->Play(g->ScreenVideo, true);
  if (g->Music && !strcmp(g->MusicCommand->Value, "on")) g->Music->Resume();
  g->Mode = ModePlay;
  DV_LOG("StartLevel", "Game: started, %u gems to find\n", kNumGems);
}

// Back at the start with full health; the gems taken stay taken.
void Die(Game* g) {
  DV_LOG("Die", "Game: died (score %u)\n", g->Score);
  g->Body.Init(kStart, kHeroRadius);
  g->Heading = 0.0f;
  g->Health = kFullHealth;
  g->PadTime = 0.0f;
}

void PlayClip(Game* g, int32_t clip) {
  if (g->Clip == clip) return;
  g->Clip = clip;
  g->Hero.Play(clip, clip != ClipJump);  // the jump plays once and holds its last pose
}

// Turn, walk or run, jump; the walking body does the rest (gravity, floors,
// walls, steps), and the clip follows what the hero does.
void MoveHero(Game* g, float seconds) {
  const dvCButtonState* keys = g->Input->Keys;
  const float turn = float((keys['A'].Down || keys[VK_LEFT].Down) - (keys['D'].Down || keys[VK_RIGHT].Down));
  const bool forward = keys['W'].Down || keys[VK_UP].Down, back = keys['S'].Down || keys[VK_DOWN].Down;
  const bool run = keys[VK_SHIFT].Down;
  g->Heading += turn * kTurnSpeed * seconds;  // a positive heading turns left, seen from above
  const float speed = forward ? (run ? kRunSpeed : kWalkSpeed) : back ? -kBackSpeed : 0.0f;
  const float radians = g->Heading * 0.0174532925f;
  const dvCVector3 walk = {sinf(radians) * speed, 0.0f, cosf(radians) * speed};
  if (keys[VK_SPACE].Pressed && g->Body.Jump(kJumpSpeed)) {
    g->Sounds->Play(g->JumpSound, dvSoundPlayDefaults());
    g->Hero.Play(ClipJump, false);  // from its start, even straight after a landing
    g->Clip = ClipJump;
  }
  g->Body.Move(g->LevelTree, walk, seconds);
  if (!g->Body.OnGround) PlayClip(g, ClipJump);
  else PlayClip(g, speed == 0.0f ? ClipIdle : (forward && run) ? ClipRun : ClipWalk);
  g->Hero.Advance(seconds);
  if (g->Body.Position.y < -10.0f) Die(g);  // fell out of the yard
}

// A gem within reach is picked: its hum stops, its chime plays where it was.
void PickGems(Game* g) {
  const dvCVector3& p = g->Body.Position;
  for (uint32_t i = 0; i < kNumGems; ++i) {
    Gem& gem = g->Gems[i];
    const float dx = gem.Position.x - p.x, dy = gem.Position.y - p.y, dz = gem.Position.z - p.z;
    if (gem.Taken || dx * dx + dz * dz > kPickDistance * kPickDistance || fabsf(dy) > 1.5f) continue;
    gem.Taken = true;
    g->Sounds->Stop(gem.Hum);
    dvSoundPlay chime = dvSoundPlayDefaults();
    chime.MinDistance = 8.0f;  // at full volume: the camera is a few units away
    g->Sounds->Play3D(g->PickSound, gem.Position, chime);
    g->Score += kGemScore;
    ++g->GemsTaken;
    DV_LOG("PickGems", "Game: picked gem %u (%u of %u)\n", i + 1, g->GemsTaken, kNumGems);
    DV_LOG("PickGems", "Game: score %u\n", g->Score);
    if (g->GemsTaken == kNumGems) {
      g->Mode = ModeDone;
      if (g->Music) g->Music->Fade(0.1f, 2.0f, false);
      DV_LOG("PickGems", "Game: level done (score %u)\n", g->Score);
    }
  }
}

// Standing on a red pad costs a heart at once and one a second after; the
// last one lost, the hero dies.
void HurtOnPads(Game* g, float seconds) {
  const dvCVector3& p = g->Body.Position;
  bool onPad = false;
  for (const float* pad : kPads)
    onPad |= g->Body.OnGround && fabsf(p.x - pad[0]) < pad[2] && fabsf(p.z - pad[1]) < pad[2];
  if (!onPad) {
    g->PadTime = 0.0f;
    return;
  }
  g->PadTime -= seconds;
  if (g->PadTime > 0.0f) return;
  g->PadTime = 1.0f;
  --g->Health;
  g->Sounds->Play(g->HurtSound, dvSoundPlayDefaults());
  DV_LOG("HurtOnPads", "Game: hurt, health %d\n", g->Health);
  if (g->Health <= 0) Die(g);
}

// What the keys do in each mode, once a frame. The console, while open,
// takes every key and holds the game.
bool Update(void* user, double frameSeconds) {
  Game* g = static_cast<Game*>(user);
  const dvCButtonState* keys = g->Input->Keys;
  const float seconds = float(frameSeconds > 0.1 ? 0.1 : frameSeconds);
  const bool go = keys[VK_RETURN].Pressed || keys[VK_SPACE].Pressed;
  if (g->Console->IsOpen) Pause(g);
  switch (g->Mode) {
    case ModeTitle:
      if (keys[VK_ESCAPE].Pressed) g->Core->Quit = 1;
      else if (go) StartLevel(g);
      return true;
    case ModePaused:
      if (g->Console->IsOpen) return true;
      if (keys[VK_ESCAPE].Pressed) g->Core->Quit = 1;
      else if (go) Resume(g);
      return true;
    case ModeDone:
      if (keys[VK_ESCAPE].Pressed) g->Core->Quit = 1;
      else if (keys[VK_RETURN].Pressed) StartLevel(g);
      break;
    case ModePlay:
      if (keys[VK_ESCAPE].Pressed) {
        Pause(g);
        return true;
      }
      MoveHero(g, seconds);
      PickGems(g);
      HurtOnPads(g, seconds);
      break;
  }
  g->Seconds += seconds;
  // The camera follows from behind and above, in front of any wall between.
  const dvCVector3 feet = {g->Body.Position.x, g->Body.Position.y - kHeroRadius, g->Body.Position.z};
  g->Follow.Yaw = g->Heading;
  g->Follow.Target = feet;
  g->Follow.Apply(g->Camera3D, &g->LevelTree);
  return true;
}

// ---- drawing -----------------------------------------------------------------------------

// The 3D pass, inside the 3D camera's Begin and End: the level, the screen,
// the gems (turning and bobbing) and the posed hero, drawn in one go.
bool DrawWorld(void* user, dvCCamera*) {
  Game* g = static_cast<Game*>(user);
  if (g->Mode == ModeTitle) return true;
  dvCModelManager* models = g->Core->ModelManager;
  dvCMatrix world;
  world.Identity();
  models->Queue(g->Level, world);
  const dvCVector3 screenPlace = {0.0f, 0.3f, 14.9f}, facingIn = {0.0f, 180.0f, 0.0f};
  world.RotateTranslate(facingIn, screenPlace, dvMatrixSet);
  models->Queue(g->Screen, world);
  for (const Gem& gem : g->Gems) {
    if (gem.Taken) continue;
    const dvCVector3 spin = {0.0f, g->Seconds * 90.0f, 0.0f};
    const dvCVector3 bob = {gem.Position.x, gem.Position.y + 0.1f * sinf(g->Seconds * 3.0f), gem.Position.z};
    world.RotateTranslate(spin, bob, dvMatrixSet);
    models->Queue(g->GemModel, world);
  }
  const dvCVector3 turn = {0.0f, g->Heading, 0.0f};
  const dvCVector3 feet = {g->Body.Position.x, g->Body.Position.y - kHeroRadius, g->Body.Position.z};
  world.RotateTranslate(turn, feet, dvMatrixSet);
  g->Hero.Queue(world);
  models->DrawQueued();
  return true;
}

void Text(dvCFont* font, const char* text, float x, float y, uint32_t colour) {
  font->RenderText(text, x, y, 0.0f, 0.0f, false, colour);
}

// Centred across the screen.
void Centred(dvCFont* font, const char* text, float y, uint32_t colour) {
  Text(font, text, (float(kWidth) - float(font->GetTextWidth(text))) * 0.5f, y, colour);
}

void DrawHud(Game* g) {
  char line[64];
  g->Sprites->Draw(g->Coin, g->CoinSpin, dvSpriteAt(16.0f, 16.0f));
  snprintf(line, sizeof(line), "%u", g->Score);
  Text(g->HudFont, line, 56.0f, 22.0f, 0xFFFFE060);
  snprintf(line, sizeof(line), "Gems %u / %u", g->GemsTaken, kNumGems);
  Text(g->HudFont, line, 16.0f, 56.0f, 0xFFFFFFFF);
  for (int i = 0; i < kFullHealth; ++i) {
    dvSSpriteDraw heart = dvSpriteAt(float(kWidth) - 48.0f - 40.0f * float(i), 16.0f);
    if (i >= g->Health) heart.Colour = 0x50FFFFFF;  // a heart lost, faded
    g->Sprites->Draw(g->Heart, 0u, heart);
  }
  g->Sprites->Render();  // the pictures first, the text over them
  if (g->Mode == ModePaused && !g->Console->IsOpen) {
    Centred(g->BigFont, "PAUSED", 300.0f, 0xFFFFFFFF);
    Centred(g->HudFont, "Return: resume    Escape: quit    the key left of 1: console", 360.0f, 0xFFFFFFFF);
  }
  if (g->Mode == ModeDone) {
    snprintf(line, sizeof(line), "Every gem found! Score %u", g->Score);
    Centred(g->BigFont, line, 300.0f, 0xFFFFE060);
    Centred(g->HudFont, "Return: play again    Escape: quit", 360.0f, 0xFFFFFFFF);
  }
}

// The title video across the screen (where it could be opened), the name over it.
void DrawTitle(Game* g) {
  if (g->TitleVideo) {
    const dvSSpriteRect frame = {0.0f, 0.0f, float(g->TitleVideo->Width), float(g->TitleVideo->Height)};
    dvSSpriteDraw how = dvSpriteAt(0.0f, 0.0f);
    how.Width = float(kWidth);
    how.Height = float(kHeight);
    how.Flags = dvSpriteLinear;
    g->Sprites->DrawTexture(g->TitleVideo->Texture, &frame, how);
    g->Sprites->Render();
  }
  Centred(g->BigFont, "GEM YARD", 280.0f, 0xFFFFFFFF);
  Centred(g->HudFont, "Return or Space to start", 360.0f, 0xFFFFFFFF);
}

// The 2D pass over it: the title or the HUD; the loop draws the console on top.
bool DrawScreen(void* user, dvCCamera*) {
  Game* g = static_cast<Game*>(user);
  if (g->Mode == ModeTitle) DrawTitle(g);
  else DrawHud(g);
  return true;
}

// ---- the frame loop ----------------------------------------------------------------------

// The engine's frame loop runs the frames: input, messages, the timer, the
// console, sounds, videos and UV animations, then Update, present, a device
// reset for every plug-in given when the device was lost, and the two
// passes. Escape is the game's own key (pause, then quit), not the loop's.
bool Run(Game* g) {
  dvCFrameLoop loop;
  loop.Clear();
  loop.Window = g->Window;
  loop.Input = g->Input;
  loop.Timer = g->Timer;
  loop.Console = g->Console;
  loop.Sounds = g->Sounds;
  loop.Video = g->Video;
  loop.UVAnimation = g->Animations;
  loop.Fonts = g->Fonts;
  loop.Sprites = g->Sprites;
  loop.Camera3D = g->Camera3D;
  loop.Camera2D = g->Camera2D;
  loop.QuitKey = 0;
  loop.FullScreenKey = VK_F1;
  loop.ScreenshotKey = VK_F11;
  snprintf(loop.ScreenshotPrefix, sizeof(loop.ScreenshotPrefix), "GemYard");
  loop.User = g;
  loop.Update = Update;
  loop.Draw3D = DrawWorld;
  loop.Draw2D = DrawScreen;
  return loop.Run();
}

// ---- shutting down -----------------------------------------------------------------------

// The reverse of Startup; every step accepts what a failed start-up left.
void Shutdown(Game* g) {
  DV_LOG("Shutdown", "Game: quit (score %u)\n", g->Score);
  if (g->Sounds) {
    g->Sounds->StopAll();
    g->Sounds->CloseMusic(&g->Music);
    for (dvCSoundSample** s : {&g->HumSound, &g->HurtSound, &g->JumpSound, &g->PickSound})
      if (*s) g->Sounds->Destroy(s);
  }
  if (g->Sprites) {
    for (dvCSprite** s : {&g->Heart, &g->Coin})
      if (*s) g->Sprites->Destroy(s);
  }
  if (g->Animations && g->CoinSpin) g->Animations->Destroy(&g->CoinSpin);
  if (g->Fonts) {
    for (dvCFont** f : {&g->HudFont, &g->BigFont})
      if (*f) g->Fonts->Destroy(f);
  }
  g->Hero.Shutdown();
  g->LevelTree.Shutdown();
  if (g->Core && g->Core->ModelManager) {
    for (dvCModel** m : {&g->GemModel, &g->HeroModel, &g->Screen, &g->Level})
      if (*m) g->Core->ModelManager->Destroy(m);
  }
  if (g->Video) {
    for (dvCVideoStream** v : {&g->TitleVideo, &g->ScreenVideo})
      if (*v) g->Video->Destroy(v);
  }
  for (dvCCamera** c : {&g->Camera2D, &g->Camera3D})
    if (*c) g->Core->CameraManager->Destroy(c);
  if (g->Console) g->Console->SetNextWindowProc(DefWindowProcA);
  if (g->Window) g->Window->MessageHook = DefWindowProcA;
  dvShutdownAndRelease(g->Video);
  dvShutdownAndRelease(g->Sounds);
  dvShutdownAndRelease(g->Animations);
  dvShutdownAndRelease(g->Sprites);
  dvShutdownAndRelease(g->Fonts);
  dvShutdownAndRelease(g->Timer);
  dvShutdownAndRelease(g->Input);
  dvShutdownAndRelease(g->Console);
  if (g->Core && g->Core->D3D) g->Core->D3D->ReleaseDevice();
  if (g->Window) {
    g->Window->Destroy();
    dvShutdownAndRelease(g->Window);
  }
  dvShutdownAndRelease(g->Core);  // reports any resource never destroyed
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  dvInstallCrashTrace();  // a crash leaves its cause in dvError.txt
  Game* g = &g_Game;
  const bool played = Startup(g) && Run(g);
  Shutdown(g);
  return played ? 0 : 1;
}
