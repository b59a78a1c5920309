#include "dvCD3D.h"

#include <d3dx9.h>
#include <stdio.h>
#include <string.h>

#include "dvCCore.h"
#include "dvCModelManager.h"
#include "dvCShaderManager.h"
#include "dvLog.h"

static_assert(D3D_SDK_VERSION == 32, "the engine is built against SDK version 32");

namespace {

const D3DFORMAT kDisplayFormat = D3DFMT_X8R8G8B8;
const D3DFORMAT kDepthStencilFormat = D3DFMT_D24S8;
// More numbered screenshots than anyone takes in one second.
const int kMaxScreenshotsPerSecond = 1000;

bool FileExists(const char* name) {
  return GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES;
}

// A device reset puts render states back to Direct3D's defaults, so these are set again after each
// one. With reference 0 and GREATER, the alpha test drops pixels with alpha 0 and keeps those from
// 1 up.
void SetDefaultRenderStates(IDirect3DDevice9* device) {
  device->SetRenderState(D3DRS_ALPHAREF, 0);
  device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
}

}  // namespace

// Overwrites the interface pointers without releasing them, so whatever they hold must be released
// first. The memset relies on the class staying plain data, without virtual methods.
void dvCD3D::Clear() { memset(this, 0, sizeof(*this)); }

bool dvCD3D::Init() {
  DV_LOG("dvCD3D::Init", "Initializing dvCD3D\n");
  Clear();
  Direct3D = Direct3DCreate9(D3D_SDK_VERSION);
  if (!Direct3D) {
    DV_ERROR("dvCD3D::Init", "Failed to create Direct3D9\n");
    return false;
  }
  return true;
}

// The device must already be gone (ReleaseDevice): the managers it would
// notify are shut down before this runs.
void dvCD3D::Shutdown() {
  DV_LOG("dvCD3D::Shutdown", "Shutting down dvCD3D\n");
  if (Direct3D) Direct3D->Release();
  Clear();
}

// Valid qualities run from 0 to levels - 1: with 4 levels a request of 7 gives 3 and a request of
// 2 stays 2. Zero levels returns early because levels - 1 would wrap to the largest uint32_t and
// let the request through.
uint32_t dvCD3D::ClampMultiSampleQuality(uint32_t requested, uint32_t levels) {
  if (levels == 0) return 0;
  return requested < levels - 1 ? requested : levels - 1;
}

// The test program's multisampling, kept as it always was: non-maskable at
// the quality its settings give.
bool dvCD3D::CreateDevice(uint32_t multiSampleQuality, bool searchPerfHUD) {
  return CreateDevice(D3DMULTISAMPLE_NONMASKABLE, multiSampleQuality, searchPerfHUD);
}

// Each failing check ends creation with false; the caller reports it. A
// multisampling type that cannot be had also gets a line naming it: a
// program that asked for one by name sees only the false.
bool dvCD3D::CreateDevice(D3DMULTISAMPLE_TYPE multiSample, uint32_t multiSampleQuality, bool searchPerfHUD) {
  if (!Direct3D || !g_pCore || Device) return false;
  // NONE (0), NONMASKABLE (1), 2 .. 16 samples: every name there is.
  if ((DWORD)multiSample > (DWORD)D3DMULTISAMPLE_16_SAMPLES) {
    DV_ERROR("dvCD3D::CreateDevice", "Unknown multisample type %d\n", (int)multiSample);
    return false;
  }
  UINT adapter = 0;
  D3DDEVTYPE deviceType = D3DDEVTYPE_HAL;
  if (searchPerfHUD) {
    const UINT count = Direct3D->GetAdapterCount();
    for (UINT i = 0; i < count; ++i) {
      D3DADAPTER_IDENTIFIER9 identifier;
      memset(&identifier, 0, sizeof(identifier));
      if (FAILED(Direct3D->GetAdapterIdentifier(i, 0, &identifier))) continue;
      if (strstr(identifier.Description, "PerfHUD")) {
        adapter = i;
        deviceType = D3DDEVTYPE_REF;
        break;
      }
    }
  }
  AdapterOrdinal = adapter;
  const BOOL windowed = g_pCore->FullScreen ? FALSE : TRUE;

  if (FAILED(Direct3D->CheckDeviceType(adapter, deviceType, kDisplayFormat, kDisplayFormat,
                                       windowed)))
    return false;
  if (FAILED(Direct3D->CheckDeviceFormat(adapter, deviceType, kDisplayFormat,
                                         D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                         kDepthStencilFormat)))
    return false;
  if (FAILED(Direct3D->CheckDepthStencilMatch(adapter, deviceType, kDisplayFormat,
                                              kDisplayFormat, kDepthStencilFormat)))
    return false;
  // The capabilities are those of the hardware device, also for the
  // reference device on a PerfHUD adapter.
  if (FAILED(Direct3D->GetDeviceCaps(adapter, D3DDEVTYPE_HAL, &Caps))) return false;
  D3DDISPLAYMODE mode;
  if (FAILED(Direct3D->GetAdapterDisplayMode(adapter, &mode))) return false;
  DWORD qualityLevels = 0;
  if (FAILED(Direct3D->CheckDeviceMultiSampleType(adapter, D3DDEVTYPE_HAL, mode.Format, windowed,
                                                  multiSample, &qualityLevels))) {
    if (multiSample != D3DMULTISAMPLE_NONMASKABLE)
      DV_ERROR("dvCD3D::CreateDevice", "The adapter offers no multisampling of type %d\n", (int)multiSample);
    return false;
  }
  // A camera holds at most dvMaxRenderTargets entries.
  NumSimultaneousRTs = Caps.NumSimultaneousRTs < dvMaxRenderTargets ? Caps.NumSimultaneousRTs
                                                                     : dvMaxRenderTargets;

  memset(&PresentParams, 0, sizeof(PresentParams));
  PresentParams.BackBufferWidth = g_pCore->Width;
  PresentParams.BackBufferHeight = g_pCore->Height;
  PresentParams.BackBufferFormat = kDisplayFormat;
  PresentParams.BackBufferCount = 1;
  PresentParams.MultiSampleType = multiSample;
  PresentParams.MultiSampleQuality = ClampMultiSampleQuality(multiSampleQuality, qualityLevels);
  PresentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
  PresentParams.hDeviceWindow = g_pCore->WindowHandle;
  PresentParams.Windowed = windowed;
  PresentParams.EnableAutoDepthStencil = TRUE;
  PresentParams.AutoDepthStencilFormat = kDepthStencilFormat;
  PresentParams.Flags = 0;
  PresentParams.FullScreen_RefreshRateInHz = g_pCore->FullScreen ? g_pCore->RefreshRate : 0;
  PresentParams.PresentationInterval =
      g_pCore->VSync ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;

  const DWORD behaviour = (Caps.VertexProcessingCaps ? D3DCREATE_HARDWARE_VERTEXPROCESSING
                                                     : D3DCREATE_SOFTWARE_VERTEXPROCESSING) |
                          D3DCREATE_MULTITHREADED;
  if (FAILED(Direct3D->CreateDevice(adapter, deviceType, g_pCore->WindowHandle, behaviour,
                                    &PresentParams, &Device))) {
    Device = nullptr;
    return false;
  }
  OnResetDevice();
  return true;
}

void dvCD3D::OnResetDevice() {
  if (!Device) return;
  SetDefaultRenderStates(Device);
  // GetRenderTarget adds a reference; the null test keeps a repeated call from taking a second
  // one.
  if (!BackBuffer) Device->GetRenderTarget(0, &BackBuffer);
  if (!DepthStencil) Device->GetDepthStencilSurface(&DepthStencil);
  if (g_pCore && g_pCore->ModelManager) g_pCore->ModelManager->OnResetDevice();
  if (g_pCore && g_pCore->ShaderManager) g_pCore->ShaderManager->OnResetDevice();
}

// Reset fails while references to the back buffer or the automatic depth-stencil surface remain.
// Setting the pointers to null also makes OnResetDevice fetch the new surfaces. The managers are
// told in the opposite order to OnResetDevice.
void dvCD3D::OnLostDevice() {
  if (g_pCore && g_pCore->ShaderManager) g_pCore->ShaderManager->OnLostDevice();
  if (g_pCore && g_pCore->ModelManager) g_pCore->ModelManager->OnLostDevice();
  if (BackBuffer) { BackBuffer->Release(); BackBuffer = nullptr; }
  if (DepthStencil) { DepthStencil->Release(); DepthStencil = nullptr; }
}

void dvCD3D::ReleaseDevice() {
  if (!Device) return;
  OnLostDevice();
  Device->Release();
  Device = nullptr;
}

// Takes effect at the next reset, which uses PresentParams.
void dvCD3D::ToggleFullScreen() {
  if (!g_pCore) return;
  // The flag flips first because both parameters follow its new value: from windowed with
  // RefreshRate 60, the flag becomes 1, the rate 60 and Windowed FALSE.
  g_pCore->FullScreen = g_pCore->FullScreen ? 0 : 1;
  PresentParams.FullScreen_RefreshRateInHz = g_pCore->FullScreen ? g_pCore->RefreshRate : 0;
  PresentParams.Windowed = g_pCore->FullScreen ? FALSE : TRUE;
}

bool dvCD3D::BuildScreenshotName(char* name, size_t size, const char* prefix,
                                 const SYSTEMTIME& time) {
  if (!name || size == 0) return false;
  name[0] = 0;
  if (!prefix) prefix = "";
  char stem[256];
  int length = snprintf(stem, sizeof(stem), "%s_%02d%02d%02d_%02d%02d%02d", prefix,
                        (int)time.wYear, (int)time.wMonth, (int)time.wDay, (int)time.wHour,
                        (int)time.wMinute, (int)time.wSecond);
  // snprintf returns the length the full text needs, so a result equal to the buffer size already
  // means the text was cut.
  if (length < 0 || (size_t)length >= sizeof(stem)) return false;
  for (int number = 1; number <= kMaxScreenshotsPerSecond; ++number) {
    length = number == 1 ? snprintf(name, size, "%s.bmp", stem)
                         : snprintf(name, size, "%s_%d.bmp", stem, number);
    if (length < 0 || (size_t)length >= size) {
      name[0] = 0;
      return false;
    }
    // Nothing is created here; the name becomes taken once SaveScreenshot writes the file. With
    // prefix shot at 07:08:09, the second picture in that second ends in _070809_2.bmp.
    if (!FileExists(name)) return true;
  }
  name[0] = 0;
  return false;
}

bool dvCD3D::SaveScreenshot(const char* prefix, uint32_t renderTarget) {
  if (!Device) return false;
  SYSTEMTIME now;
  GetLocalTime(&now);
  char name[256];
  if (!BuildScreenshotName(name, sizeof(name), prefix, now)) {
    DV_ERROR("dvCD3D::SaveScreenshot", "Failed to name the screenshot for prefix: %s\n",
             prefix ? prefix : "");
    return false;
  }
  IDirect3DSurface9* surface = nullptr;
  if (FAILED(Device->GetRenderTarget(renderTarget, &surface)) || !surface) return false;
  const HRESULT result = D3DXSaveSurfaceToFileA(name, D3DXIFF_BMP, surface, nullptr, nullptr);
  // Drops the reference GetRenderTarget added, whether or not saving worked; one left on the back
  // buffer would make a later Reset fail.
  surface->Release();
  return SUCCEEDED(result);
}
