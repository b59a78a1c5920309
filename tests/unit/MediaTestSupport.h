// What the sound, video, quad and sprite tests share: a real main window in a
// cleared core (the sound devices bind to its handle), optionally a real
// Direct3D device on it, the log files read back as (location, message)
// pairs, a reference-count probe, and a recording proxy around the real
// DirectSound device that refuses the cooperative level.
#pragma once

#include <windows.h>
#include <mmsystem.h>
#include <d3d9.h>
#include <dsound.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "dvCCore.h"
#include "dvCD3D.h"
#include "dvCPluginSoundManager.h"
#include "dvTestFiles.h"

namespace media_test {

// The lines of a warning or error log with the line number dropped:
// "dvCClass::Method - message".
inline std::vector<std::string> PrefixedLines(const char* name) {
  std::vector<std::string> lines;
  std::string text = dvReadFile(name);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    size_t at = line.find(" Line: ");
    size_t dash = line.find(" - ", at == std::string::npos ? 0 : at);
    if (at != std::string::npos && dash != std::string::npos)
      line = line.substr(0, at) + line.substr(dash);
    lines.push_back(line);
    start = end + 2;
  }
  return lines;
}

inline ULONG RefCount(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

// A cleared core with a real main window, set as g_pCore; with a device when
// asked for one.
class TestCore {
 public:
  dvCCore* Core = nullptr;
  HWND Window = nullptr;

  bool Open(bool withDevice) {
    Core = new dvCCore;
    Core->Clear();
    g_pCore = Core;
    Window = CreateWindowA("STATIC", "media test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 320,
                           240, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    Core->WindowHandle = Window;
    if (!Window) return false;
    if (!withDevice) return true;

    Core->D3D = new dvCD3D;
    Core->D3D->Clear();
    Core->D3D->Direct3D = Direct3DCreate9(D3D_SDK_VERSION);
    if (!Core->D3D->Direct3D) return false;
    D3DPRESENT_PARAMETERS params = {};
    params.Windowed = TRUE;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.BackBufferFormat = D3DFMT_UNKNOWN;
    params.hDeviceWindow = Window;
    return SUCCEEDED(Core->D3D->Direct3D->CreateDevice(
        D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, Window, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
        &params, &Core->D3D->Device));
  }

  // Resets the device with the parameters it was made with.
  HRESULT Reset() {
    D3DPRESENT_PARAMETERS params = {};
    params.Windowed = TRUE;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.BackBufferFormat = D3DFMT_UNKNOWN;
    params.hDeviceWindow = Window;
    return Core->D3D->Device->Reset(&params);
  }

  void Close() {
    if (!Core) return;
    if (Core->D3D) {
      if (Core->D3D->Device) Core->D3D->Device->Release();
      if (Core->D3D->Direct3D) Core->D3D->Direct3D->Release();
      delete Core->D3D;
    }
    if (Window) DestroyWindow(Window);
    delete Core;
    Core = nullptr;
    g_pCore = nullptr;
  }
};

// Wraps the real device; every call goes through to it except the
// cooperative level, which fails. Records when the last reference is gone.
class RefusingDirectSound final : public IDirectSound8 {
 public:
  static RefusingDirectSound* Last;  // the proxy most recently handed out
  IDirectSound8* Real;
  LONG References = 1;
  bool Released = false;

  explicit RefusingDirectSound(IDirectSound8* real) : Real(real) {}

  STDMETHOD_(HRESULT, QueryInterface)(REFIID riid, void** object) override {
    return Real->QueryInterface(riid, object);
  }
  STDMETHOD_(ULONG, AddRef)() override { return (ULONG)++References; }
  STDMETHOD_(ULONG, Release)() override {
    LONG left = --References;
    if (left == 0) {
      Real->Release();
      Released = true;  // the proxy itself lives on so that the test can look
    }
    return (ULONG)left;
  }
  STDMETHOD(CreateSoundBuffer)(LPCDSBUFFERDESC desc, LPLPDIRECTSOUNDBUFFER buffer,
                               IUnknown* outer) override {
    return Real->CreateSoundBuffer(desc, buffer, outer);
  }
  STDMETHOD(GetCaps)(LPDSCAPS caps) override { return Real->GetCaps(caps); }
  STDMETHOD(DuplicateSoundBuffer)(LPDIRECTSOUNDBUFFER original,
                                  LPLPDIRECTSOUNDBUFFER duplicate) override {
    return Real->DuplicateSoundBuffer(original, duplicate);
  }
  STDMETHOD(SetCooperativeLevel)(HWND, DWORD) override { return DSERR_INVALIDPARAM; }
  STDMETHOD(Compact)() override { return Real->Compact(); }
  STDMETHOD(GetSpeakerConfig)(LPDWORD config) override { return Real->GetSpeakerConfig(config); }
  STDMETHOD(SetSpeakerConfig)(DWORD config) override { return Real->SetSpeakerConfig(config); }
  STDMETHOD(Initialize)(LPCGUID guid) override { return Real->Initialize(guid); }
  STDMETHOD(VerifyCertification)(LPDWORD certified) override {
    return Real->VerifyCertification(certified);
  }
};
inline RefusingDirectSound* RefusingDirectSound::Last = nullptr;

inline HRESULT WINAPI CreateRefusingDirectSound(LPCGUID guid, LPDIRECTSOUND8* device,
                                                LPUNKNOWN outer) {
  IDirectSound8* real = nullptr;
  HRESULT result = DirectSoundCreate8(guid, &real, outer);
  if (FAILED(result)) return result;
  RefusingDirectSound::Last = new RefusingDirectSound(real);
  *device = RefusingDirectSound::Last;
  return DS_OK;
}

// No sound hardware at all: creation fails as it does on a machine without
// a playback device.
inline HRESULT WINAPI CreateNoDirectSound(LPCGUID, LPDIRECTSOUND8* device, LPUNKNOWN) {
  *device = nullptr;
  return DSERR_NODRIVER;
}

// A secondary buffer of 16-bit mono PCM at 22050 Hz, silent.
inline IDirectSoundBuffer* MakeBuffer(IDirectSound8* device, DWORD milliseconds) {
  WAVEFORMATEX format = {};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 1;
  format.nSamplesPerSec = 22050;
  format.wBitsPerSample = 16;
  format.nBlockAlign = 2;
  format.nAvgBytesPerSec = 44100;
  DSBUFFERDESC desc = {};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS;
  desc.dwBufferBytes = format.nSamplesPerSec * milliseconds / 1000 * format.nBlockAlign;
  desc.lpwfxFormat = &format;
  IDirectSoundBuffer* buffer = nullptr;
  if (FAILED(device->CreateSoundBuffer(&desc, &buffer, nullptr))) return nullptr;
  return buffer;
}

}  // namespace media_test
