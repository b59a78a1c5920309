// Test helper: recording proxies around a real Direct3D 9 device, the real
// Direct3D 9 object and a real D3DX font. Every call is passed on to the real
// object and recorded by name; the calls a test judges also keep their
// arguments (and DrawPrimitiveUP a copy of its vertices). The device's
// state, draw and Clear calls keep every argument (Values, Data, Object), so
// that a recorded frame can be compared and made again (bench/BenchReplay.h).
// Only the test holds the proxies; their lifetime is the test's, their reference counts are the
// real objects'. A test may script the results of TestCooperativeLevel, Reset
// and Present (Answers), and give each font or vertex declaration proxy the
// name of its owner, so that one list shows which owner let go of its device
// objects when. With WrapDynamicBuffers the device hands out recording
// proxies of the dynamic buffers it makes, whose locks then join the list.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>
#include <stdint.h>
#include <string.h>
#include <deque>
#include <map>
#include <string>
#include <vector>

// One entry of the recorded list. Which fields hold something depends on the call named in Name:
// A, B and C serve quick checks by a test, while Values and Data serve an exact comparison. A and
// Values can hold the same number twice, as for SetRenderState, where A is the state, B its value,
// and Values holds both. Fields a call does not use stay 0, null or empty.
struct dvCRecordedCall {
  std::string Name;
  // These are plain numbers without initializers, so whoever makes an entry must set them; Record
  // does so. Signed arguments are stored converted to DWORD: a text length of -1 reads back as
  // 0xFFFFFFFF.
  DWORD A, B, C;                    // the judged arguments, in order
  bool Pointer;                     // SetTexture: texture, DrawTextA: sprite, SetRenderTarget: surface given
  // Mind the order when comparing: a float stands here as its bit pattern, so 1.0f appears as
  // 0x3F800000 and not as 1.
  std::vector<DWORD> Values;        // state, draw, Clear and lock calls: every number passed, in the call's order (a float by its bits)
  std::vector<unsigned char> Data;  // DrawPrimitiveUP vertices, DrawTextA text, SetTransform matrix; what the
                                    // other state calls point to (material, light, viewport, rectangle,
                                    // constants, Clear's rectangles); an Unlock's locked bytes as written
  RECT Rect;                        // DrawTextA
  // Only an identity to compare with other entries. No reference is taken on the object, so it may
  // have been released by the time a test reads the list, and the pointer must not be used to call
  // it.
  const void* Object;               // what a Create or Get call handed out, or what a Set call bound; a lock's buffer

  // Copies the bytes, so the entry stays true after the caller reuses or frees its memory. The
  // size is in bytes, not in elements.
  void Keep(const void* data, size_t size) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    // A null pointer leaves Data as it was, which is empty in a fresh entry. Callers can therefore
    // pass on optional arguments, such as the rectangles of Clear, without a check of their own,
    // whatever size they worked out.
    if (bytes) Data.assign(bytes, bytes + size);
  }
};

// The shared list behind the proxies. The device and the Direct3D object are recorders themselves
// by inheritance, while buffers, fonts and declarations hold a pointer to one, so several objects
// can write into one list and their relative order is kept. The recorder must outlive the proxies
// that point to it.
class dvCRecorder {
 public:
  // In the order in which Record was called. Record hands out references into this vector, and the
  // next entry added may move its contents, so a caller must fill in its entry before anything
  // else is recorded.
  std::vector<dvCRecordedCall> Calls;
  // A counter and not a flag, so that nested raises and lowers balance. Each raise needs its
  // matching lower, or later calls stay out of the list.
  int Muted = 0;  // > 0 while a recorded call runs inside the real object
  // Scripted results by call name, used up in order; a call with none left
  // reaches the real object.
  std::map<std::string, std::deque<HRESULT>> Answers;

  // Adds an entry and returns it, so that the caller can fill in the fields beyond the name and
  // three numbers. The name is copied into the entry, so a temporary string is enough. Use the
  // returned reference at once, as it holds only until the next call of Record.
  dvCRecordedCall& Record(const char* name, DWORD a = 0, DWORD b = 0, DWORD c = 0) {
    // A muted call still needs an entry to write to, because callers fill in the result without
    // asking whether it counts. They get the spare one, which never joins Calls.
    if (Muted > 0) {
      // Reset each time, so that the caller starts from an empty entry just as it would with a
      // recorded one; otherwise Data or Values from an earlier muted call would remain.
      Ignored = dvCRecordedCall();
      return Ignored;
    }
    // A local of this type starts with undefined numbers and pointers; only the string and the
    // vectors set themselves up. Each plain field is therefore given a value below before the
    // entry is copied into the list.
    dvCRecordedCall call;
    call.Name = name;
    call.A = a;
    call.B = b;
    call.C = c;
    call.Pointer = false;
    call.Rect = RECT();
    call.Object = nullptr;
    Calls.push_back(call);
    return Calls.back();
  }
  // Takes the next scripted result of the call, if there is one.
  bool Answer(const char* name, HRESULT* result) {
    // Uses find and not the index operator, so that asking about a call without a script does not
    // add an empty queue to the map. Example: with D3DERR_DEVICELOST and D3DERR_DEVICENOTRESET
    // queued for TestCooperativeLevel, the first call answers lost, the second not reset, and the
    // third finds the queue empty and returns false.
    auto queue = Answers.find(name);
    // On false the result is left unset, so the caller must not read it and goes on to the real
    // object.
    if (queue == Answers.end() || queue->second.empty()) return false;
    *result = queue->second.front();
    // Each scripted result serves one call. Muted is not looked at here, so a call left out of the
    // list still uses up its answer.
    queue->second.pop_front();
    return true;
  }
  // Copies the names as they stand now, which makes a sequence of calls easy to compare with an
  // expected one. Calls recorded later do not show up in the returned vector.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const dvCRecordedCall& call : Calls) names.push_back(call.Name);
    return names;
  }

 private:
  // The spare entry Record returns while muted. Its contents mean nothing and are overwritten by
  // the next muted call.
  dvCRecordedCall Ignored;
};

// Copies the bits through memcpy, because reading a float through a DWORD pointer would break the
// aliasing rules of the language. The value is not rounded: 0.5f gives 0x3F000000. Comparing bits
// also tells 0.0f from -0.0f.
inline DWORD FloatBits(float value) {
  DWORD bits;
  memcpy(&bits, &value, sizeof(bits));
  return bits;
}

// Number of vertices, or of indices in an indexed draw, that a given number of primitives uses.
// Two triangles take 6 as a list but 4 as a strip or fan, since each triangle after the first
// shares two vertices with what went before.
inline UINT VerticesOf(D3DPRIMITIVETYPE type, UINT count) {
  switch (type) {
    case D3DPT_POINTLIST: return count;
    case D3DPT_LINELIST: return count * 2;
    case D3DPT_LINESTRIP: return count + 1;
    case D3DPT_TRIANGLELIST: return count * 3;
    // Triangle strips and fans end up here: three vertices for the first triangle and one for each
    // further one, which is count + 2.
    default: return count + 2;
  }
}

// A vertex or index buffer whose locks are recorded into a device's list:
// "<Kind>.Lock" with the offset, size and flags, and at Unlock "<Kind>.Unlock"
// with the locked bytes as they were written; Object is the real buffer in
// both. Made by dvCRecordingDevice::Wrap; Release is the real buffer's.
template <class Buffer, class Description>
class dvCRecordingBuffer final : public Buffer {
 public:
  // The proxy takes no reference of its own; it lives on the counts its users hold through AddRef
  // and Release. After the last Release the proxy object still exists, but Real must no longer be
  // called.
  Buffer* Real;
  dvCRecorder* Recorder;
  // Built once in the constructor, so that a lock does not have to join strings each time. For the
  // kind "VertexBuffer" they read "VertexBuffer.Lock" and "VertexBuffer.Unlock".
  std::string LockName, UnlockName;

  dvCRecordingBuffer(Buffer* real, dvCRecorder* recorder, const char* kind)
      : Real(real), Recorder(recorder), LockName(std::string(kind) + ".Lock"),
        UnlockName(std::string(kind) + ".Unlock") {}

  // The caller gets whatever pointer the real buffer hands out, not this proxy, so locks made
  // through that pointer do not join the list.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    return Real->QueryInterface(riid, object);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return Real->AddRef(); }
  // Passes the real count back and does not destroy the proxy, which belongs to the device proxy's
  // deque. This is why the proxy must not delete itself when the count reaches 0.
  ULONG STDMETHODCALLTYPE Release() override { return Real->Release(); }
  HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice9** device) override { return Real->GetDevice(device); }
  HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID guid, const void* data, DWORD size, DWORD flags) override {
    return Real->SetPrivateData(guid, data, size, flags);
  }
  HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID guid, void* data, DWORD* size) override {
    return Real->GetPrivateData(guid, data, size);
  }
  HRESULT STDMETHODCALLTYPE FreePrivateData(REFGUID guid) override { return Real->FreePrivateData(guid); }
  DWORD STDMETHODCALLTYPE SetPriority(DWORD priority) override { return Real->SetPriority(priority); }
  DWORD STDMETHODCALLTYPE GetPriority() override { return Real->GetPriority(); }
  void STDMETHODCALLTYPE PreLoad() override { Real->PreLoad(); }
  D3DRESOURCETYPE STDMETHODCALLTYPE GetType() override { return Real->GetType(); }
  // Notes the request first, then remembers where the locked memory is, so that Unlock can copy
  // what the caller wrote in between. A lock that fails is recorded as well. One lock is
  // remembered at a time: a second Lock before Unlock replaces the first one's address and size.
  HRESULT STDMETHODCALLTYPE Lock(UINT offset, UINT size, void** data, DWORD flags) override {
    dvCRecordedCall& call = Recorder->Record(LockName.c_str());
    call.Values = {offset, size, flags};
    // The real buffer and not the proxy, so that this entry matches the Object that
    // SetStreamSource or SetIndices records when the buffer is bound.
    call.Object = Real;
    const HRESULT result = Real->Lock(offset, size, data, flags);
    // The out pointer is read only after success, since after a failure it need not hold a usable
    // address. A null Locked tells Unlock that there is nothing to copy.
    Locked = SUCCEEDED(result) ? static_cast<unsigned char*>(*data) : nullptr;
    LockedBytes = size;
    Description description;  // a size of 0 locks from the offset to the end
    // Example: with a buffer of 1000 bytes, offset 200 and size 0, the locked part is 800 bytes.
    // The comparison in the next step keeps the unsigned subtraction from wrapping to a huge size
    // when the offset lies at or past the end. If GetDesc fails, the size stays 0 and no bytes are
    // kept.
    if (Locked && size == 0 && SUCCEEDED(Real->GetDesc(&description)))
      LockedBytes = description.Size > offset ? description.Size - offset : 0;
    return result;
  }
  HRESULT STDMETHODCALLTYPE Unlock() override {
    // Recorded under a different name from the lock, because the two entries carry different
    // things: Lock keeps the request, Unlock the contents.
    dvCRecordedCall& call = Recorder->Record(UnlockName.c_str());
    call.Object = Real;
    // The copy has to come before the real Unlock, since the locked address is valid only until
    // then. The bytes are taken as they stand now, for the whole locked range, including parts the
    // caller did not write.
    if (Locked) call.Keep(Locked, LockedBytes);
    // Forgets the address, so that an Unlock without a new successful Lock records an entry with
    // no bytes and does not read memory that is no longer locked.
    Locked = nullptr;
    return Real->Unlock();
  }
  HRESULT STDMETHODCALLTYPE GetDesc(Description* description) override { return Real->GetDesc(description); }

 private:
  unsigned char* Locked = nullptr;
  UINT LockedBytes = 0;
};

// One template serves both kinds because the two interfaces differ only in the description type
// GetDesc fills in; the proxy needs its Size field to work out a lock to the end of the buffer.
typedef dvCRecordingBuffer<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC> dvCRecordingVertexBuffer;
typedef dvCRecordingBuffer<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC> dvCRecordingIndexBuffer;

// Stands in for the device wherever an IDirect3DDevice9 is expected. The usual path is to record
// the call, fill in what has to be kept, and then forward to Real and return its result. Three
// calls may return a scripted result in place of the real one, and buffer proxies are exchanged
// for their real buffers on the way in.
class dvCRecordingDevice final : public IDirect3DDevice9, public dvCRecorder {
 public:
  // No reference is taken here and none is given back at the end; the counts seen through AddRef
  // and Release are purely the real device's.
  IDirect3DDevice9* Real;
  // CreateVertexBuffer and CreateIndexBuffer hand out recording proxies
  // (Wrap) of the dynamic buffers they make.
  bool WrapDynamicBuffers = false;

  // The proxy starts with an empty list. Calls already made on the real device, or made on it
  // directly later, are not seen.
  explicit dvCRecordingDevice(IDirect3DDevice9* real) : Real(real) {}

  // A recording proxy of a real buffer, owned by this device (it must not be
  // used after the device proxy is gone). The device's calls that take a
  // buffer pass the real one on and record it.
  IDirect3DVertexBuffer9* Wrap(IDirect3DVertexBuffer9* real) {
    // Passing this converts it to the recorder base, so the locks of the buffer land in the same
    // list as the draws. The reference count is not touched: the reference the caller holds on the
    // real buffer is from now on given back through the proxy.
    VertexBuffers.emplace_back(real, this, "VertexBuffer");
    // The address stays valid while more buffers are wrapped, because adding at the end of a deque
    // does not move its elements. Unwrap recognizes a proxy by this address.
    return &VertexBuffers.back();
  }
  IDirect3DIndexBuffer9* Wrap(IDirect3DIndexBuffer9* real) {
    // Same scheme as for vertex buffers, with a list of its own, since the two proxy types are
    // different classes.
    IndexBuffers.emplace_back(real, this, "IndexBuffer");
    return &IndexBuffers.back();
  }
  IDirect3DVertexBuffer9* Unwrap(IDirect3DVertexBuffer9* buffer) const {
    // Goes through the proxies one by one and compares addresses, so the cost grows with the
    // number of buffers wrapped. A pointer that is not in the list comes back unchanged, which
    // covers null and buffers that were never wrapped.
    for (const dvCRecordingVertexBuffer& proxy : VertexBuffers)
      if (buffer == &proxy) return proxy.Real;
    return buffer;
  }
  IDirect3DIndexBuffer9* Unwrap(IDirect3DIndexBuffer9* buffer) const {
    for (const dvCRecordingIndexBuffer& proxy : IndexBuffers)
      if (buffer == &proxy) return proxy.Real;
    return buffer;
  }

  // Answered by the real device, so an interface obtained this way leads past the recorder.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    return Real->QueryInterface(riid, object);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return Real->AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return Real->Release(); }
  HRESULT STDMETHODCALLTYPE TestCooperativeLevel() override {
    // Recorded before the script is asked, so the list shows the call whether the answer was
    // scripted or real.
    Record("TestCooperativeLevel");
    HRESULT scripted;
    // A scripted answer only changes what the caller is told. The real device is not asked and its
    // state does not change, which lets a test act out a lost device on a working one.
    if (Answer("TestCooperativeLevel", &scripted)) return scripted;
    return Real->TestCooperativeLevel();
  }
  UINT STDMETHODCALLTYPE GetAvailableTextureMem() override {
    Record("GetAvailableTextureMem");
    return Real->GetAvailableTextureMem();
  }
  HRESULT STDMETHODCALLTYPE EvictManagedResources() override {
    Record("EvictManagedResources");
    return Real->EvictManagedResources();
  }
  HRESULT STDMETHODCALLTYPE GetDirect3D(IDirect3D9** ppD3D9) override {
    // Hands out the object the real device knows, not a dvCRecordingDirect3D, so calls on it do
    // not appear in a list.
    Record("GetDirect3D");
    return Real->GetDirect3D(ppD3D9);
  }
  HRESULT STDMETHODCALLTYPE GetDeviceCaps(D3DCAPS9* pCaps) override {
    Record("GetDeviceCaps");
    return Real->GetDeviceCaps(pCaps);
  }
  HRESULT STDMETHODCALLTYPE GetDisplayMode(UINT iSwapChain, D3DDISPLAYMODE* pMode) override {
    Record("GetDisplayMode");
    return Real->GetDisplayMode(iSwapChain, pMode);
  }
  HRESULT STDMETHODCALLTYPE GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS *pParameters) override {
    Record("GetCreationParameters");
    return Real->GetCreationParameters(pParameters);
  }
  HRESULT STDMETHODCALLTYPE SetCursorProperties(UINT XHotSpot, UINT YHotSpot, IDirect3DSurface9* pCursorBitmap) override {
    Record("SetCursorProperties");
    return Real->SetCursorProperties(XHotSpot, YHotSpot, pCursorBitmap);
  }
  void STDMETHODCALLTYPE SetCursorPosition(int X,int Y, DWORD Flags) override {
    Record("SetCursorPosition");
    Real->SetCursorPosition(X, Y, Flags);
  }
  WINBOOL STDMETHODCALLTYPE ShowCursor(WINBOOL bShow) override {
    Record("ShowCursor");
    return Real->ShowCursor(bShow);
  }
  HRESULT STDMETHODCALLTYPE CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* pPresentationParameters, IDirect3DSwapChain9** pSwapChain) override {
    // The swap chain handed out is the real one. What is presented through it does not pass this
    // device and is not recorded.
    Record("CreateAdditionalSwapChain");
    return Real->CreateAdditionalSwapChain(pPresentationParameters, pSwapChain);
  }
  HRESULT STDMETHODCALLTYPE GetSwapChain(UINT iSwapChain, IDirect3DSwapChain9** pSwapChain) override {
    Record("GetSwapChain");
    return Real->GetSwapChain(iSwapChain, pSwapChain);
  }
  UINT STDMETHODCALLTYPE GetNumberOfSwapChains() override {
    Record("GetNumberOfSwapChains");
    return Real->GetNumberOfSwapChains();
  }
  HRESULT STDMETHODCALLTYPE Reset(D3DPRESENT_PARAMETERS* pPresentationParameters) override {
    // A, B and C are the window mode, the refresh rate and the back buffer width: a full-screen
    // request at 60 Hz and 1024 pixels is recorded as 0, 60, 1024. The values are read before the
    // real call, which may write back into the structure. The parameters must not be null.
    Record("Reset", pPresentationParameters->Windowed,
           pPresentationParameters->FullScreen_RefreshRateInHz,
           pPresentationParameters->BackBufferWidth);
    HRESULT scripted;
    // With a scripted result the real Reset does not happen, so the device keeps its old back
    // buffer size and its resources even when the script reports success.
    if (Answer("Reset", &scripted)) return scripted;
    return Real->Reset(pPresentationParameters);
  }
  HRESULT STDMETHODCALLTYPE Present(const RECT *src_rect, const RECT *dst_rect, HWND dst_window_override, const RGNDATA *dirty_region) override {
    Record("Present");
    HRESULT scripted;
    // A scripted Present shows nothing on the screen, as the real one is skipped.
    if (Answer("Present", &scripted)) return scripted;
    return Real->Present(src_rect, dst_rect, dst_window_override, dirty_region);
  }
  HRESULT STDMETHODCALLTYPE GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type, IDirect3DSurface9** ppBackBuffer) override {
    Record("GetBackBuffer");
    return Real->GetBackBuffer(iSwapChain, iBackBuffer, Type, ppBackBuffer);
  }
  HRESULT STDMETHODCALLTYPE GetRasterStatus(UINT iSwapChain, D3DRASTER_STATUS* pRasterStatus) override {
    Record("GetRasterStatus");
    return Real->GetRasterStatus(iSwapChain, pRasterStatus);
  }
  HRESULT STDMETHODCALLTYPE SetDialogBoxMode(WINBOOL bEnableDialogs) override {
    Record("SetDialogBoxMode");
    return Real->SetDialogBoxMode(bEnableDialogs);
  }
  void STDMETHODCALLTYPE SetGammaRamp(UINT swapchain_idx, DWORD flags, const D3DGAMMARAMP *ramp) override {
    Record("SetGammaRamp");
    Real->SetGammaRamp(swapchain_idx, flags, ramp);
  }
  void STDMETHODCALLTYPE GetGammaRamp(UINT iSwapChain, D3DGAMMARAMP* pRamp) override {
    Record("GetGammaRamp");
    Real->GetGammaRamp(iSwapChain, pRamp);
  }
  HRESULT STDMETHODCALLTYPE CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, IDirect3DTexture9** ppTexture, HANDLE* pSharedHandle) override {
    Record("CreateTexture");
    return Real->CreateTexture(Width, Height, Levels, Usage, Format, Pool, ppTexture, pSharedHandle);
  }
  HRESULT STDMETHODCALLTYPE CreateVolumeTexture(UINT Width, UINT Height, UINT Depth, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, IDirect3DVolumeTexture9** ppVolumeTexture, HANDLE* pSharedHandle) override {
    Record("CreateVolumeTexture");
    return Real->CreateVolumeTexture(Width, Height, Depth, Levels, Usage, Format, Pool, ppVolumeTexture, pSharedHandle);
  }
  HRESULT STDMETHODCALLTYPE CreateCubeTexture(UINT EdgeLength, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, IDirect3DCubeTexture9** ppCubeTexture, HANDLE* pSharedHandle) override {
    Record("CreateCubeTexture");
    return Real->CreateCubeTexture(EdgeLength, Levels, Usage, Format, Pool, ppCubeTexture, pSharedHandle);
  }
  HRESULT STDMETHODCALLTYPE CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool, IDirect3DVertexBuffer9** ppVertexBuffer, HANDLE* pSharedHandle) override {
    Record("CreateVertexBuffer");
    const HRESULT result = Real->CreateVertexBuffer(Length, Usage, FVF, Pool, ppVertexBuffer, pSharedHandle);
    // Wraps only after success, when the out pointer holds a buffer, and only buffers made with
    // D3DUSAGE_DYNAMIC. The caller receives the proxy in place of the real buffer and must bind it
    // through this device, which knows how to unwrap it. A buffer made while the switch is off
    // stays unwrapped if it is turned on later.
    if (SUCCEEDED(result) && WrapDynamicBuffers && (Usage & D3DUSAGE_DYNAMIC)) *ppVertexBuffer = Wrap(*ppVertexBuffer);
    return result;
  }
  HRESULT STDMETHODCALLTYPE CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, IDirect3DIndexBuffer9** ppIndexBuffer, HANDLE* pSharedHandle) override {
    Record("CreateIndexBuffer");
    const HRESULT result = Real->CreateIndexBuffer(Length, Usage, Format, Pool, ppIndexBuffer, pSharedHandle);
    // Same conditions as for vertex buffers; the overload of Wrap is picked by the pointer type.
    if (SUCCEEDED(result) && WrapDynamicBuffers && (Usage & D3DUSAGE_DYNAMIC)) *ppIndexBuffer = Wrap(*ppIndexBuffer);
    return result;
  }
  HRESULT STDMETHODCALLTYPE CreateRenderTarget(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality, WINBOOL Lockable, IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle) override {
    Record("CreateRenderTarget");
    return Real->CreateRenderTarget(Width, Height, Format, MultiSample, MultisampleQuality, Lockable, ppSurface, pSharedHandle);
  }
  HRESULT STDMETHODCALLTYPE CreateDepthStencilSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality, WINBOOL Discard, IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle) override {
    Record("CreateDepthStencilSurface");
    return Real->CreateDepthStencilSurface(Width, Height, Format, MultiSample, MultisampleQuality, Discard, ppSurface, pSharedHandle);
  }
  HRESULT STDMETHODCALLTYPE UpdateSurface(IDirect3DSurface9 *src_surface, const RECT *src_rect, IDirect3DSurface9 *dst_surface, const POINT *dst_point) override {
    Record("UpdateSurface");
    return Real->UpdateSurface(src_surface, src_rect, dst_surface, dst_point);
  }
  HRESULT STDMETHODCALLTYPE UpdateTexture(IDirect3DBaseTexture9* pSourceTexture, IDirect3DBaseTexture9* pDestinationTexture) override {
    Record("UpdateTexture");
    return Real->UpdateTexture(pSourceTexture, pDestinationTexture);
  }
  HRESULT STDMETHODCALLTYPE GetRenderTargetData(IDirect3DSurface9* pRenderTarget, IDirect3DSurface9* pDestSurface) override {
    Record("GetRenderTargetData");
    return Real->GetRenderTargetData(pRenderTarget, pDestSurface);
  }
  HRESULT STDMETHODCALLTYPE GetFrontBufferData(UINT iSwapChain, IDirect3DSurface9* pDestSurface) override {
    Record("GetFrontBufferData");
    return Real->GetFrontBufferData(iSwapChain, pDestSurface);
  }
  HRESULT STDMETHODCALLTYPE StretchRect(IDirect3DSurface9 *src_surface, const RECT *src_rect, IDirect3DSurface9 *dst_surface, const RECT *dst_rect, D3DTEXTUREFILTERTYPE filter) override {
    Record("StretchRect");
    return Real->StretchRect(src_surface, src_rect, dst_surface, dst_rect, filter);
  }
  HRESULT STDMETHODCALLTYPE ColorFill(IDirect3DSurface9 *surface, const RECT *rect, D3DCOLOR color) override {
    Record("ColorFill");
    return Real->ColorFill(surface, rect, color);
  }
  HRESULT STDMETHODCALLTYPE CreateOffscreenPlainSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DPOOL Pool, IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle) override {
    Record("CreateOffscreenPlainSurface");
    return Real->CreateOffscreenPlainSurface(Width, Height, Format, Pool, ppSurface, pSharedHandle);
  }
  HRESULT STDMETHODCALLTYPE SetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9* pRenderTarget) override {
    // The index goes into A and Values. Pointer tells a surface from null, which is how a test
    // sees a target being switched off without comparing addresses.
    dvCRecordedCall& call = Record("SetRenderTarget", RenderTargetIndex);
    call.Pointer = pRenderTarget != nullptr;
    call.Values = {RenderTargetIndex};
    call.Object = pRenderTarget;
    return Real->SetRenderTarget(RenderTargetIndex, pRenderTarget);
  }
  HRESULT STDMETHODCALLTYPE GetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9** ppRenderTarget) override {
    // The real call comes first here, because the surface to be recorded is known only once it has
    // returned.
    HRESULT result = Real->GetRenderTarget(RenderTargetIndex, ppRenderTarget);
    Record("GetRenderTarget", RenderTargetIndex).Object = *ppRenderTarget;
    return result;
  }
  HRESULT STDMETHODCALLTYPE SetDepthStencilSurface(IDirect3DSurface9* pNewZStencil) override {
    // Null is recorded as a null Object; it means that the depth buffer is unbound.
    Record("SetDepthStencilSurface").Object = pNewZStencil;
    return Real->SetDepthStencilSurface(pNewZStencil);
  }
  HRESULT STDMETHODCALLTYPE GetDepthStencilSurface(IDirect3DSurface9** ppZStencilSurface) override {
    HRESULT result = Real->GetDepthStencilSurface(ppZStencilSurface);
    Record("GetDepthStencilSurface").Object = *ppZStencilSurface;
    return result;
  }
  HRESULT STDMETHODCALLTYPE BeginScene() override {
    Record("BeginScene");
    return Real->BeginScene();
  }
  HRESULT STDMETHODCALLTYPE EndScene() override {
    Record("EndScene");
    return Real->EndScene();
  }
  HRESULT STDMETHODCALLTYPE Clear(DWORD rect_count, const D3DRECT *rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override {
    dvCRecordedCall& call = Record("Clear");
    // The depth value stands fourth as its bits, between colour and stencil: clearing to 1.0f
    // gives 0x3F800000 there.
    call.Values = {rect_count, flags, color, FloatBits(z), stencil};
    // A D3DRECT is 16 bytes, so two rectangles keep 32 bytes. When the whole target is cleared
    // with no rectangles the pointer is null and Data stays empty.
    call.Keep(rects, rect_count * sizeof(D3DRECT));
    return Real->Clear(rect_count, rects, flags, color, z, stencil);
  }
  HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX *matrix) override {
    dvCRecordedCall& call = Record("SetTransform", (DWORD)state);
    call.Values = {(DWORD)state};
    // Takes the 64 bytes of one matrix: matrix + 1 is the address just behind it. Data stays empty
    // for a null matrix.
    if (matrix) call.Data.assign((const unsigned char*)matrix, (const unsigned char*)(matrix + 1));
    return Real->SetTransform(state, matrix);
  }
  HRESULT STDMETHODCALLTYPE GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) override {
    Record("GetTransform");
    return Real->GetTransform(State, pMatrix);
  }
  HRESULT STDMETHODCALLTYPE MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX *matrix) override {
    dvCRecordedCall& call = Record("MultiplyTransform");
    call.Values = {(DWORD)state};
    // The size comes from the type and is worked out by the compiler, so the pointer is not
    // followed here; Keep then checks it for null. The same holds for the viewport, material,
    // light and scissor calls.
    call.Keep(matrix, sizeof(*matrix));
    return Real->MultiplyTransform(state, matrix);
  }
  HRESULT STDMETHODCALLTYPE SetViewport(const D3DVIEWPORT9 *viewport) override {
    Record("SetViewport").Keep(viewport, sizeof(*viewport));
    return Real->SetViewport(viewport);
  }
  HRESULT STDMETHODCALLTYPE GetViewport(D3DVIEWPORT9* pViewport) override {
    Record("GetViewport");
    return Real->GetViewport(pViewport);
  }
  HRESULT STDMETHODCALLTYPE SetMaterial(const D3DMATERIAL9 *material) override {
    Record("SetMaterial").Keep(material, sizeof(*material));
    return Real->SetMaterial(material);
  }
  HRESULT STDMETHODCALLTYPE GetMaterial(D3DMATERIAL9* pMaterial) override {
    Record("GetMaterial");
    return Real->GetMaterial(pMaterial);
  }
  HRESULT STDMETHODCALLTYPE SetLight(DWORD index, const D3DLIGHT9 *light) override {
    dvCRecordedCall& call = Record("SetLight");
    call.Values = {index};
    call.Keep(light, sizeof(*light));
    return Real->SetLight(index, light);
  }
  HRESULT STDMETHODCALLTYPE GetLight(DWORD Index, D3DLIGHT9* pLight) override {
    Record("GetLight");
    return Real->GetLight(Index, pLight);
  }
  HRESULT STDMETHODCALLTYPE LightEnable(DWORD Index, WINBOOL Enable) override {
    // The cast is needed: WINBOOL is a signed int, and a braced list does not allow it to turn
    // into an unsigned DWORD silently.
    Record("LightEnable").Values = {Index, (DWORD)Enable};
    return Real->LightEnable(Index, Enable);
  }
  HRESULT STDMETHODCALLTYPE GetLightEnable(DWORD Index, WINBOOL* pEnable) override {
    Record("GetLightEnable");
    return Real->GetLightEnable(Index, pEnable);
  }
  HRESULT STDMETHODCALLTYPE SetClipPlane(DWORD index, const float *plane) override {
    dvCRecordedCall& call = Record("SetClipPlane");
    call.Values = {index};
    // A plane has four coefficients, so 16 bytes are kept.
    call.Keep(plane, 4 * sizeof(float));
    return Real->SetClipPlane(index, plane);
  }
  HRESULT STDMETHODCALLTYPE GetClipPlane(DWORD Index, float* pPlane) override {
    Record("GetClipPlane");
    return Real->GetClipPlane(Index, pPlane);
  }
  HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) override {
    // A and B give a test the state and value directly; Values repeats them for comparing whole
    // frames in the same way as other state calls.
    Record("SetRenderState", (DWORD)State, Value).Values = {(DWORD)State, Value};
    return Real->SetRenderState(State, Value);
  }
  HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) override {
    // Keeps what was asked for, not the answer, since the entry is made before the real device
    // fills in the value.
    Record("GetRenderState").Values = {(DWORD)State};
    return Real->GetRenderState(State, pValue);
  }
  HRESULT STDMETHODCALLTYPE CreateStateBlock(D3DSTATEBLOCKTYPE Type, IDirect3DStateBlock9** ppSB) override {
    // Applying the returned block changes states on the real device directly. Those changes do not
    // appear in the list.
    Record("CreateStateBlock");
    return Real->CreateStateBlock(Type, ppSB);
  }
  HRESULT STDMETHODCALLTYPE BeginStateBlock() override {
    // Between this call and EndStateBlock, Direct3D collects state calls into the block and does
    // not apply them. They are still recorded one by one like any others, so a reader of the list
    // has to look at the enclosing pair.
    Record("BeginStateBlock");
    return Real->BeginStateBlock();
  }
  HRESULT STDMETHODCALLTYPE EndStateBlock(IDirect3DStateBlock9** ppSB) override {
    Record("EndStateBlock");
    return Real->EndStateBlock(ppSB);
  }
  HRESULT STDMETHODCALLTYPE SetClipStatus(const D3DCLIPSTATUS9 *clip_status) override {
    Record("SetClipStatus");
    return Real->SetClipStatus(clip_status);
  }
  HRESULT STDMETHODCALLTYPE GetClipStatus(D3DCLIPSTATUS9* pClipStatus) override {
    Record("GetClipStatus");
    return Real->GetClipStatus(pClipStatus);
  }
  HRESULT STDMETHODCALLTYPE GetTexture(DWORD Stage, IDirect3DBaseTexture9** ppTexture) override {
    Record("GetTexture");
    return Real->GetTexture(Stage, ppTexture);
  }
  HRESULT STDMETHODCALLTYPE SetTexture(DWORD Stage, IDirect3DBaseTexture9* pTexture) override {
    // The entry keeps the address of the texture, not its contents, so two entries with the same
    // Object show that the same texture was bound, not that its pixels were unchanged.
    dvCRecordedCall& call = Record("SetTexture", Stage);
    call.Values = {Stage};
    call.Pointer = pTexture != nullptr;
    call.Object = pTexture;
    return Real->SetTexture(Stage, pTexture);
  }
  HRESULT STDMETHODCALLTYPE GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue) override {
    Record("GetTextureStageState").Values = {Stage, (DWORD)Type};
    return Real->GetTextureStageState(Stage, Type, pValue);
  }
  HRESULT STDMETHODCALLTYPE SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) override {
    // A, B and C stay 0 for this call; the stage, type and value are found in Values only. Sampler
    // states are kept the same way.
    Record("SetTextureStageState").Values = {Stage, (DWORD)Type, Value};
    return Real->SetTextureStageState(Stage, Type, Value);
  }
  HRESULT STDMETHODCALLTYPE GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD* pValue) override {
    Record("GetSamplerState").Values = {Sampler, (DWORD)Type};
    return Real->GetSamplerState(Sampler, Type, pValue);
  }
  HRESULT STDMETHODCALLTYPE SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) override {
    Record("SetSamplerState").Values = {Sampler, (DWORD)Type, Value};
    return Real->SetSamplerState(Sampler, Type, Value);
  }
  HRESULT STDMETHODCALLTYPE ValidateDevice(DWORD* pNumPasses) override {
    Record("ValidateDevice");
    return Real->ValidateDevice(pNumPasses);
  }
  HRESULT STDMETHODCALLTYPE SetPaletteEntries(UINT palette_idx, const PALETTEENTRY *entries) override {
    Record("SetPaletteEntries");
    return Real->SetPaletteEntries(palette_idx, entries);
  }
  HRESULT STDMETHODCALLTYPE GetPaletteEntries(UINT PaletteNumber,PALETTEENTRY* pEntries) override {
    Record("GetPaletteEntries");
    return Real->GetPaletteEntries(PaletteNumber, pEntries);
  }
  HRESULT STDMETHODCALLTYPE SetCurrentTexturePalette(UINT PaletteNumber) override {
    Record("SetCurrentTexturePalette");
    return Real->SetCurrentTexturePalette(PaletteNumber);
  }
  HRESULT STDMETHODCALLTYPE GetCurrentTexturePalette(UINT *PaletteNumber) override {
    Record("GetCurrentTexturePalette");
    return Real->GetCurrentTexturePalette(PaletteNumber);
  }
  HRESULT STDMETHODCALLTYPE SetScissorRect(const RECT *rect) override {
    Record("SetScissorRect").Keep(rect, sizeof(*rect));
    return Real->SetScissorRect(rect);
  }
  HRESULT STDMETHODCALLTYPE GetScissorRect(RECT* pRect) override {
    Record("GetScissorRect");
    return Real->GetScissorRect(pRect);
  }
  HRESULT STDMETHODCALLTYPE SetSoftwareVertexProcessing(WINBOOL bSoftware) override {
    Record("SetSoftwareVertexProcessing").Values = {(DWORD)bSoftware};
    return Real->SetSoftwareVertexProcessing(bSoftware);
  }
  WINBOOL STDMETHODCALLTYPE GetSoftwareVertexProcessing() override {
    Record("GetSoftwareVertexProcessing");
    return Real->GetSoftwareVertexProcessing();
  }
  HRESULT STDMETHODCALLTYPE SetNPatchMode(float nSegments) override {
    // Kept by its bits, as Values holds only whole DWORDs; a plain conversion would cut off the
    // fraction.
    Record("SetNPatchMode").Values = {FloatBits(nSegments)};
    return Real->SetNPatchMode(nSegments);
  }
  float STDMETHODCALLTYPE GetNPatchMode() override {
    Record("GetNPatchMode");
    return Real->GetNPatchMode();
  }
  HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex, UINT PrimitiveCount) override {
    Record("DrawPrimitive").Values = {(DWORD)PrimitiveType, StartVertex, PrimitiveCount};
    return Real->DrawPrimitive(PrimitiveType, StartVertex, PrimitiveCount);
  }
  // The base vertex index is signed but stored as a DWORD, so -4 is recorded as 0xFFFFFFFC and
  // must be converted back to INT before it is used in a draw again. No vertices are kept here:
  // they come from the bound buffers.
  HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(D3DPRIMITIVETYPE PrimitiveType, INT BaseVertexIndex, UINT MinVertexIndex, UINT NumVertices, UINT startIndex, UINT primCount) override {
    // A, B, C: the base vertex, the first index and the number of primitives.
    Record("DrawIndexedPrimitive", DWORD(BaseVertexIndex), startIndex, primCount).Values = {
        (DWORD)PrimitiveType, DWORD(BaseVertexIndex), MinVertexIndex, NumVertices, startIndex, primCount};
    return Real->DrawIndexedPrimitive(PrimitiveType, BaseVertexIndex, MinVertexIndex, NumVertices, startIndex, primCount);
  }
  HRESULT STDMETHODCALLTYPE DrawPrimitiveUP(D3DPRIMITIVETYPE primitive_type, UINT primitive_count, const void *data, UINT stride) override {
    // Viewed as bytes, because the layout of a vertex is known here only by its stride.
    const unsigned char* bytes = (const unsigned char*)data;
    dvCRecordedCall& call = Record("DrawPrimitiveUP", (DWORD)primitive_type, primitive_count, stride);
    call.Values = {(DWORD)primitive_type, primitive_count, stride};
    // Copies exactly the vertices the draw uses, as the caller may reuse its memory right after
    // the call. Example: a strip of 2 triangles with a stride of 24 takes 4 vertices, so Data gets
    // 96 bytes.
    call.Data.assign(bytes, bytes + VerticesOf(primitive_type, primitive_count) * stride);
    return Real->DrawPrimitiveUP(primitive_type, primitive_count, data, stride);
  }
  HRESULT STDMETHODCALLTYPE DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE primitive_type, UINT min_vertex_idx, UINT vertex_count, UINT primitive_count, const void *index_data, D3DFORMAT index_format, const void *data, UINT stride) override {
    // Data: the indices, then the vertices from the first up to the last one used.
    dvCRecordedCall& call = Record("DrawIndexedPrimitiveUP");
    call.Values = {(DWORD)primitive_type, min_vertex_idx, vertex_count, primitive_count, (DWORD)index_format, stride};
    // The number of indices follows from the primitive type just as the number of vertices does in
    // an unindexed draw. A list of 2 triangles with 16-bit indices takes 6 * 2 = 12 bytes; any
    // other format is counted as 4 bytes an index.
    const size_t indexBytes = VerticesOf(primitive_type, primitive_count) * (index_format == D3DFMT_INDEX16 ? 2 : 4);
    // The indices count from the start of the vertex data and not from the lowest one used, so the
    // vertices before it are kept too; otherwise the recorded indices would point at the wrong
    // ones. With a lowest index of 4, 8 vertices and a stride of 20, this is 12 * 20 = 240 bytes.
    const size_t vertexBytes = size_t(min_vertex_idx + vertex_count) * stride;
    const unsigned char* indices = (const unsigned char*)index_data;
    const unsigned char* vertices = (const unsigned char*)data;
    call.Data.assign(indices, indices + indexBytes);
    // Nothing marks the border inside Data. To split it again, work out the index size from the
    // type, primitive count and format in Values; in the example of 12 index bytes the vertices
    // begin at byte 12.
    call.Data.insert(call.Data.end(), vertices, vertices + vertexBytes);
    return Real->DrawIndexedPrimitiveUP(primitive_type, min_vertex_idx, vertex_count, primitive_count, index_data, index_format, data, stride);
  }
  HRESULT STDMETHODCALLTYPE ProcessVertices(UINT SrcStartIndex, UINT DestIndex, UINT VertexCount, IDirect3DVertexBuffer9* pDestBuffer, IDirect3DVertexDeclaration9* pVertexDecl, DWORD Flags) override {
    Record("ProcessVertices");
    // The real device needs one of its own buffers as the destination, so a proxy is exchanged
    // first. The entry keeps the name only.
    return Real->ProcessVertices(SrcStartIndex, DestIndex, VertexCount, Unwrap(pDestBuffer), pVertexDecl, Flags);
  }
  HRESULT STDMETHODCALLTYPE CreateVertexDeclaration(const D3DVERTEXELEMENT9 *elements, IDirect3DVertexDeclaration9 **declaration) override {
    // Created first, so that the new declaration can be recorded and matched later with the Object
    // of SetVertexDeclaration.
    HRESULT result = Real->CreateVertexDeclaration(elements, declaration);
    Record("CreateVertexDeclaration").Object = *declaration;
    return result;
  }
  HRESULT STDMETHODCALLTYPE SetVertexDeclaration(IDirect3DVertexDeclaration9* pDecl) override {
    Record("SetVertexDeclaration").Object = pDecl;
    return Real->SetVertexDeclaration(pDecl);
  }
  HRESULT STDMETHODCALLTYPE GetVertexDeclaration(IDirect3DVertexDeclaration9** ppDecl) override {
    Record("GetVertexDeclaration");
    return Real->GetVertexDeclaration(ppDecl);
  }
  HRESULT STDMETHODCALLTYPE SetFVF(DWORD FVF) override {
    // In A for a test's direct check, and in Values for comparing frames.
    Record("SetFVF", FVF).Values = {FVF};
    return Real->SetFVF(FVF);
  }
  HRESULT STDMETHODCALLTYPE GetFVF(DWORD* pFVF) override {
    Record("GetFVF");
    return Real->GetFVF(pFVF);
  }
  HRESULT STDMETHODCALLTYPE CreateVertexShader(const DWORD *byte_code, IDirect3DVertexShader9 **shader) override {
    Record("CreateVertexShader");
    return Real->CreateVertexShader(byte_code, shader);
  }
  HRESULT STDMETHODCALLTYPE SetVertexShader(IDirect3DVertexShader9* pShader) override {
    Record("SetVertexShader").Object = pShader;
    return Real->SetVertexShader(pShader);
  }
  HRESULT STDMETHODCALLTYPE GetVertexShader(IDirect3DVertexShader9** ppShader) override {
    Record("GetVertexShader");
    return Real->GetVertexShader(ppShader);
  }
  HRESULT STDMETHODCALLTYPE SetVertexShaderConstantF(UINT reg_idx, const float *data, UINT count) override {
    dvCRecordedCall& call = Record("SetVertexShaderConstantF");
    call.Values = {reg_idx, count};
    // The count is in registers of four floats, so 3 registers keep 48 bytes. Values holds the
    // first register and this count, not the number of floats.
    call.Keep(data, count * 4 * sizeof(float));
    return Real->SetVertexShaderConstantF(reg_idx, data, count);
  }
  HRESULT STDMETHODCALLTYPE GetVertexShaderConstantF(UINT StartRegister, float* pConstantData, UINT Vector4fCount) override {
    Record("GetVertexShaderConstantF");
    return Real->GetVertexShaderConstantF(StartRegister, pConstantData, Vector4fCount);
  }
  HRESULT STDMETHODCALLTYPE SetVertexShaderConstantI(UINT reg_idx, const int *data, UINT count) override {
    dvCRecordedCall& call = Record("SetVertexShaderConstantI");
    call.Values = {reg_idx, count};
    // Integer registers also have four components each.
    call.Keep(data, count * 4 * sizeof(int));
    return Real->SetVertexShaderConstantI(reg_idx, data, count);
  }
  HRESULT STDMETHODCALLTYPE GetVertexShaderConstantI(UINT StartRegister, int* pConstantData, UINT Vector4iCount) override {
    Record("GetVertexShaderConstantI");
    return Real->GetVertexShaderConstantI(StartRegister, pConstantData, Vector4iCount);
  }
  HRESULT STDMETHODCALLTYPE SetVertexShaderConstantB(UINT reg_idx, const WINBOOL *data, UINT count) override {
    dvCRecordedCall& call = Record("SetVertexShaderConstantB");
    call.Values = {reg_idx, count};
    // Boolean registers hold one value each, so there is no factor of four: 3 registers keep 12
    // bytes.
    call.Keep(data, count * sizeof(WINBOOL));
    return Real->SetVertexShaderConstantB(reg_idx, data, count);
  }
  HRESULT STDMETHODCALLTYPE GetVertexShaderConstantB(UINT StartRegister, WINBOOL* pConstantData, UINT BoolCount) override {
    Record("GetVertexShaderConstantB");
    return Real->GetVertexShaderConstantB(StartRegister, pConstantData, BoolCount);
  }
  HRESULT STDMETHODCALLTYPE SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9* pStreamData, UINT OffsetInBytes, UINT Stride) override {
    // Looked up once and used for both the entry and the real call, so the list names the very
    // buffer the device gets. Its address is the one the buffer's Lock and Unlock entries carry,
    // which lets a draw be tied to the bytes written before it.
    IDirect3DVertexBuffer9* real = Unwrap(pStreamData);
    dvCRecordedCall& call = Record("SetStreamSource", StreamNumber, OffsetInBytes, Stride);
    call.Values = {StreamNumber, OffsetInBytes, Stride};
    call.Object = real;
    return Real->SetStreamSource(StreamNumber, real, OffsetInBytes, Stride);
  }
  HRESULT STDMETHODCALLTYPE GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9** ppStreamData, UINT* OffsetInBytes, UINT* pStride) override {
    Record("GetStreamSource");
    // The device was given the real buffer, so that is what comes back, even if the caller had
    // bound a proxy. Comparing the result with the proxy's address fails.
    return Real->GetStreamSource(StreamNumber, ppStreamData, OffsetInBytes, pStride);
  }
  HRESULT STDMETHODCALLTYPE SetStreamSourceFreq(UINT StreamNumber, UINT Divider) override {
    Record("SetStreamSourceFreq").Values = {StreamNumber, Divider};
    return Real->SetStreamSourceFreq(StreamNumber, Divider);
  }
  HRESULT STDMETHODCALLTYPE GetStreamSourceFreq(UINT StreamNumber, UINT* Divider) override {
    Record("GetStreamSourceFreq");
    return Real->GetStreamSourceFreq(StreamNumber, Divider);
  }
  HRESULT STDMETHODCALLTYPE SetIndices(IDirect3DIndexBuffer9* pIndexData) override {
    // Exchanged for the real buffer as in SetStreamSource. Null passes through unchanged and
    // unbinds the indices.
    IDirect3DIndexBuffer9* real = Unwrap(pIndexData);
    Record("SetIndices").Object = real;
    return Real->SetIndices(real);
  }
  HRESULT STDMETHODCALLTYPE GetIndices(IDirect3DIndexBuffer9** ppIndexData) override {
    Record("GetIndices");
    // Gives back the real buffer, as with GetStreamSource.
    return Real->GetIndices(ppIndexData);
  }
  HRESULT STDMETHODCALLTYPE CreatePixelShader(const DWORD *byte_code, IDirect3DPixelShader9 **shader) override {
    Record("CreatePixelShader");
    return Real->CreatePixelShader(byte_code, shader);
  }
  HRESULT STDMETHODCALLTYPE SetPixelShader(IDirect3DPixelShader9* pShader) override {
    Record("SetPixelShader").Object = pShader;
    return Real->SetPixelShader(pShader);
  }
  HRESULT STDMETHODCALLTYPE GetPixelShader(IDirect3DPixelShader9** ppShader) override {
    Record("GetPixelShader");
    return Real->GetPixelShader(ppShader);
  }
  HRESULT STDMETHODCALLTYPE SetPixelShaderConstantF(UINT reg_idx, const float *data, UINT count) override {
    dvCRecordedCall& call = Record("SetPixelShaderConstantF");
    call.Values = {reg_idx, count};
    // Pixel shader constants are sized like the vertex shader ones: four components a register for
    // floats and integers, one for booleans.
    call.Keep(data, count * 4 * sizeof(float));
    return Real->SetPixelShaderConstantF(reg_idx, data, count);
  }
  HRESULT STDMETHODCALLTYPE GetPixelShaderConstantF(UINT StartRegister, float* pConstantData, UINT Vector4fCount) override {
    Record("GetPixelShaderConstantF");
    return Real->GetPixelShaderConstantF(StartRegister, pConstantData, Vector4fCount);
  }
  HRESULT STDMETHODCALLTYPE SetPixelShaderConstantI(UINT reg_idx, const int *data, UINT count) override {
    dvCRecordedCall& call = Record("SetPixelShaderConstantI");
    call.Values = {reg_idx, count};
    call.Keep(data, count * 4 * sizeof(int));
    return Real->SetPixelShaderConstantI(reg_idx, data, count);
  }
  HRESULT STDMETHODCALLTYPE GetPixelShaderConstantI(UINT StartRegister, int* pConstantData, UINT Vector4iCount) override {
    Record("GetPixelShaderConstantI");
    return Real->GetPixelShaderConstantI(StartRegister, pConstantData, Vector4iCount);
  }
  HRESULT STDMETHODCALLTYPE SetPixelShaderConstantB(UINT reg_idx, const WINBOOL *data, UINT count) override {
    dvCRecordedCall& call = Record("SetPixelShaderConstantB");
    call.Values = {reg_idx, count};
    call.Keep(data, count * sizeof(WINBOOL));
    return Real->SetPixelShaderConstantB(reg_idx, data, count);
  }
  HRESULT STDMETHODCALLTYPE GetPixelShaderConstantB(UINT StartRegister, WINBOOL* pConstantData, UINT BoolCount) override {
    Record("GetPixelShaderConstantB");
    return Real->GetPixelShaderConstantB(StartRegister, pConstantData, BoolCount);
  }
  HRESULT STDMETHODCALLTYPE DrawRectPatch(UINT handle, const float *segment_count, const D3DRECTPATCH_INFO *patch_info) override {
    Record("DrawRectPatch");
    return Real->DrawRectPatch(handle, segment_count, patch_info);
  }
  HRESULT STDMETHODCALLTYPE DrawTriPatch(UINT handle, const float *segment_count, const D3DTRIPATCH_INFO *patch_info) override {
    Record("DrawTriPatch");
    return Real->DrawTriPatch(handle, segment_count, patch_info);
  }
  HRESULT STDMETHODCALLTYPE DeletePatch(UINT Handle) override {
    Record("DeletePatch");
    return Real->DeletePatch(Handle);
  }
  HRESULT STDMETHODCALLTYPE CreateQuery(D3DQUERYTYPE Type, IDirect3DQuery9** ppQuery) override {
    Record("CreateQuery");
    return Real->CreateQuery(Type, ppQuery);
  }

 private:
  std::deque<dvCRecordingVertexBuffer> VertexBuffers;  // handed out by Wrap; a deque never moves them
  // Nothing is taken out while the device proxy lives, even after the real buffer is released. A
  // proxy address is thus not given to a second buffer, and Unwrap stays unambiguous.
  std::deque<dvCRecordingIndexBuffer> IndexBuffers;

};

// A recording proxy around the real Direct3D 9 object, for device creation.
// The call named in Fail answers D3DERR_NOTAVAILABLE without reaching the real
// object; NoVertexProcessing makes GetDeviceCaps report a device without
// hardware vertex processing. The device it creates is the real one.
class dvCRecordingDirect3D final : public IDirect3D9, public dvCRecorder {
 public:
  // Borrowed like the device proxy's Real: no reference is taken or given back by the proxy
  // itself.
  IDirect3D9* Real;
  // Holds one method name, written exactly as in the calls to Fails below. Unlike a scripted
  // answer it is not used up: every call of that method fails until the test changes the field.
  std::string Fail;
  bool NoVertexProcessing = false;

  explicit dvCRecordingDirect3D(IDirect3D9* real) : Real(real) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    return Real->QueryInterface(riid, object);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return Real->AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return Real->Release(); }
  HRESULT STDMETHODCALLTYPE RegisterSoftwareDevice(void* initialize) override {
    if (Fails("RegisterSoftwareDevice")) return D3DERR_NOTAVAILABLE;
    return Real->RegisterSoftwareDevice(initialize);
  }
  UINT STDMETHODCALLTYPE GetAdapterCount() override {
    // Returns a count and not an HRESULT, so there is no error to give back: naming this method in
    // Fail has no effect. The same goes for GetAdapterModeCount and GetAdapterMonitor.
    Record("GetAdapterCount");
    return Real->GetAdapterCount();
  }
  HRESULT STDMETHODCALLTYPE GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) override {
    if (Fails("GetAdapterIdentifier", adapter, flags)) return D3DERR_NOTAVAILABLE;
    return Real->GetAdapterIdentifier(adapter, flags, identifier);
  }
  UINT STDMETHODCALLTYPE GetAdapterModeCount(UINT adapter, D3DFORMAT format) override {
    Record("GetAdapterModeCount");
    return Real->GetAdapterModeCount(adapter, format);
  }
  HRESULT STDMETHODCALLTYPE EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode) override {
    if (Fails("EnumAdapterModes")) return D3DERR_NOTAVAILABLE;
    return Real->EnumAdapterModes(adapter, format, mode, displayMode);
  }
  HRESULT STDMETHODCALLTYPE GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
    if (Fails("GetAdapterDisplayMode", adapter)) return D3DERR_NOTAVAILABLE;
    return Real->GetAdapterDisplayMode(adapter, mode);
  }
  HRESULT STDMETHODCALLTYPE CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat, WINBOOL windowed) override {
    // A, B and C are the device type, the back buffer format and the window mode. The adapter and
    // the display format are not kept.
    if (Fails("CheckDeviceType", type, backBufferFormat, windowed)) return D3DERR_NOTAVAILABLE;
    return Real->CheckDeviceType(adapter, type, displayFormat, backBufferFormat, windowed);
  }
  HRESULT STDMETHODCALLTYPE CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage, D3DRESOURCETYPE resourceType, D3DFORMAT format) override {
    // Here A, B and C describe the resource asked about: usage, resource type and format. The
    // device type is left out, unlike in CheckDeviceType.
    if (Fails("CheckDeviceFormat", usage, resourceType, format)) return D3DERR_NOTAVAILABLE;
    return Real->CheckDeviceFormat(adapter, type, adapterFormat, usage, resourceType, format);
  }
  HRESULT STDMETHODCALLTYPE CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, WINBOOL windowed, D3DMULTISAMPLE_TYPE multiSample, DWORD* levels) override {
    // The surface format is not kept, so checks that differ only in the format give equal entries.
    if (Fails("CheckDeviceMultiSampleType", type, windowed, multiSample)) return D3DERR_NOTAVAILABLE;
    return Real->CheckDeviceMultiSampleType(adapter, type, format, windowed, multiSample, levels);
  }
  HRESULT STDMETHODCALLTYPE CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT targetFormat, D3DFORMAT depthFormat) override {
    // The three formats in the order of the call: adapter, render target, depth.
    if (Fails("CheckDepthStencilMatch", adapterFormat, targetFormat, depthFormat)) return D3DERR_NOTAVAILABLE;
    return Real->CheckDepthStencilMatch(adapter, type, adapterFormat, targetFormat, depthFormat);
  }
  HRESULT STDMETHODCALLTYPE CheckDeviceFormatConversion(UINT adapter, D3DDEVTYPE type, D3DFORMAT source, D3DFORMAT target) override {
    if (Fails("CheckDeviceFormatConversion")) return D3DERR_NOTAVAILABLE;
    return Real->CheckDeviceFormatConversion(adapter, type, source, target);
  }
  HRESULT STDMETHODCALLTYPE GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override {
    if (Fails("GetDeviceCaps", type)) return D3DERR_NOTAVAILABLE;
    const HRESULT result = Real->GetDeviceCaps(adapter, type, caps);
    // Changed after the real call has filled the structure, as it would otherwise be overwritten.
    // The other fields keep the real values, and a failed call leaves the structure alone.
    if (NoVertexProcessing && SUCCEEDED(result)) caps->VertexProcessingCaps = 0;
    return result;
  }
  HMONITOR STDMETHODCALLTYPE GetAdapterMonitor(UINT adapter) override {
    Record("GetAdapterMonitor");
    return Real->GetAdapterMonitor(adapter);
  }
  HRESULT STDMETHODCALLTYPE CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behaviour, D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) override {
    // A is the device type and B the behaviour flags, so a test can follow a caller that tries
    // several combinations in turn. To record the device's own calls, a test has to put a
    // dvCRecordingDevice around the result.
    if (Fails("CreateDevice", type, behaviour)) return D3DERR_NOTAVAILABLE;
    return Real->CreateDevice(adapter, type, focus, behaviour, params, device);
  }

 private:
  // Records the call with its judged arguments and tells whether it must fail.
  bool Fails(const char* name, DWORD a = 0, DWORD b = 0, DWORD c = 0) {
    // Comes before the comparison, so that a refused call is in the list as well.
    Record(name, a, b, c);
    return Fail == name;
  }
};

// Records into the device's recorder, so one list shows the order of device
// and font calls; the device calls the font makes inside its own work are
// left out.
class dvCRecordingFont final : public ID3DXFont {
 public:
  ID3DXFont* Real;
  // Often the device proxy itself, seen through its recorder base. It must outlive the font proxy,
  // because even Release writes to it.
  dvCRecorder* Recorder;
  std::string Owner;  // calls are recorded as "<Owner>.<method>"

  // Owner is copied, so the text passed in need not live on. With the default, calls read
  // "Font.Release" and so on; different owners keep several fonts apart in one list.
  dvCRecordingFont(ID3DXFont* real, dvCRecorder* recorder, const char* owner = "Font")
      : Real(real), Recorder(recorder), Owner(owner) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    return Real->QueryInterface(riid, object);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return Real->AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override {
    // Each Release is recorded, whether or not it is the last one. The joined name is a temporary
    // that lives until the end of the statement, which is enough because Record copies it.
    Recorder->Record((Owner + ".Release").c_str());
    return Real->Release();
  }
  HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice9** device) override {
    // Gives the device the real font reports. Queries like this one are passed on without an
    // entry.
    return Real->GetDevice(device);
  }
  HRESULT STDMETHODCALLTYPE GetDescA(D3DXFONT_DESCA* desc) override { return Real->GetDescA(desc); }
  HRESULT STDMETHODCALLTYPE GetDescW(D3DXFONT_DESCW* desc) override { return Real->GetDescW(desc); }
  WINBOOL STDMETHODCALLTYPE GetTextMetricsA(TEXTMETRICA* metrics) override {
    return Real->GetTextMetricsA(metrics);
  }
  WINBOOL STDMETHODCALLTYPE GetTextMetricsW(TEXTMETRICW* metrics) override {
    return Real->GetTextMetricsW(metrics);
  }
  HDC STDMETHODCALLTYPE GetDC() override { return Real->GetDC(); }
  HRESULT STDMETHODCALLTYPE GetGlyphData(UINT glyph, IDirect3DTexture9** texture, RECT* blackbox,
                                         POINT* cellinc) override {
    return Real->GetGlyphData(glyph, texture, blackbox, cellinc);
  }
  HRESULT STDMETHODCALLTYPE PreloadCharacters(UINT first, UINT last) override {
    return Real->PreloadCharacters(first, last);
  }
  HRESULT STDMETHODCALLTYPE PreloadGlyphs(UINT first, UINT last) override {
    return Real->PreloadGlyphs(first, last);
  }
  HRESULT STDMETHODCALLTYPE PreloadTextA(const char* string, INT count) override {
    return Real->PreloadTextA(string, count);
  }
  HRESULT STDMETHODCALLTYPE PreloadTextW(const WCHAR* string, INT count) override {
    return Real->PreloadTextW(string, count);
  }
  INT STDMETHODCALLTYPE DrawTextA(ID3DXSprite* sprite, const char* string, INT count, RECT* rect,
                                  DWORD format, D3DCOLOR color) override {
    // A, B and C are the colour, the length as passed and the format flags. A length of -1 is
    // stored as 0xFFFFFFFF.
    dvCRecordedCall& call =
        Recorder->Record((Owner + ".DrawTextA").c_str(), color, (DWORD)count, format);
    call.Pointer = sprite != nullptr;
    // A negative count means that the text ends at its zero byte, so its length is measured;
    // otherwise exactly count bytes are taken, which need no terminator. Data never gets the
    // terminator in the first case: "Go" with -1 keeps 2 bytes.
    call.Data.assign(string, string + (count < 0 ? strlen(string) : (size_t)count));
    // Copied before the real call, because drawing with DT_CALCRECT writes the measured size back
    // into the rectangle. The entry shows what the caller passed in, and the rectangle must not be
    // null.
    call.Rect = *rect;
    // If the real font was made on the recording device, its drawing comes back through that proxy
    // as state and draw calls. Raising the counter keeps them out of the list, so the text appears
    // as one entry.
    Recorder->Muted++;
    INT result = Real->DrawTextA(sprite, string, count, rect, format, color);
    // Lowered straight after the real call, so that the next device call of the program itself is
    // recorded again.
    Recorder->Muted--;
    return result;
  }
  INT STDMETHODCALLTYPE DrawTextW(ID3DXSprite* sprite, const WCHAR* string, INT count, RECT* rect,
                                  DWORD format, D3DCOLOR color) override {
    Recorder->Record((Owner + ".DrawTextW").c_str());
    return Real->DrawTextW(sprite, string, count, rect, format, color);
  }
  HRESULT STDMETHODCALLTYPE OnLostDevice() override {
    // Recorded in the same list as the device's Reset, so a test can check that the font let go of
    // its device objects before the reset and took them back after it.
    Recorder->Record((Owner + ".OnLostDevice").c_str());
    return Real->OnLostDevice();
  }
  HRESULT STDMETHODCALLTYPE OnResetDevice() override {
    Recorder->Record((Owner + ".OnResetDevice").c_str());
    return Real->OnResetDevice();
  }
};

// A vertex declaration whose Release is recorded as "<Owner>.Release": shows
// when its owner gives it back around a reset.
class dvCRecordingDeclaration final : public IDirect3DVertexDeclaration9 {
 public:
  // Borrowed from the test: the constructor adds no reference, and each Release made through the
  // proxy is one given back on the real declaration.
  IDirect3DVertexDeclaration9* Real;
  dvCRecorder* Recorder;
  // Put in front of ".Release" in the list, which tells the declarations of different owners
  // apart.
  std::string Owner;

  dvCRecordingDeclaration(IDirect3DVertexDeclaration9* real, dvCRecorder* recorder,
                          const char* owner)
      : Real(real), Recorder(recorder), Owner(owner) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    return Real->QueryInterface(riid, object);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return Real->AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override {
    // Written before the real call, so the entry stands in the list at the point where the owner
    // let go, whether or not other references remain.
    Recorder->Record((Owner + ".Release").c_str());
    return Real->Release();
  }
  HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice9** device) override {
    // The device comes from the real declaration, so it is not the recording proxy, and calls made
    // on it are not recorded.
    return Real->GetDevice(device);
  }
  HRESULT STDMETHODCALLTYPE GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) override {
    return Real->GetDeclaration(elements, count);
  }
};
