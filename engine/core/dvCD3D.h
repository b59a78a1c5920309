/// \file
/// Direct3D wrapper: the Direct3D 9 object, the one device, its presentation
/// parameters and the back-buffer and depth-stencil surfaces the cameras use.
/// The core creates it and calls Init/Shutdown; the application creates and
/// releases the device and drives resets: OnLostDevice, the device's Reset
/// with PresentParams, OnResetDevice. Around a reset it also tells the shader
/// and model managers, whose effects and declarations do not survive one.
#pragma once

#include <windows.h>
#include <d3d9.h>
#include <stddef.h>
#include <stdint.h>

/// \copydoc dvCD3D.h
class dvCD3D {
 public:
  IDirect3D9* Direct3D;             ///< created by Init, released by Shutdown
  IDirect3DDevice9* Device;         ///< null before CreateDevice and after ReleaseDevice
  IDirect3DSurface9* BackBuffer;    ///< render target 0, re-acquired after a reset
  IDirect3DSurface9* DepthStencil;  ///< automatic depth-stencil surface
  D3DPRESENT_PARAMETERS PresentParams;  ///< for Reset; set by CreateDevice and ToggleFullScreen
  D3DCAPS9 Caps;                        ///< of the hardware device, read by CreateDevice
  uint32_t AdapterOrdinal;              ///< adapter the device was created on
  uint32_t NumSimultaneousRTs;          ///< targets bound at once, at most dvMaxRenderTargets

  /// Sets every field to zero.
  void Clear();
  /// Creates the Direct3D 9 object; false after an error line when that fails.
  bool Init();
  /// Releases the Direct3D object; release the device before (ReleaseDevice).
  void Shutdown();

  /// Creates the device for the core's window and display settings (the
  /// PerfHUD adapter and the reference device when asked to search for one), sets
  /// the default render states and calls OnResetDevice. False, with no device
  /// created, when there is no Direct3D object or core, a device exists already, or
  /// a format check or the creation fails; the caller reports it.
  bool CreateDevice(uint32_t multiSampleQuality, bool searchPerfHUD);
  /// The same, with multisampling chosen by name and level: `multiSample`
  /// D3DMULTISAMPLE_NONE draws one sample per pixel (the cheapest picture),
  /// D3DMULTISAMPLE_2_SAMPLES .. D3DMULTISAMPLE_16_SAMPLES that many, and
  /// D3DMULTISAMPLE_NONMASKABLE whatever the driver makes of it (the two-
  /// argument form's choice: several samples on most drivers, even at
  /// quality 0). `quality` is clamped below the levels the adapter offers for
  /// that type. A type the adapter does not offer fails with an error line
  /// naming it, and no device is made.
  bool CreateDevice(D3DMULTISAMPLE_TYPE multiSample, uint32_t quality, bool searchPerfHUD);
  /// Before a Reset or the device's release: tells the shader and model managers
  /// and releases BackBuffer and DepthStencil. Harmless when called twice.
  void OnLostDevice();
  /// After creation or a Reset: sets the default render states, re-acquires
  /// BackBuffer and DepthStencil and tells the model and shader managers. Does
  /// nothing without a device.
  void OnResetDevice();
  /// Calls OnLostDevice and releases the device; does nothing without one.
  void ReleaseDevice();
  /// Flips the core's FullScreen flag and PresentParams; takes effect at the next
  /// Reset.
  void ToggleFullScreen();
  /// Writes render target `renderTarget` as a BMP named from the prefix and
  /// the local time; false when nothing was written.
  bool SaveScreenshot(const char* prefix, uint32_t renderTarget);

  /// Largest quality the device accepts for `levels` quality levels.
  static uint32_t ClampMultiSampleQuality(uint32_t requested, uint32_t levels);
  /// "prefix_YYYYMMDD_HHMMSS.bmp"; a name already taken on disk gets "_2",
  /// "_3", ... before ".bmp" so that no screenshot overwrites another.
  /// False when the name does not fit in `size`.
  static bool BuildScreenshotName(char* name, size_t size, const char* prefix,
                                  const SYSTEMTIME& time);
};

/// A camera holds this many render-target entries.
const uint32_t dvMaxRenderTargets = 16;
