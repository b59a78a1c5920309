// Opening a video stream and showing its frames. A file is checked by its
// RIFF chunks before AVIFile opens it; an archive member is copied to the
// temporary folder, since AVIFile reads files by name, and the copy goes
// with the stream. The picture is a managed texture: the texture manager
// shares it with sprites, quads and model materials, whose holders may
// outlive the stream, and a managed texture needs no holder to let go of it
// before a device reset (a default-pool one would make every reset fail
// while any holder kept it). Its system copy is what each frame is written
// into; the device uploads it when it is drawn.
#include "dvVideoStream.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dvCCore.h"
#include "dvCD3D.h"
#include "dvCFileSystem.h"
#include "dvCTextureManager.h"
#include "dvLog.h"
#include "dvString.h"
#include "dvVideoCheck.h"
#include "dvVideoPixels.h"
#include "dvVideoSound.h"

namespace {

const char* const kCreate = "dvCPluginVideo::Create";

bool ReadFromFile(void* context, uint64_t offset, void* buffer, uint32_t size) {
  HANDLE file = static_cast<HANDLE>(context);
  LARGE_INTEGER at;
  at.QuadPart = LONGLONG(offset);
  DWORD got = 0;
  return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && ReadFile(file, buffer, size, &got, nullptr) &&
         got == size;
}

struct Memory {
  const uint8_t* Data;
  uint64_t Size;
};

bool ReadFromMemory(void* context, uint64_t offset, void* buffer, uint32_t size) {
  const Memory* memory = static_cast<const Memory*>(context);
  if (offset > memory->Size || size > memory->Size - offset) return false;
  memcpy(buffer, memory->Data + offset, size);
  return true;
}

bool Refuse(dvCVideoStream* stream, const char* reason) {
  DV_ERROR(kCreate, "Failed to open video: %s: %s\n", stream->Name, reason);
  return false;
}

// The file on disk, checked, in stream->FileName.
bool CheckOnDisk(dvCVideoStream* stream, bool* found) {
  HANDLE file = CreateFileA(stream->Name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  *found = file != INVALID_HANDLE_VALUE;
  if (!*found) return false;
  LARGE_INTEGER size = {};
  dvVideoCheck check;
  const bool sized = GetFileSizeEx(file, &size) != 0;
  const bool ok = sized && dvCheckVideoFile(ReadFromFile, file, uint64_t(size.QuadPart), &check);
  CloseHandle(file);
  if (!ok) return Refuse(stream, sized ? check.Reason : "its size cannot be read");
  CopyString(stream->FileName, sizeof(stream->FileName), stream->Name);
  return true;
}

// The archive member, checked and copied to a file of its own.
bool CopyFromArchive(dvCVideoStream* stream, bool* found) {
  dvCFileSystem* files = g_pCore ? g_pCore->FileSystem : nullptr;
  // A member is catalogued under its archive's folder ("data/" or none).
  dvCZipEntry* entry = nullptr;
  for (int i = 0; files && !entry && i < 2; ++i) {
    char memberName[MAX_PATH];
    const int written = snprintf(memberName, sizeof(memberName), "%s%s", files->DataDir[i], stream->Name);
    if (written > 0 && size_t(written) < sizeof(memberName)) entry = files->FindFile(memberName);
  }
  *found = entry != nullptr;
  if (!entry) return false;
  uint32_t size = 0;
  uint8_t* data = files->LoadFile(entry, &size);
  if (!data) return Refuse(stream, "its archive member cannot be read");
  Memory memory = {data, size};
  dvVideoCheck check;
  if (!dvCheckVideoFile(ReadFromMemory, &memory, size, &check)) {
    files->FreeFile(&data);
    return Refuse(stream, check.Reason);
  }
  char folder[MAX_PATH], reserved[MAX_PATH];
  const DWORD length = GetTempPathA(sizeof(folder), folder);
  bool ok = length > 0 && length < sizeof(folder) && GetTempFileNameA(folder, "dvv", 0, reserved) != 0;
  // AVIFile picks its reader by the extension: the copy is an .avi beside
  // the unique name GetTempFileNameA reserved.
  ok = ok && snprintf(stream->TempFileName, sizeof(stream->TempFileName), "%s.avi", reserved) <
                 int(sizeof(stream->TempFileName));
  HANDLE copy = ok ? CreateFileA(stream->TempFileName, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_TEMPORARY, nullptr)
                   : INVALID_HANDLE_VALUE;
  if (length > 0 && reserved[0]) DeleteFileA(reserved);
  DWORD written = 0;
  ok = copy != INVALID_HANDLE_VALUE && WriteFile(copy, data, size, &written, nullptr) && written == size;
  if (copy != INVALID_HANDLE_VALUE) CloseHandle(copy);
  files->FreeFile(&data);
  if (!ok) {
    if (copy != INVALID_HANDLE_VALUE) DeleteFileA(stream->TempFileName);
    stream->TempFileName[0] = 0;
    return Refuse(stream, "its archive member cannot be copied to the temporary folder");
  }
  CopyString(stream->FileName, sizeof(stream->FileName), stream->TempFileName);
  return true;
}

uint32_t PowerOfTwoAbove(uint32_t value) {
  uint32_t power = 1;
  while (power < value && power < 0x80000000u) power <<= 1;
  return power;
}

// Black wherever a frame does not cover: all of it, or (after a frame) the
// rows and columns beyond it that a device needing powers of two adds.
void Blacken(const D3DLOCKED_RECT& locked, uint32_t width, uint32_t height, uint32_t fromX, uint32_t fromY) {
  for (uint32_t y = 0; y < height; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + size_t(locked.Pitch) * y);
    for (uint32_t x = y < fromY ? fromX : 0; x < width; ++x) row[x] = 0xFF000000;
  }
}

// The picture's texture. A dynamic one of the default pool where the device
// has them: a lock that discards its contents hands over fresh memory at
// once, where a managed texture's lock waits until the device has finished
// every draw queued before it (measured under Wine: 0.6 to 2 ms a frame on
// a busy machine, against 0.05 ms). It is released around a device reset.
IDirect3DTexture9* NewTexture(IDirect3DDevice9* device, uint32_t width, uint32_t height, bool dynamic) {
  IDirect3DTexture9* texture = nullptr;
  if (FAILED(device->CreateTexture(width, height, 1, dynamic ? D3DUSAGE_DYNAMIC : 0, D3DFMT_X8R8G8B8,
                                   dynamic ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED, &texture, nullptr)))
    return nullptr;
  D3DLOCKED_RECT locked;
  if (SUCCEEDED(texture->LockRect(0, &locked, nullptr, dynamic ? D3DLOCK_DISCARD : 0))) {
    Blacken(locked, width, height, 0, height);
    texture->UnlockRect(0);
  }
  return texture;
}

IDirect3DDevice9* Device() { return g_pCore && g_pCore->D3D ? g_pCore->D3D->Device : nullptr; }

// The stream's picture, black until its first frame, as a texture record.
bool MakeTexture(dvCVideoStream* stream) {
  IDirect3DDevice9* device = Device();
  dvCTextureManager* textures = g_pCore ? g_pCore->TextureManager : nullptr;
  if (!device || !textures) return Refuse(stream, "there is no Direct3D device or texture manager");
  D3DCAPS9 caps;
  if (FAILED(device->GetDeviceCaps(&caps))) return Refuse(stream, "the device's capabilities cannot be read");
  uint32_t width = stream->Width, height = stream->Height;
  if ((caps.TextureCaps & D3DPTEXTURECAPS_POW2) && !(caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL)) {
    width = PowerOfTwoAbove(width);
    height = PowerOfTwoAbove(height);
  }
  if (width > caps.MaxTextureWidth || height > caps.MaxTextureHeight) {
    char reason[160];
    snprintf(reason, sizeof(reason), "its frames of %u x %u pixels are larger than the device's largest texture (%lu x %lu)",
             stream->Width, stream->Height, (unsigned long)caps.MaxTextureWidth, (unsigned long)caps.MaxTextureHeight);
    return Refuse(stream, reason);
  }
  if (textures->Textures.FindByName<dvCTexture>(stream->Name))
    return Refuse(stream, "a texture of its name is in use");
  bool dynamic = (caps.Caps2 & D3DCAPS2_DYNAMICTEXTURES) != 0;
  IDirect3DTexture9* texture = dynamic ? NewTexture(device, width, height, true) : nullptr;
  if (!texture) {
    dynamic = false;
    texture = NewTexture(device, width, height, false);
  }
  if (!texture) return Refuse(stream, "its texture cannot be made");
  dvCTexture* record = textures->Textures.TakeSlot<dvCTexture>();
  if (!record) {
    texture->Release();
    return Refuse(stream, "there is no memory for its texture record");
  }
  CopyString(record->Name, sizeof(record->Name), stream->Name);
  record->Texture = texture;
  record->ReferenceCount = 1;
  stream->Texture = record;
  stream->DynamicTexture = dynamic;
  stream->TextureWidth = width;
  stream->TextureHeight = height;
  return true;
}

// A material or a sprite that holds the picture after the stream is gone
// gets its last frame in a managed texture: nothing releases a default-pool
// one for the next device reset then.
void KeepPictureManaged(dvCVideoStream* stream) {
  IDirect3DDevice9* device = Device();
  dvCTexture* record = stream->Texture;
  IDirect3DTexture9* kept = device ? NewTexture(device, stream->TextureWidth, stream->TextureHeight, false) : nullptr;
  D3DLOCKED_RECT from, to;
  if (kept && record->Texture && SUCCEEDED(record->Texture->LockRect(0, &from, nullptr, D3DLOCK_READONLY))) {
    if (SUCCEEDED(kept->LockRect(0, &to, nullptr, 0))) {
      for (uint32_t y = 0; y < stream->TextureHeight; ++y)
        memcpy(static_cast<uint8_t*>(to.pBits) + size_t(to.Pitch) * y,
               static_cast<const uint8_t*>(from.pBits) + size_t(from.Pitch) * y, size_t(stream->TextureWidth) * 4);
      kept->UnlockRect(0);
    }
    record->Texture->UnlockRect(0);
  }
  if (record->Texture) record->Texture->Release();
  record->Texture = kept;
  stream->DynamicTexture = false;
}

bool OpenVideo(dvCVideoStream* stream) {
  if (AVIFileOpenA(&stream->File, stream->FileName, OF_READ | OF_SHARE_DENY_WRITE, nullptr) != 0) {
    stream->File = nullptr;
    return Refuse(stream, "the AVIFile services cannot read it");
  }
  if (AVIFileGetStream(stream->File, &stream->FirstStream, streamtypeVIDEO, 0) != 0) {
    stream->FirstStream = nullptr;
    return Refuse(stream, "it has no video stream");
  }
  AVISTREAMINFOA info;
  if (AVIStreamInfoA(stream->FirstStream, &info, sizeof(info)) != 0 || info.dwRate == 0 || info.dwScale == 0)
    return Refuse(stream, "its video stream gives no frame rate");
  stream->RateNumerator = info.dwRate;
  stream->RateDenominator = info.dwScale;
  stream->FirstFrame = AVIStreamStart(stream->FirstStream);
  stream->NumFrames = AVIStreamLength(stream->FirstStream);
  if (stream->NumFrames <= 0) return Refuse(stream, "its video stream has no frames");
  stream->Duration = double(stream->NumFrames) * info.dwScale / info.dwRate;
  union {
    BITMAPINFOHEADER Header;
    uint8_t Bytes[sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD)];
  } format;
  LONG size = sizeof(format);
  memset(&format, 0, sizeof(format));
  if (AVIStreamReadFormat(stream->FirstStream, stream->FirstFrame, &format, &size) != 0 ||
      size < LONG(sizeof(BITMAPINFOHEADER)) || format.Header.biWidth <= 0 || format.Header.biHeight == 0)
    return Refuse(stream, "its video format cannot be read");
  stream->Width = uint32_t(format.Header.biWidth);
  stream->Height = uint32_t(format.Header.biHeight < 0 ? -format.Header.biHeight : format.Header.biHeight);
  // The handler names the codec; where it is empty, the format's compression.
  const DWORD compression = format.Header.biCompression;
  if (compression > BI_BITFIELDS)
    dvFourCCText(compression, stream->Codec);
  else if (info.fccHandler > 0xFFFF)
    dvFourCCText(info.fccHandler, stream->Codec);
  else
    CopyString(stream->Codec, sizeof(stream->Codec), "DIB ");
  if (!MakeTexture(stream)) return false;
  // Uncompressed rows need no codec, and the system's frame reader, which
  // hands such frames over in file order whatever is asked for, none either.
  if ((compression == BI_RGB || compression == BI_BITFIELDS) && size <= LONG(sizeof(format))) {
    // The format as read, a colour table shorter than it says filled with
    // black, then the rows.
    size_t rowsAt = 0;
    const size_t bytes = dvVideoFrameBytes(&format, sizeof(format), &rowsAt);
    if (bytes == 0 || bytes > 0x7FFFFFFF)
      return Refuse(stream, "its uncompressed frames are in a layout this does not read");
    stream->FrameData = calloc(1, bytes);
    if (!stream->FrameData) return Refuse(stream, "there is no memory for its frames");
    memcpy(stream->FrameData, &format, size_t(size) < rowsAt ? size_t(size) : rowsAt);
    stream->FrameHeaderBytes = uint32_t(rowsAt);
    stream->FrameDataBytes = uint32_t(bytes);
    return true;
  }
  stream->GetFrame = AVIStreamGetFrameOpen(stream->FirstStream, nullptr);
  if (!stream->GetFrame) {
    char reason[96];
    snprintf(reason, sizeof(reason), "the system has no decoder for its codec '%s'", stream->Codec);
    return Refuse(stream, reason);
  }
  return true;
}

}  // namespace

double dvVideoNow() {
  static LARGE_INTEGER frequency = {};
  if (frequency.QuadPart == 0) QueryPerformanceFrequency(&frequency);
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return double(now.QuadPart) / double(frequency.QuadPart ? frequency.QuadPart : 1);
}

bool dvOpenVideoStream(IDirectSound8* device, dvCVideoStream* stream) {
  stream->Speed = 1.0;
  stream->ShownFrame = -1;
  bool found = false;
  bool ok = CheckOnDisk(stream, &found);
  if (!found) ok = CopyFromArchive(stream, &found);
  if (!found) {
    DV_ERROR(kCreate, "Failed to open video: %s: there is no such file on disk or in the archives\n",
             stream->Name);
    return false;
  }
  ok = ok && OpenVideo(stream);
  if (ok && AVIFileGetStream(stream->File, &stream->SecondStream, streamtypeAUDIO, 0) != 0)
    stream->SecondStream = nullptr;
  if (ok && stream->SecondStream) {
    union {
      WAVEFORMAT Wave;
      uint8_t Bytes[1024];
    } format = {};
    const LONG start = AVIStreamStart(stream->SecondStream);
    LONG size = 0;
    if (AVIStreamReadFormat(stream->SecondStream, start, nullptr, &size) == 0 && size >= LONG(sizeof(WAVEFORMAT)) &&
        size <= LONG(sizeof(format)) && AVIStreamReadFormat(stream->SecondStream, start, &format, &size) == 0) {
      stream->AudioFormat = format.Wave.wFormatTag;
      stream->AudioChannels = format.Wave.nChannels;
      stream->AudioRate = format.Wave.nSamplesPerSec;
    }
  }
  char reason[128] = "";
  if (ok && stream->SecondStream && !dvOpenVideoSound(device, stream, reason, sizeof(reason))) {
    DV_WARNING(kCreate, "Video %s plays silent: %s\n", stream->Name, reason);
    AVIStreamRelease(stream->SecondStream);
    stream->SecondStream = nullptr;
  }
  stream->DecodeFailed = true;  // the open's own line says it, not the warning
  ok = ok && (dvShowVideoFrame(stream, 0) || Refuse(stream, "its first frame cannot be decoded"));
  stream->DecodeFailed = false;
  if (!ok) {
    // Opened in the order the stream's release undoes.
    dvReleaseVideoExtras(stream);
    if (stream->SecondStream) AVIStreamRelease(stream->SecondStream);
    if (stream->FirstStream) AVIStreamRelease(stream->FirstStream);
    free(stream->StreamData);
    if (stream->File) AVIFileRelease(stream->File);
    if (stream->GetFrame) AVIStreamGetFrameClose(stream->GetFrame);
    if (stream->Object) stream->Object->Release();
    stream->SecondStream = stream->FirstStream = nullptr;
    stream->StreamData = nullptr;
    stream->File = nullptr;
    stream->GetFrame = nullptr;
    stream->Object = nullptr;
    stream->SoundBuffer = nullptr;
    if (stream->TempFileName[0]) DeleteFileA(stream->TempFileName);
    stream->TempFileName[0] = 0;
    return false;
  }
  DV_LOG(kCreate, " Creating video stream: %s (%u x %u, %.3f frames per second, %d frames, %s)\n",
         stream->Name, stream->Width, stream->Height, double(stream->RateNumerator) / stream->RateDenominator,
         stream->NumFrames, stream->SoundBuffer ? "with sound" : "silent");
  return true;
}

void dvReleaseVideoTexture(dvCVideoStream* stream) {
  if (!stream->DynamicTexture || !stream->Texture || !stream->Texture->Texture) return;
  stream->Texture->Texture->Release();
  stream->Texture->Texture = nullptr;
}

bool dvRemakeVideoTexture(dvCVideoStream* stream) {
  IDirect3DDevice9* device = Device();
  if (!stream->DynamicTexture || !stream->Texture || stream->Texture->Texture) return true;
  stream->Texture->Texture = device ? NewTexture(device, stream->TextureWidth, stream->TextureHeight, true) : nullptr;
  if (!stream->Texture->Texture) {
    DV_ERROR("dvCPluginVideo::OnResetDevice", "Failed to make the texture of video stream: %s\n", stream->Name);
    return false;
  }
  const int32_t shown = stream->ShownFrame;
  stream->ShownFrame = -1;
  return dvShowVideoFrame(stream, shown > 0 ? shown : 0);
}

void dvReleaseVideoExtras(dvCVideoStream* stream) {
  if (stream->Texture && stream->DynamicTexture && stream->Texture->ReferenceCount > 1) KeepPictureManaged(stream);
  if (stream->Texture && g_pCore && g_pCore->TextureManager) g_pCore->TextureManager->Destroy(&stream->Texture);
  stream->Texture = nullptr;
  free(stream->FrameData);
  stream->FrameData = nullptr;
  dvCloseVideoSound(stream);
}

int32_t dvVideoFrameAt(const dvCVideoStream* stream, double seconds) {
  if (!(seconds > 0.0) || stream->RateDenominator == 0) return 0;
  // A hair above the product, so that 3.7 s at 10 frames a second is frame 37.
  const double frame = floor(seconds * stream->RateNumerator / stream->RateDenominator + 1e-7);
  if (frame >= double(stream->NumFrames - 1)) return stream->NumFrames > 0 ? stream->NumFrames - 1 : 0;
  return int32_t(frame);
}

bool dvShowVideoFrame(dvCVideoStream* stream, int32_t frame) {
  if (frame == stream->ShownFrame) return true;
  if ((!stream->GetFrame && !stream->FrameData) || !stream->Texture || !stream->Texture->Texture) return false;
  const void* dib = nullptr;
  size_t bytes = 0;
  if (stream->FrameData) {
    uint8_t* block = static_cast<uint8_t*>(stream->FrameData);
    LONG read = 0;
    const LONG room = LONG(stream->FrameDataBytes - stream->FrameHeaderBytes);
    if (AVIStreamRead(stream->FirstStream, stream->FirstFrame + frame, 1, block + stream->FrameHeaderBytes, room,
                      &read, nullptr) == 0 &&
        read == room) {
      dib = block;
      bytes = stream->FrameDataBytes;
    }
  } else {
    dib = AVIStreamGetFrame(stream->GetFrame, stream->FirstFrame + frame);
    // The decoder's own block holds what its header says: the size comes from there.
    bytes = dib ? dvVideoFrameBytes(dib, size_t(-1) / 2) : 0;
  }
  IDirect3DTexture9* texture = stream->Texture->Texture;
  D3DLOCKED_RECT locked;
  // A discarding lock of a dynamic texture hands over memory of no content.
  bool ok = bytes && SUCCEEDED(texture->LockRect(0, &locked, nullptr, stream->DynamicTexture ? D3DLOCK_DISCARD : 0));
  if (ok) {
    ok = dvCopyVideoFrame(dib, bytes, stream->Width, stream->Height, locked.pBits, uint32_t(locked.Pitch));
    if (stream->DynamicTexture && !ok)
      Blacken(locked, stream->TextureWidth, stream->TextureHeight, 0, stream->TextureHeight);
    else if (stream->DynamicTexture && (stream->TextureWidth > stream->Width || stream->TextureHeight > stream->Height))
      Blacken(locked, stream->TextureWidth, stream->TextureHeight, stream->Width, stream->Height);
    texture->UnlockRect(0);
  }
  if (!ok) {
    if (!stream->DecodeFailed) {
      DV_WARNING("dvCPluginVideo::Update", "Failed to decode frame %d of video stream: %s\n", frame, stream->Name);
      stream->DecodeFailed = true;
    }
    // Not shown either way: the first frame failing fails the open.
    return stream->ShownFrame >= 0;
  }
  stream->ShownFrame = frame;
  return true;
}
