/// \file
/// Texture-coordinate animations: named animations that scroll, rotate or
/// scale texture coordinates over time, or step through a sheet's frames at
/// a rate, advanced once a frame by the timer's frame time. Sprites and quads
/// take an animation when they are queued; anything else (a model material)
/// reads its evaluated texture transform with Transform and its frame with
/// Frame. Owned by the application; its block of entries (Capacity of them,
/// 8 unless SetCapacity says otherwise before the first Create) is allocated
/// by the first Create and freed at shut-down.
#pragma once

#include <stdint.h>

#include "dvSpriteDraw.h"

/// Values of dvSUVAnimationDesc::Playback.
enum : uint32_t {
  dvUVLoop = 0,      ///< frames and time wrap round
  dvUVOnce = 1,      ///< stops at the last frame (time keeps running for the motion)
  dvUVPingPong = 2,  ///< frames run forward, then back, and again
};

/// What an animation does, as rates per second. The texture transform at
/// time t (seconds) is: scale by (1 + ScaleU sin(2 pi ScaleHz t), 1 + ScaleV
/// sin(...)) and rotate by RotateDegrees * t (clockwise on the texture, v
/// down) about the pivot, then move by (ScrollU t, ScrollV t), all in units of
/// the source rectangle. The frame at time t is FirstFrame + the step
/// floor(t * FramesPerSecond) played as Playback says over NumFrames frames.
struct dvSUVAnimationDesc {
  float ScrollU;               ///< source rectangles per second, along u
  float ScrollV;               ///< source rectangles per second, along v
  float RotateDegrees;         ///< per second
  float PivotU;                ///< of turning and scaling; 0.5, 0.5: the rectangle's centre
  float PivotV;                ///< of turning and scaling
  float ScaleU;                ///< amplitude of the pulsing scale along u; 0: none
  float ScaleV;                ///< amplitude of the pulsing scale along v; 0: none
  float ScaleHz;               ///< pulses per second
  uint32_t FirstFrame;         ///< of the sprite's frames
  uint32_t NumFrames;          ///< 0 or 1: no frame stepping
  float FramesPerSecond;       ///< frame steps a second
  uint32_t Playback;           ///< dvUV* playback value
};

/// One named animation.
struct dvCUVAnimation {
  char Name[256];              ///< empty: free entry
  dvSUVAnimationDesc Desc;     ///< what it does
  double Time;                 ///< seconds played
  float Speed;                 ///< 1: real time; 0: held
};

/// The texture transform desc gives at time seconds.
dvSUVTransform dvUVAnimationTransform(const dvSUVAnimationDesc& desc, double seconds);
/// The frame desc shows at time seconds.
uint32_t dvUVAnimationFrame(const dvSUVAnimationDesc& desc, double seconds);

/// \copydoc dvCPluginUVAnimation.h
class dvCPluginUVAnimation {
 public:
  void* Entries;     ///< heap block of dvCUVAnimation owned by the plug-in; null after Init
  int32_t Capacity;  ///< entries, 8 after Init

  /// Sets every field to zero.
  void Clear();
  /// Clears and sets the capacity. Always true.
  bool Init();
  /// Frees the entries, if any, and clears.
  void Shutdown();

  /// Before the first Create: room for capacity animations (1 .. 4096). False
  /// after a warning once entries exist or for a capacity out of range.
  bool SetCapacity(int32_t capacity);
  /// A new animation playing from time 0 at speed 1, or the existing one of
  /// that name unchanged. Null after an error line: an empty name, every
  /// entry in use, no memory.
  dvCUVAnimation* Create(const char* name, const dvSUVAnimationDesc& desc);
  /// The live animation of that name, or null.
  dvCUVAnimation* Get(const char* name) const;
  /// Frees the entry and sets *animation to null.
  void Destroy(dvCUVAnimation** animation);
  /// Once a frame: moves every animation on by seconds (the timer's FrameTime) times its speed.
  void Update(double seconds);
  /// The animation's texture transform now.
  static dvSUVTransform Transform(const dvCUVAnimation* animation);
  /// The frame the animation shows now.
  static uint32_t Frame(const dvCUVAnimation* animation);
};
