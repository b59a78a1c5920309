// A recorded frame made again with no engine code: the device calls of one
// frame, recorded with the tests' recording proxy (dvCRecordingDevice keeps
// every argument of the state, draw and Clear calls and, for the dynamic
// buffers it wraps, the bytes each lock wrote), replayed as a flat list on the
// real device. Every object the calls name is replaced by the replay's own
// copy: buffers, textures, declarations and shaders made with the same
// description and contents; dynamic buffers made empty, filled every frame by
// the recorded locks; the device's back buffer and depth surface bound as
// they are. Init refuses, with a line on stderr naming it, a call it does not
// know, an object it cannot copy and a dynamic buffer drawn from whose locks
// were not recorded: a baseline that quietly did less would flatter it.
//
// BenchWriteCallList writes a recorded list as text, one call a line with
// every argument (pointed-to data as its size and hash), objects named by kind
// and order of first use and described at the end with a hash of their
// contents; the engine's list and the replay's are compared as files.
#pragma once

#include <d3d9.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "dvCRecordingDevice.h"

// ---- objects ------------------------------------------------------------------

enum BenchObjectKind {
  kBenchNoObject = -1,
  kBenchTexture,
  kBenchVertexBuffer,
  kBenchIndexBuffer,
  kBenchDeclaration,
  kBenchVertexShader,
  kBenchPixelShader,
  kBenchSurface,
  kBenchObjectKinds
};

inline const char* BenchObjectKindName(int kind) {
  static const char* const kNames[kBenchObjectKinds] = {"texture", "vertexbuffer", "indexbuffer", "declaration",
                                                        "vertexshader", "pixelshader", "surface"};
  return kind >= 0 && kind < kBenchObjectKinds ? kNames[kind] : "none";
}

// The kind of object a recorded call binds or locks; kBenchNoObject for calls
// that name none.
inline int BenchObjectKindOf(const std::string& name) {
  if (name == "SetTexture") return kBenchTexture;
  if (name == "SetStreamSource" || name.compare(0, 13, "VertexBuffer.") == 0) return kBenchVertexBuffer;
  if (name == "SetIndices" || name.compare(0, 12, "IndexBuffer.") == 0) return kBenchIndexBuffer;
  if (name == "SetVertexDeclaration") return kBenchDeclaration;
  if (name == "SetVertexShader") return kBenchVertexShader;
  if (name == "SetPixelShader") return kBenchPixelShader;
  if (name == "SetRenderTarget" || name == "SetDepthStencilSurface") return kBenchSurface;
  return kBenchNoObject;
}

inline uint64_t BenchHash(const void* data, size_t size, uint64_t hash = 1469598103934665603ull) {
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  return hash;
}

// Bytes in one row of a texture level and the number of rows (of 4 x 4
// blocks for the compressed formats); 0 for a format not listed here.
inline UINT BenchRowBytes(D3DFORMAT format, UINT width) {
  switch (format) {
    case D3DFMT_DXT1: return (width + 3) / 4 * 8;
    case D3DFMT_DXT2: case D3DFMT_DXT3: case D3DFMT_DXT4: case D3DFMT_DXT5: return (width + 3) / 4 * 16;
    case D3DFMT_A8: case D3DFMT_L8: case D3DFMT_P8: return width;
    case D3DFMT_R5G6B5: case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5: case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4: case D3DFMT_A8L8: case D3DFMT_L16: case D3DFMT_R16F: return width * 2;
    case D3DFMT_R8G8B8: return width * 3;
    case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: case D3DFMT_A8B8G8R8: case D3DFMT_X8B8G8R8:
    case D3DFMT_A2R10G10B10: case D3DFMT_A2B10G10R10: case D3DFMT_G16R16: case D3DFMT_R32F: return width * 4;
    case D3DFMT_A16B16G16R16: case D3DFMT_A16B16G16R16F: case D3DFMT_G32R32F: return width * 8;
    case D3DFMT_A32B32G32R32F: return width * 16;
    default: return 0;
  }
}
inline UINT BenchRows(D3DFORMAT format, UINT height) {
  const bool blocks = format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 ||
                      format == D3DFMT_DXT4 || format == D3DFMT_DXT5;
  return blocks ? (height + 3) / 4 : height;
}

// Reads every level of a texture, row by row without the pitch's padding,
// into *bytes (levels one after the other). False for a texture of another
// type than a plain 2D one, a format not known to BenchRowBytes, or a level
// that cannot be locked for reading (the default pool).
inline bool BenchReadTexture(IDirect3DBaseTexture9* base, std::vector<unsigned char>* bytes) {
  if (base->GetType() != D3DRTYPE_TEXTURE) return false;
  IDirect3DTexture9* texture = static_cast<IDirect3DTexture9*>(base);
  bytes->clear();
  for (DWORD level = 0; level < texture->GetLevelCount(); ++level) {
    D3DSURFACE_DESC desc;
    D3DLOCKED_RECT locked;
    if (FAILED(texture->GetLevelDesc(level, &desc))) return false;
    const UINT rowBytes = BenchRowBytes(desc.Format, desc.Width), rows = BenchRows(desc.Format, desc.Height);
    if (!rowBytes || FAILED(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY))) return false;
    for (UINT row = 0; row < rows; ++row) {
      const unsigned char* from = static_cast<const unsigned char*>(locked.pBits) + size_t(row) * locked.Pitch;
      bytes->insert(bytes->end(), from, from + rowBytes);
    }
    texture->UnlockRect(level);
  }
  return true;
}

// The bytes of a buffer that is not dynamic (dynamic ones are write-only and
// filled by the frame's locks), read whole.
template <class Buffer>
bool BenchReadBuffer(Buffer* buffer, UINT size, std::vector<unsigned char>* bytes) {
  void* data = nullptr;
  if (FAILED(buffer->Lock(0, 0, &data, D3DLOCK_READONLY))) return false;
  const unsigned char* from = static_cast<const unsigned char*>(data);
  bytes->assign(from, from + size);
  buffer->Unlock();
  return true;
}

// One line describing an object: what it was made with and a hash of its
// contents. Empty when it cannot be read (BenchReplay refuses it too).
inline std::string BenchDescribe(int kind, const void* object) {
  char line[256];
  std::vector<unsigned char> bytes;
  line[0] = 0;
  switch (kind) {
    case kBenchTexture: {
      IDirect3DBaseTexture9* base = static_cast<IDirect3DBaseTexture9*>(const_cast<void*>(object));
      D3DSURFACE_DESC desc;
      if (!BenchReadTexture(base, &bytes) || FAILED(static_cast<IDirect3DTexture9*>(base)->GetLevelDesc(0, &desc)))
        return std::string();
      snprintf(line, sizeof(line), "%ux%u levels %lu format %d usage 0x%lx pool %d content %zu bytes %016llx",
               desc.Width, desc.Height, (unsigned long)base->GetLevelCount(), (int)desc.Format,
               (unsigned long)desc.Usage, (int)desc.Pool, bytes.size(),
               (unsigned long long)BenchHash(bytes.data(), bytes.size()));
      break;
    }
    case kBenchVertexBuffer: {
      IDirect3DVertexBuffer9* buffer = static_cast<IDirect3DVertexBuffer9*>(const_cast<void*>(object));
      D3DVERTEXBUFFER_DESC desc;
      if (FAILED(buffer->GetDesc(&desc))) return std::string();
      int n = snprintf(line, sizeof(line), "size %u usage 0x%lx fvf 0x%lx pool %d", desc.Size,
                       (unsigned long)desc.Usage, (unsigned long)desc.FVF, (int)desc.Pool);
      if (desc.Usage & D3DUSAGE_DYNAMIC) {
        snprintf(line + n, sizeof(line) - n, " content written by the frame's locks");
      } else {
        if (!BenchReadBuffer(buffer, desc.Size, &bytes)) return std::string();
        snprintf(line + n, sizeof(line) - n, " content %016llx", (unsigned long long)BenchHash(bytes.data(), bytes.size()));
      }
      break;
    }
    case kBenchIndexBuffer: {
      IDirect3DIndexBuffer9* buffer = static_cast<IDirect3DIndexBuffer9*>(const_cast<void*>(object));
      D3DINDEXBUFFER_DESC desc;
      if (FAILED(buffer->GetDesc(&desc))) return std::string();
      int n = snprintf(line, sizeof(line), "size %u usage 0x%lx format %d pool %d", desc.Size,
                       (unsigned long)desc.Usage, (int)desc.Format, (int)desc.Pool);
      if (desc.Usage & D3DUSAGE_DYNAMIC) {
        snprintf(line + n, sizeof(line) - n, " content written by the frame's locks");
      } else {
        if (!BenchReadBuffer(buffer, desc.Size, &bytes)) return std::string();
        snprintf(line + n, sizeof(line) - n, " content %016llx", (unsigned long long)BenchHash(bytes.data(), bytes.size()));
      }
      break;
    }
    case kBenchDeclaration: {
      IDirect3DVertexDeclaration9* declaration =
          static_cast<IDirect3DVertexDeclaration9*>(const_cast<void*>(object));
      D3DVERTEXELEMENT9 elements[MAXD3DDECLLENGTH + 1];
      UINT count = MAXD3DDECLLENGTH + 1;
      if (FAILED(declaration->GetDeclaration(elements, &count))) return std::string();
      snprintf(line, sizeof(line), "%u elements %016llx", count,
               (unsigned long long)BenchHash(elements, count * sizeof(elements[0])));
      break;
    }
    case kBenchVertexShader:
    case kBenchPixelShader: {
      UINT size = 0;
      const bool vertex = kind == kBenchVertexShader;
      IDirect3DVertexShader9* vs = static_cast<IDirect3DVertexShader9*>(const_cast<void*>(object));
      IDirect3DPixelShader9* ps = static_cast<IDirect3DPixelShader9*>(const_cast<void*>(object));
      if (FAILED(vertex ? vs->GetFunction(nullptr, &size) : ps->GetFunction(nullptr, &size))) return std::string();
      bytes.resize(size);
      if (FAILED(vertex ? vs->GetFunction(bytes.data(), &size) : ps->GetFunction(bytes.data(), &size)))
        return std::string();
      snprintf(line, sizeof(line), "function %u bytes %016llx", size,
               (unsigned long long)BenchHash(bytes.data(), bytes.size()));
      break;
    }
    case kBenchSurface: {
      IDirect3DSurface9* surface = static_cast<IDirect3DSurface9*>(const_cast<void*>(object));
      D3DSURFACE_DESC desc;
      if (FAILED(surface->GetDesc(&desc))) return std::string();
      snprintf(line, sizeof(line), "%ux%u format %d usage 0x%lx pool %d multisample %d quality %lu", desc.Width,
               desc.Height, (int)desc.Format, (unsigned long)desc.Usage, (int)desc.Pool, (int)desc.MultiSampleType,
               (unsigned long)desc.MultiSampleQuality);
      break;
    }
    default:
      return std::string();
  }
  return line;
}

// ---- the list as text -------------------------------------------------------------

// One call a line: the name, every number it passed, "object KIND#N" (or
// "object none") for what it binds or locks, "data SIZE HASH" for what it
// pointed to; then one line per object named, with its description. The
// objects are numbered per kind in the order the list first names them, so
// two lists that make the same calls on objects of the same contents are
// the same text. False when the file cannot be written.
inline bool BenchWriteCallList(const std::vector<dvCRecordedCall>& calls, const char* fileName) {
  FILE* file = fopen(fileName, "w");
  if (!file) return false;
  std::map<const void*, std::string> names;
  std::vector<std::string> described;
  int counts[kBenchObjectKinds] = {};
  for (const dvCRecordedCall& call : calls) {
    fprintf(file, "%s", call.Name.c_str());
    for (DWORD value : call.Values) fprintf(file, " %lu", (unsigned long)value);
    const int kind = BenchObjectKindOf(call.Name);
    if (kind != kBenchNoObject) {
      if (!call.Object) {
        fprintf(file, " object none");
      } else {
        auto found = names.find(call.Object);
        if (found == names.end()) {
          char name[32];
          snprintf(name, sizeof(name), "%s#%d", BenchObjectKindName(kind), counts[kind]++);
          found = names.emplace(call.Object, name).first;
          const std::string description = BenchDescribe(kind, call.Object);
          described.push_back(std::string(name) + " " + (description.empty() ? "(cannot be read)" : description));
        }
        fprintf(file, " object %s", found->second.c_str());
      }
    }
    if (!call.Data.empty())
      fprintf(file, " data %zu %016llx", call.Data.size(),
              (unsigned long long)BenchHash(call.Data.data(), call.Data.size()));
    fprintf(file, "\n");
  }
  for (const std::string& line : described) fprintf(file, "object %s\n", line.c_str());
  return fclose(file) == 0;
}

// ---- the replay ---------------------------------------------------------------------

class BenchReplay {
 public:
  IDirect3DDevice9* Device = nullptr;  // the real device, or a recording proxy around it while recording

  // Builds the replay of calls (recorded on device) with copies of their
  // objects; false after a line on stderr for anything it cannot make again.
  bool Init(IDirect3DDevice9* device, const std::vector<dvCRecordedCall>& calls) {
    Device = device;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &BackBuffer);
    device->GetDepthStencilSurface(&DepthStencil);
    for (const dvCRecordedCall& call : calls)
      if (!Add(call)) return false;
    for (size_t i = 0; i < Objects.size(); ++i) {
      if (Copies[i].Dynamic && !Copies[i].Locked) {
        fprintf(stderr, "replay: %s#%zu is dynamic but no lock of it was recorded in the frame\n",
                BenchObjectKindName(Copies[i].Kind), i);
        return false;
      }
    }
    return true;
  }

  void Shutdown() {
    for (IUnknown* object : Objects)
      if (object) object->Release();
    Objects.clear();
    Copies.clear();
    Ops.clear();
    Bytes.clear();
    if (BackBuffer) BackBuffer->Release();
    if (DepthStencil) DepthStencil->Release();
    BackBuffer = nullptr;
    DepthStencil = nullptr;
  }

  // One frame: every recorded call in order. beforePresent, if given, runs
  // just before each Present (to read the picture back).
  void Run(void (*beforePresent)(void*) = nullptr, void* context = nullptr) {
    IDirect3DDevice9* device = Device;
    DWORD value = 0;
    for (const Op& op : Ops) {
      const void* data = op.Size ? Bytes.data() + op.Data : nullptr;
      const DWORD* v = op.V;
      switch (op.Code) {
        case kSetRenderState: device->SetRenderState(D3DRENDERSTATETYPE(v[0]), v[1]); break;
        case kGetRenderState: device->GetRenderState(D3DRENDERSTATETYPE(v[0]), &value); break;
        case kSetSamplerState: device->SetSamplerState(v[0], D3DSAMPLERSTATETYPE(v[1]), v[2]); break;
        case kGetSamplerState: device->GetSamplerState(v[0], D3DSAMPLERSTATETYPE(v[1]), &value); break;
        case kSetTextureStageState: device->SetTextureStageState(v[0], D3DTEXTURESTAGESTATETYPE(v[1]), v[2]); break;
        case kGetTextureStageState: device->GetTextureStageState(v[0], D3DTEXTURESTAGESTATETYPE(v[1]), &value); break;
        case kSetTexture: device->SetTexture(v[0], As<IDirect3DBaseTexture9>(op.Object)); break;
        case kSetTransform: device->SetTransform(D3DTRANSFORMSTATETYPE(v[0]), static_cast<const D3DMATRIX*>(data)); break;
        case kMultiplyTransform:
          device->MultiplyTransform(D3DTRANSFORMSTATETYPE(v[0]), static_cast<const D3DMATRIX*>(data));
          break;
        case kSetVertexDeclaration: device->SetVertexDeclaration(As<IDirect3DVertexDeclaration9>(op.Object)); break;
        case kSetFVF: device->SetFVF(v[0]); break;
        case kSetStreamSource: device->SetStreamSource(v[0], As<IDirect3DVertexBuffer9>(op.Object), v[1], v[2]); break;
        case kSetStreamSourceFreq: device->SetStreamSourceFreq(v[0], v[1]); break;
        case kSetIndices: device->SetIndices(As<IDirect3DIndexBuffer9>(op.Object)); break;
        case kSetVertexShader: device->SetVertexShader(As<IDirect3DVertexShader9>(op.Object)); break;
        case kSetPixelShader: device->SetPixelShader(As<IDirect3DPixelShader9>(op.Object)); break;
        case kSetVertexShaderConstantF: device->SetVertexShaderConstantF(v[0], static_cast<const float*>(data), v[1]); break;
        case kSetVertexShaderConstantI: device->SetVertexShaderConstantI(v[0], static_cast<const int*>(data), v[1]); break;
        case kSetVertexShaderConstantB:
          device->SetVertexShaderConstantB(v[0], static_cast<const WINBOOL*>(data), v[1]);
          break;
        case kSetPixelShaderConstantF: device->SetPixelShaderConstantF(v[0], static_cast<const float*>(data), v[1]); break;
        case kSetPixelShaderConstantI: device->SetPixelShaderConstantI(v[0], static_cast<const int*>(data), v[1]); break;
        case kSetPixelShaderConstantB:
          device->SetPixelShaderConstantB(v[0], static_cast<const WINBOOL*>(data), v[1]);
          break;
        case kSetMaterial: device->SetMaterial(static_cast<const D3DMATERIAL9*>(data)); break;
        case kSetLight: device->SetLight(v[0], static_cast<const D3DLIGHT9*>(data)); break;
        case kLightEnable: device->LightEnable(v[0], WINBOOL(v[1])); break;
        case kSetViewport: device->SetViewport(static_cast<const D3DVIEWPORT9*>(data)); break;
        case kSetScissorRect: device->SetScissorRect(static_cast<const RECT*>(data)); break;
        case kSetClipPlane: device->SetClipPlane(v[0], static_cast<const float*>(data)); break;
        case kSetRenderTarget: device->SetRenderTarget(v[0], As<IDirect3DSurface9>(op.Object)); break;
        case kGetRenderTarget: {
          // The pass asks the target's format (sRGB writes); the replay asks too.
          IDirect3DSurface9* target = nullptr;
          D3DSURFACE_DESC desc;
          if (SUCCEEDED(device->GetRenderTarget(v[0], &target)) && target) {
            target->GetDesc(&desc);
            target->Release();
          }
          break;
        }
        case kSetDepthStencilSurface: device->SetDepthStencilSurface(As<IDirect3DSurface9>(op.Object)); break;
        case kSetSoftwareVertexProcessing: device->SetSoftwareVertexProcessing(WINBOOL(v[0])); break;
        case kSetNPatchMode: device->SetNPatchMode(FloatOf(v[0])); break;
        case kClear: device->Clear(v[0], static_cast<const D3DRECT*>(data), v[1], v[2], FloatOf(v[3]), v[4]); break;
        case kBeginScene: device->BeginScene(); break;
        case kEndScene: device->EndScene(); break;
        case kPresent:
          if (beforePresent) beforePresent(context);
          device->Present(nullptr, nullptr, nullptr, nullptr);
          break;
        case kDrawPrimitive: device->DrawPrimitive(D3DPRIMITIVETYPE(v[0]), v[1], v[2]); break;
        case kDrawIndexedPrimitive:
          device->DrawIndexedPrimitive(D3DPRIMITIVETYPE(v[0]), INT(v[1]), v[2], v[3], v[4], v[5]);
          break;
        case kDrawPrimitiveUP: device->DrawPrimitiveUP(D3DPRIMITIVETYPE(v[0]), v[1], data, v[2]); break;
        case kDrawIndexedPrimitiveUP: {
          const size_t indexBytes = VerticesOf(D3DPRIMITIVETYPE(v[0]), v[3]) * (v[4] == D3DFMT_INDEX16 ? 2 : 4);
          device->DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE(v[0]), v[1], v[2], v[3], data, D3DFORMAT(v[4]),
                                         static_cast<const unsigned char*>(data) + indexBytes, v[5]);
          break;
        }
        case kLockVertexBuffer:
          if (FAILED(As<IDirect3DVertexBuffer9>(op.Object)->Lock(v[0], v[1], &Locked, v[2]))) Locked = nullptr;
          break;
        case kLockIndexBuffer:
          if (FAILED(As<IDirect3DIndexBuffer9>(op.Object)->Lock(v[0], v[1], &Locked, v[2]))) Locked = nullptr;
          break;
        case kUnlockVertexBuffer:
        case kUnlockIndexBuffer:
          if (Locked && data) memcpy(Locked, data, op.Size);
          Locked = nullptr;
          if (op.Code == kUnlockVertexBuffer)
            As<IDirect3DVertexBuffer9>(op.Object)->Unlock();
          else
            As<IDirect3DIndexBuffer9>(op.Object)->Unlock();
          break;
      }
    }
  }

  // While recording the replay's own calls: the device is the proxy, and
  // the dynamic buffers are its wrappers, so that their locks are recorded
  // as the engine's were.
  void BeginRecording(dvCRecordingDevice* proxy) {
    Real = Device;
    Device = proxy;
    Unwrapped = Objects;
    for (size_t i = 0; i < Objects.size(); ++i) {
      if (!Copies[i].Dynamic) continue;
      if (Copies[i].Kind == kBenchVertexBuffer)
        Objects[i] = proxy->Wrap(static_cast<IDirect3DVertexBuffer9*>(Objects[i]));
      else
        Objects[i] = proxy->Wrap(static_cast<IDirect3DIndexBuffer9*>(Objects[i]));
    }
  }
  void EndRecording() {
    Device = Real;
    Objects = Unwrapped;
  }

 private:
  enum OpCode : uint8_t {
    kSetRenderState, kGetRenderState, kSetSamplerState, kGetSamplerState, kSetTextureStageState,
    kGetTextureStageState, kSetTexture, kSetTransform, kMultiplyTransform, kSetVertexDeclaration, kSetFVF,
    kSetStreamSource, kSetStreamSourceFreq, kSetIndices, kSetVertexShader, kSetPixelShader,
    kSetVertexShaderConstantF, kSetVertexShaderConstantI, kSetVertexShaderConstantB, kSetPixelShaderConstantF,
    kSetPixelShaderConstantI, kSetPixelShaderConstantB, kSetMaterial, kSetLight, kLightEnable, kSetViewport,
    kSetScissorRect, kSetClipPlane, kSetRenderTarget, kGetRenderTarget, kSetDepthStencilSurface,
    kSetSoftwareVertexProcessing, kSetNPatchMode, kClear, kBeginScene, kEndScene, kPresent, kDrawPrimitive,
    kDrawIndexedPrimitive, kDrawPrimitiveUP, kDrawIndexedPrimitiveUP, kLockVertexBuffer, kLockIndexBuffer, kUnlockVertexBuffer,
    kUnlockIndexBuffer
  };
  static const uint32_t kNone = 0xFFFFFFFFu;
  struct Op {
    OpCode Code;
    uint32_t Object;      // index into Objects, or kNone (a null binding)
    uint32_t Data, Size;  // bytes in Bytes
    DWORD V[6];           // the recorded Values
  };
  struct Copy {
    int Kind;
    bool Dynamic;  // a dynamic buffer, made empty
    bool Locked;   // a lock of it is in the frame
  };

  std::vector<Op> Ops;
  std::vector<unsigned char> Bytes;
  std::vector<IUnknown*> Objects, Unwrapped;
  std::vector<Copy> Copies;
  std::map<const void*, uint32_t> Index;  // recorded object -> its copy
  IDirect3DSurface9* BackBuffer = nullptr;
  IDirect3DSurface9* DepthStencil = nullptr;
  IDirect3DDevice9* Real = nullptr;
  void* Locked = nullptr;

  template <class T>
  T* As(uint32_t object) const {
    return object == kNone ? nullptr : static_cast<T*>(Objects[object]);
  }
  static float FloatOf(DWORD bits) {
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
  }

  static bool CodeOf(const std::string& name, OpCode* code) {
    static const std::map<std::string, OpCode> kCodes = {
        {"SetRenderState", kSetRenderState}, {"GetRenderState", kGetRenderState},
        {"SetSamplerState", kSetSamplerState}, {"GetSamplerState", kGetSamplerState},
        {"SetTextureStageState", kSetTextureStageState}, {"GetTextureStageState", kGetTextureStageState},
        {"SetTexture", kSetTexture}, {"SetTransform", kSetTransform}, {"MultiplyTransform", kMultiplyTransform},
        {"SetVertexDeclaration", kSetVertexDeclaration}, {"SetFVF", kSetFVF},
        {"SetStreamSource", kSetStreamSource}, {"SetStreamSourceFreq", kSetStreamSourceFreq},
        {"SetIndices", kSetIndices}, {"SetVertexShader", kSetVertexShader}, {"SetPixelShader", kSetPixelShader},
        {"SetVertexShaderConstantF", kSetVertexShaderConstantF},
        {"SetVertexShaderConstantI", kSetVertexShaderConstantI},
        {"SetVertexShaderConstantB", kSetVertexShaderConstantB},
        {"SetPixelShaderConstantF", kSetPixelShaderConstantF},
        {"SetPixelShaderConstantI", kSetPixelShaderConstantI},
        {"SetPixelShaderConstantB", kSetPixelShaderConstantB}, {"SetMaterial", kSetMaterial},
        {"SetLight", kSetLight}, {"LightEnable", kLightEnable}, {"SetViewport", kSetViewport},
        {"SetScissorRect", kSetScissorRect}, {"SetClipPlane", kSetClipPlane},
        {"SetRenderTarget", kSetRenderTarget}, {"GetRenderTarget", kGetRenderTarget},
        {"SetDepthStencilSurface", kSetDepthStencilSurface},
        {"SetSoftwareVertexProcessing", kSetSoftwareVertexProcessing}, {"SetNPatchMode", kSetNPatchMode},
        {"Clear", kClear}, {"BeginScene", kBeginScene}, {"EndScene", kEndScene}, {"Present", kPresent},
        {"DrawPrimitive", kDrawPrimitive}, {"DrawIndexedPrimitive", kDrawIndexedPrimitive},
        {"DrawPrimitiveUP", kDrawPrimitiveUP}, {"DrawIndexedPrimitiveUP", kDrawIndexedPrimitiveUP},
        {"VertexBuffer.Lock", kLockVertexBuffer}, {"IndexBuffer.Lock", kLockIndexBuffer},
        {"VertexBuffer.Unlock", kUnlockVertexBuffer}, {"IndexBuffer.Unlock", kUnlockIndexBuffer}};
    auto found = kCodes.find(name);
    if (found == kCodes.end()) return false;
    *code = found->second;
    return true;
  }

  bool Add(const dvCRecordedCall& call) {
    Op op;
    memset(&op, 0, sizeof(op));
    if (!CodeOf(call.Name, &op.Code)) {
      fprintf(stderr, "replay: the frame makes a call the replay does not make again: %s\n", call.Name.c_str());
      return false;
    }
    if (call.Values.size() > 6) return false;
    for (size_t i = 0; i < call.Values.size(); ++i) op.V[i] = call.Values[i];
    op.Object = kNone;
    const int kind = BenchObjectKindOf(call.Name);
    if (kind != kBenchNoObject && call.Object && !ObjectFor(kind, call.Object, &op.Object)) return false;
    if ((op.Code == kLockVertexBuffer || op.Code == kLockIndexBuffer) && op.Object != kNone)
      Copies[op.Object].Locked = true;
    if (!call.Data.empty()) {
      Bytes.resize((Bytes.size() + 15) & ~size_t(15));  // aligned for the floats and matrices read from it
      op.Data = uint32_t(Bytes.size());
      op.Size = uint32_t(call.Data.size());
      Bytes.insert(Bytes.end(), call.Data.begin(), call.Data.end());
    }
    Ops.push_back(op);
    return true;
  }

  // The copy of a recorded object, made on first use.
  bool ObjectFor(int kind, const void* object, uint32_t* index) {
    auto found = Index.find(object);
    if (found != Index.end()) {
      *index = found->second;
      return true;
    }
    IUnknown* copy = nullptr;
    bool dynamic = false;
    if (!MakeCopy(kind, object, &copy, &dynamic)) {
      if (copy) copy->Release();
      fprintf(stderr, "replay: cannot make a copy of the %s the frame names\n", BenchObjectKindName(kind));
      return false;
    }
    *index = uint32_t(Objects.size());
    Objects.push_back(copy);
    Copies.push_back(Copy{kind, dynamic, false});
    Index.emplace(object, *index);
    return true;
  }

  bool MakeCopy(int kind, const void* object, IUnknown** copy, bool* dynamic) {
    IDirect3DDevice9* device = Device;
    std::vector<unsigned char> bytes;
    switch (kind) {
      case kBenchTexture: {
        IDirect3DBaseTexture9* base = static_cast<IDirect3DBaseTexture9*>(const_cast<void*>(object));
        D3DSURFACE_DESC desc;
        if (!BenchReadTexture(base, &bytes)) return false;
        IDirect3DTexture9* source = static_cast<IDirect3DTexture9*>(base);
        IDirect3DTexture9* texture = nullptr;
        if (FAILED(source->GetLevelDesc(0, &desc)) ||
            FAILED(device->CreateTexture(desc.Width, desc.Height, source->GetLevelCount(), desc.Usage, desc.Format,
                                         desc.Pool, &texture, nullptr)))
          return false;
        *copy = texture;
        size_t at = 0;
        for (DWORD level = 0; level < texture->GetLevelCount(); ++level) {
          D3DLOCKED_RECT locked;
          if (FAILED(texture->GetLevelDesc(level, &desc)) || FAILED(texture->LockRect(level, &locked, nullptr, 0)))
            return false;
          const UINT rowBytes = BenchRowBytes(desc.Format, desc.Width), rows = BenchRows(desc.Format, desc.Height);
          for (UINT row = 0; row < rows; ++row, at += rowBytes)
            memcpy(static_cast<unsigned char*>(locked.pBits) + size_t(row) * locked.Pitch, bytes.data() + at, rowBytes);
          texture->UnlockRect(level);
        }
        return true;
      }
      case kBenchVertexBuffer: {
        IDirect3DVertexBuffer9* source = static_cast<IDirect3DVertexBuffer9*>(const_cast<void*>(object));
        IDirect3DVertexBuffer9* buffer = nullptr;
        D3DVERTEXBUFFER_DESC desc;
        if (FAILED(source->GetDesc(&desc))) return false;
        *dynamic = (desc.Usage & D3DUSAGE_DYNAMIC) != 0;
        if ((!*dynamic && !BenchReadBuffer(source, desc.Size, &bytes)) ||
            FAILED(device->CreateVertexBuffer(desc.Size, desc.Usage, desc.FVF, desc.Pool, &buffer, nullptr)))
          return false;
        *copy = buffer;
        return *dynamic || Fill(buffer, bytes);
      }
      case kBenchIndexBuffer: {
        IDirect3DIndexBuffer9* source = static_cast<IDirect3DIndexBuffer9*>(const_cast<void*>(object));
        IDirect3DIndexBuffer9* buffer = nullptr;
        D3DINDEXBUFFER_DESC desc;
        if (FAILED(source->GetDesc(&desc))) return false;
        *dynamic = (desc.Usage & D3DUSAGE_DYNAMIC) != 0;
        if ((!*dynamic && !BenchReadBuffer(source, desc.Size, &bytes)) ||
            FAILED(device->CreateIndexBuffer(desc.Size, desc.Usage, desc.Format, desc.Pool, &buffer, nullptr)))
          return false;
        *copy = buffer;
        return *dynamic || Fill(buffer, bytes);
      }
      case kBenchDeclaration: {
        IDirect3DVertexDeclaration9* source = static_cast<IDirect3DVertexDeclaration9*>(const_cast<void*>(object));
        D3DVERTEXELEMENT9 elements[MAXD3DDECLLENGTH + 1];
        UINT count = MAXD3DDECLLENGTH + 1;
        IDirect3DVertexDeclaration9* declaration = nullptr;
        if (FAILED(source->GetDeclaration(elements, &count)) ||
            FAILED(device->CreateVertexDeclaration(elements, &declaration)))
          return false;
        *copy = declaration;
        return true;
      }
      case kBenchVertexShader: {
        IDirect3DVertexShader9* source = static_cast<IDirect3DVertexShader9*>(const_cast<void*>(object));
        IDirect3DVertexShader9* shader = nullptr;
        UINT size = 0;
        if (FAILED(source->GetFunction(nullptr, &size)) || size % 4) return false;
        std::vector<DWORD> function(size / 4);
        if (FAILED(source->GetFunction(function.data(), &size)) ||
            FAILED(device->CreateVertexShader(function.data(), &shader)))
          return false;
        *copy = shader;
        return true;
      }
      case kBenchPixelShader: {
        IDirect3DPixelShader9* source = static_cast<IDirect3DPixelShader9*>(const_cast<void*>(object));
        IDirect3DPixelShader9* shader = nullptr;
        UINT size = 0;
        if (FAILED(source->GetFunction(nullptr, &size)) || size % 4) return false;
        std::vector<DWORD> function(size / 4);
        if (FAILED(source->GetFunction(function.data(), &size)) ||
            FAILED(device->CreatePixelShader(function.data(), &shader)))
          return false;
        *copy = shader;
        return true;
      }
      case kBenchSurface: {
        // The device's own surfaces are bound as they are; a target the
        // engine made itself would need its picture copied, which the
        // replay does not do.
        IDirect3DSurface9* surface = static_cast<IDirect3DSurface9*>(const_cast<void*>(object));
        if (surface != BackBuffer && surface != DepthStencil) return false;
        surface->AddRef();
        *copy = surface;
        return true;
      }
      default:
        return false;
    }
  }

  template <class Buffer>
  static bool Fill(Buffer* buffer, const std::vector<unsigned char>& bytes) {
    void* data = nullptr;
    if (FAILED(buffer->Lock(0, 0, &data, 0))) return false;
    memcpy(data, bytes.data(), bytes.size());
    buffer->Unlock();
    return true;
  }
};
