// Video streams opened by the plug-in from a small uncompressed AVI file
// that the test writes with the AVIFile services (every pixel of frame n
// has the value n), on a real device with a real texture manager: sharing by
// name, the texture that shows the frame that is due, seeking and stopping,
// and a model material that keeps the picture after the stream is gone.
#include <gtest/gtest.h>

#include <string.h>

#include "MediaTestSupport.h"
#include "dvCMesh.h"
#include "dvCPluginVideo.h"
#include "dvCTextureManager.h"

using namespace media_test;

namespace {

const char* const kMovie = "counting.avi";
const LONG kFrames = 20, kRate = 10, kSide = 8;

bool WriteCountingMovie() {
  PAVIFILE file = nullptr;
  if (AVIFileOpenA(&file, kMovie, OF_CREATE | OF_WRITE, nullptr) != 0) return false;
  AVISTREAMINFOA info = {};
  info.fccType = streamtypeVIDEO;
  info.fccHandler = mmioFOURCC('D', 'I', 'B', ' ');
  info.dwScale = 1;
  info.dwRate = kRate;
  info.dwSuggestedBufferSize = kSide * kSide * 3;
  SetRect(&info.rcFrame, 0, 0, kSide, kSide);
  PAVISTREAM stream = nullptr;
  bool written = AVIFileCreateStreamA(file, &stream, &info) == 0;
  BITMAPINFOHEADER format = {sizeof(format), kSide, kSide, 1, 24, BI_RGB, kSide * kSide * 3, 0, 0, 0, 0};
  written = written && AVIStreamSetFormat(stream, 0, &format, sizeof(format)) == 0;
  static BYTE pixels[kSide * kSide * 3];
  for (LONG frame = 0; written && frame < kFrames; ++frame) {
    memset(pixels, int(frame * 10), sizeof(pixels));
    written = AVIStreamWrite(stream, frame, 1, pixels, sizeof(pixels), AVIIF_KEYFRAME, nullptr, nullptr) == 0;
  }
  if (stream) AVIStreamRelease(stream);
  AVIFileRelease(file);
  return written;
}

// The grey level of the texture's first texel (its blue byte).
int TexelLevel(const dvCVideoStream* stream) {
  IDirect3DTexture9* texture = stream->Texture->Texture;
  D3DLOCKED_RECT locked;
  if (FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) return -1;
  const int level = static_cast<const uint8_t*>(locked.pBits)[0];
  texture->UnlockRect(0);
  return level;
}

class VideoPlaying : public ::testing::Test {
 protected:
  TestCore core;
  dvCPluginVideo* video = nullptr;

  void SetUp() override {
    ASSERT_TRUE(core.Open(true));
    core.Core->TextureManager = new dvCTextureManager;
    core.Core->TextureManager->Clear();
    core.Core->TextureManager->Init(4);
    video = new dvCPluginVideo;
    video->Clear();
    ASSERT_TRUE(video->Init(2));
    ASSERT_TRUE(WriteCountingMovie());
  }
  void TearDown() override {
    video->Shutdown();
    delete video;
    core.Core->TextureManager->Shutdown();
    delete core.Core->TextureManager;
    core.Core->TextureManager = nullptr;
    core.Close();
  }
};

TEST_F(VideoPlaying, CreateSharesByNameAndTheLastDestroyGivesTheTextureBack) {
  dvCVideoStream* first = video->Create(kMovie);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Width, 8u);
  EXPECT_EQ(first->NumFrames, kFrames);
  EXPECT_DOUBLE_EQ(first->Duration, 2.0);
  EXPECT_EQ(first->ShownFrame, 0);
  ASSERT_NE(first->Texture, nullptr);
  EXPECT_STREQ(first->Texture->Name, kMovie);
  EXPECT_EQ(first->Texture->ReferenceCount, 1u);
  dvCVideoStream* second = video->Create(kMovie);
  EXPECT_EQ(second, first);
  EXPECT_EQ(first->ReferenceCount, 2u);

  video->Destroy(&second);
  EXPECT_EQ(second, nullptr);
  EXPECT_STREQ(first->Name, kMovie);
  video->Destroy(&first);
  EXPECT_EQ(core.Core->TextureManager->Textures.FindByName<dvCTexture>(kMovie), nullptr);
  EXPECT_TRUE(DeleteFileA(kMovie)) << "the file is still open";
  EXPECT_EQ(dvReadFile("dvError.txt"), "");
}

TEST_F(VideoPlaying, TheTextureShowsTheFrameDueAtEachPosition) {
  dvCVideoStream* stream = video->Create(kMovie);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(TexelLevel(stream), 0);
  // floor(t x 10); the end holds the last frame; out of range is held within.
  const struct {
    double Seconds;
    int Frame;
  } cases[] = {{0.35, 3}, {0.3, 3}, {1.99, 19}, {0.0, 0}, {7.0, 19}, {-1.0, 0}, {1.25, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Seconds);
    video->Seek(stream, c.Seconds);
    EXPECT_EQ(stream->ShownFrame, c.Frame);
    EXPECT_EQ(TexelLevel(stream), c.Frame * 10);
  }
  // Playing from the position; Stop rewinds and shows the first frame.
  video->Seek(stream, 1.0);
  EXPECT_TRUE(video->Play(stream, false));
  EXPECT_TRUE(stream->Playing);
  video->Update();
  EXPECT_GE(stream->ShownFrame, 10);
  video->Stop(stream);
  EXPECT_FALSE(stream->Playing);
  EXPECT_EQ(stream->ShownFrame, 0);
  EXPECT_EQ(TexelLevel(stream), 0);
  // Stopped after a seek alone, it is rewound as well.
  video->Seek(stream, 1.5);
  video->Stop(stream);
  EXPECT_EQ(video->GetPosition(stream), 0.0);
  EXPECT_EQ(stream->ShownFrame, 0);
  video->Destroy(&stream);
}

TEST_F(VideoPlaying, AMaterialKeepsThePictureAfterTheStreamIsGone) {
  dvCVideoStream* stream = video->Create(kMovie);
  ASSERT_NE(stream, nullptr);
  dvCMaterial material = {};
  video->ShowOnMaterial(stream, &material);
  dvCTexture* texture = stream->Texture;
  EXPECT_EQ(material.Textures[0], texture);
  EXPECT_EQ(texture->ReferenceCount, 2u);
  video->ShowOnMaterial(stream, &material);  // already there: no second reference
  EXPECT_EQ(texture->ReferenceCount, 2u);
  video->Seek(stream, 0.75);
  video->Destroy(&stream);
  EXPECT_EQ(texture->ReferenceCount, 1u);
  ASSERT_NE(texture->Texture, nullptr);
  // It keeps the last frame in a managed texture: a reset does not need it released.
  D3DSURFACE_DESC desc;
  ASSERT_TRUE(SUCCEEDED(texture->Texture->GetLevelDesc(0, &desc)));
  EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
  D3DLOCKED_RECT locked;
  ASSERT_TRUE(SUCCEEDED(texture->Texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)));
  EXPECT_EQ(static_cast<const uint8_t*>(locked.pBits)[0], 70);
  texture->Texture->UnlockRect(0);
  EXPECT_TRUE(SUCCEEDED(core.Reset()));
  core.Core->TextureManager->Destroy(&material.Textures[0]);
  EXPECT_EQ(core.Core->TextureManager->Textures.FindByName<dvCTexture>(kMovie), nullptr);
}

// The picture is a dynamic texture on this device: the reset needs it
// released, and it comes back with the frame it showed, playing or not.
TEST_F(VideoPlaying, TheTextureIsMadeAgainAfterADeviceReset) {
  dvCVideoStream* stream = video->Create(kMovie);
  ASSERT_NE(stream, nullptr);
  EXPECT_TRUE(stream->DynamicTexture);
  video->Seek(stream, 1.25);
  EXPECT_TRUE(video->Play(stream, false));
  video->OnLostDevice();
  EXPECT_EQ(stream->Texture->Texture, nullptr);
  EXPECT_FALSE(stream->Started);
  ASSERT_TRUE(SUCCEEDED(core.Reset()));
  video->OnResetDevice();
  ASSERT_NE(stream->Texture->Texture, nullptr);
  EXPECT_TRUE(stream->Started);
  EXPECT_EQ(stream->ShownFrame, 12);
  EXPECT_EQ(TexelLevel(stream), 120);
  video->Destroy(&stream);
  EXPECT_EQ(dvReadFile("dvError.txt"), "");
}

}  // namespace
