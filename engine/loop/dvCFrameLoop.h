/// \file
/// Frame loop: one call that runs a program's frames until it quits. Each
/// frame polls input, pumps the window messages, advances the timer, the
/// console, the sounds, the videos and the UV animations, calls the
/// program's update, presents the frame drawn before, recovers a lost device
/// (every plug-in it was given and the device wrapper, with its shader and
/// model managers, give back their device objects and make them again; every
/// camera on the old back buffer moves to the new one), then draws the 3D
/// pass and the 2D pass, calling the program's drawing in each. The program
/// fills in the plug-ins it made (any may stay null) and its callbacks, plain
/// functions with a user pointer, and calls Run. A program that wants its own
/// loop can call Frame once per turn, or keep a loop of its own.
#pragma once

#include <windows.h>
#include <stdint.h>

class dvCCamera;
class dvCPluginConsole;
class dvCPluginDebug;
class dvCPluginFontManager;
class dvCPluginInput;
class dvCPluginQuadManager;
class dvCPluginSoundManager;
class dvCPluginSpriteManager;
class dvCPluginTimer;
class dvCPluginUVAnimation;
class dvCPluginVideo;
class dvCPluginWindow;

/// The program's update, once a frame after the plug-ins': `seconds` since
/// the last frame (the timer's FrameTime when the loop has a timer), at most
/// a quarter of a second, so that nothing jumps after a stall. False reports
/// a failure: the loop ends and Run returns false.
typedef bool (*dvFrameUpdateFunction)(void* user, double seconds);
/// The program's drawing in one pass, between the camera's Begin and End;
/// `camera` is the camera manager's current camera. False ends the loop
/// after this pass, as a failure.
typedef bool (*dvFrameDrawFunction)(void* user, dvCCamera* camera);
/// Before or after a device reset: the program's own device objects (those
/// in D3DPOOL_DEFAULT, its own render targets) go and come back here.
typedef void (*dvFrameDeviceFunction)(void* user);

/// \copydoc dvCFrameLoop.h
class dvCFrameLoop {
 public:
  dvCPluginWindow* Window;        ///< for ToggleFullScreen (the display mode and window style)
  dvCPluginInput* Input;          ///< polled first each frame; its keys drive QuitKey and the others
  dvCPluginTimer* Timer;          ///< updated after the message pump; gives the update its seconds
  dvCPluginConsole* Console;      ///< updated, drawn last in the 2D pass, reset with the device
  dvCPluginSoundManager* Sounds;  ///< updated (finished voices, streamed music)
  dvCPluginVideo* Video;          ///< updated; its streams wait while the device resets
  dvCPluginUVAnimation* UVAnimation;  ///< advanced by the frame's seconds
  dvCPluginDebug* Debug;              ///< drawn in both passes after the program; reset with the device
  dvCPluginFontManager* Fonts;        ///< reset with the device
  dvCPluginQuadManager* Quads;        ///< what is queued is drawn in the 3D pass; reset with the device
  dvCPluginSpriteManager* Sprites;    ///< what is queued is drawn in the 2D pass; reset with the device
  dvCCamera* Camera3D;  ///< the first pass; null: none
  dvCCamera* Camera2D;  ///< the second pass, over the first; null: none
  DWORD Clear3D;        ///< Begin's flags for the 3D pass; target and depth after Clear
  DWORD Clear2D;        ///< Begin's flags for the 2D pass; depth only after Clear

  void* User;                          ///< handed to every callback
  dvFrameUpdateFunction Update;        ///< may be null
  dvFrameDrawFunction Draw3D;          ///< may be null
  dvFrameDrawFunction Draw2D;          ///< may be null
  dvFrameDeviceFunction OnLostDevice;  ///< first thing before a reset; may be null
  dvFrameDeviceFunction OnResetDevice; ///< last thing after a reset; may be null

  uint32_t BackgroundSleep; ///< milliseconds slept each frame while the window is inactive; 50 after Clear
  uint32_t LostDeviceSleep; ///< milliseconds slept each frame while the device is lost; 100 after Clear
  uint32_t QuitKey;        ///< virtual key that sets the core's Quit; VK_ESCAPE after Clear, 0: none
  uint32_t FullScreenKey;  ///< virtual key for ToggleFullScreen; 0 (none) after Clear
  uint32_t ScreenshotKey;  ///< virtual key that saves a screenshot; 0 (none) after Clear
  char ScreenshotPrefix[64];  ///< the screenshot's file-name prefix; "Screenshot" after Clear

  uint64_t Frames;     ///< frames run since Clear
  uint32_t Resets;     ///< device resets that succeeded since Clear
  bool ResetPending;   ///< the device needs a reset before the next frame is drawn
  bool ResetFailed;    ///< the last reset failed: its retries write no line
  int64_t LastTicks;   ///< performance counter at the last frame, without a timer

  /// Zeroes the loop, then sets the defaults: both passes' clear flags, the
  /// background and lost-device sleeps, Escape as the quit key and the screenshot prefix.
  void Clear();
  /// Runs Frame until the core's Quit flag is set (the quit key, the
  /// console's command, the program, or the window closing) and returns true;
  /// the frame in which Quit is set is still drawn. False after an error
  /// line when a callback reported failure, or at once without a core or a
  /// device.
  bool Run();
  /// One frame: the update pass, present, the device check and the two
  /// passes. False after an error line when a callback reported failure, or
  /// without a core or a device.
  bool Frame();
  /// Asks for a reset before the next frame is drawn (after a change of the
  /// device wrapper's presentation parameters). It runs as soon as the device
  /// allows.
  void RequestReset();
  /// Switches between full screen and a window: the core's flag, the
  /// presentation parameters and the window (with Window), then a reset.
  /// False, with everything as it was, when the display refuses the mode (its
  /// error line is the window plug-in's) or there is no window plug-in.
  bool ToggleFullScreen();
  /// The reset sequence: the program's OnLostDevice, then every plug-in's and
  /// the device wrapper's, the device's Reset, the device wrapper's and the
  /// plug-ins' OnResetDevice in the reverse order, every camera that drew
  /// into the old back buffer or depth surface moved to the new one, and the
  /// program's OnResetDevice. False when the device refused the reset (it is
  /// tried again next frame).
  bool ResetDevice();

 private:
  bool UpdatePass(double* seconds);
  bool DrawPasses();
  void CheckDevice();
  double MeasureSeconds();
};
