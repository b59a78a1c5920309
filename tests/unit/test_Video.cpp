// Video plug-in: streams made of real AVIFile objects from a small AVI file
// that the test writes, a real DirectSound buffer as their sound, and the
// AVIFile library opened and closed in pairs, also when Init fails.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include "MediaTestSupport.h"
#include "dvCPluginVideo.h"

using namespace media_test;

namespace {

int g_LibraryOpened = 0;
int g_LibraryClosed = 0;
// Installed in place of the library call through g_pAVIFileInit. It counts and still forwards,
// because the tests need a working AVIFile library to write and open the movie.
void WINAPI CountingAVIFileInit() {
  ++g_LibraryOpened;
  AVIFileInit();
}
void WINAPI CountingAVIFileExit() {
  ++g_LibraryClosed;
  AVIFileExit();
}

const char* const kMovie = "movie.avi";

// Two frames of 8 x 8 uncompressed pixels, written with the AVIFile services.
bool WriteMovie() {
  // Each later step runs only while written is still true, and the releases at the end run either
  // way, so a failure halfway leaves no open file.
  PAVIFILE file = nullptr;
  if (AVIFileOpenA(&file, kMovie, OF_CREATE | OF_WRITE, nullptr) != 0) return false;
  AVISTREAMINFOA info = {};
  info.fccType = streamtypeVIDEO;
  info.fccHandler = mmioFOURCC('D', 'I', 'B', ' ');
  info.dwScale = 1;
  // Rate divided by scale gives 10 frames per second, so the two frames last 0.2 seconds.
  info.dwRate = 10;
  info.dwSuggestedBufferSize = 8 * 8 * 3;
  SetRect(&info.rcFrame, 0, 0, 8, 8);
  PAVISTREAM stream = nullptr;
  bool written = AVIFileCreateStreamA(file, &stream, &info) == 0;
  BITMAPINFOHEADER format = {sizeof(format), 8, 8, 1, 24, BI_RGB, 8 * 8 * 3, 0, 0, 0, 0};
  // Static storage is zero-filled, so both frames are black. A row of 8 pixels takes 24 bytes,
  // already a multiple of four, and needs no padding.
  static BYTE pixels[8 * 8 * 3];
  written = written && AVIStreamSetFormat(stream, 0, &format, sizeof(format)) == 0;
  for (LONG frame = 0; written && frame < 2; ++frame)
    written = AVIStreamWrite(stream, frame, 1, pixels, sizeof(pixels), AVIIF_KEYFRAME, nullptr,
                             nullptr) == 0;
  if (stream) AVIStreamRelease(stream);
  AVIFileRelease(file);
  return written;
}

// Needs the AVIFile library to be open already, which the fixture's Init sees to. Sharing is not
// denied because Handles::Open keeps four opens of the same file at once.
PAVIFILE OpenMovie() {
  PAVIFILE file = nullptr;
  if (AVIFileOpenA(&file, kMovie, OF_READ | OF_SHARE_DENY_NONE, nullptr) != 0) return nullptr;
  return file;
}

// The handles of one stream, each a separate object (its own open of the
// movie) so that releasing one never shows in the count of another. The test
// keeps one reference to each; the stream record gets another.
struct Handles {
  PAVIFILE File = nullptr;
  PAVIFILE FirstFile = nullptr;   // what the streams and the frame reader
  PAVIFILE SecondFile = nullptr;  // were opened from, kept by the test
  PAVIFILE FrameFile = nullptr;
  PAVISTREAM FirstStream = nullptr;
  PAVISTREAM SecondStream = nullptr;
  PAVISTREAM FrameStream = nullptr;
  PGETFRAME GetFrame = nullptr;
  IDirectSoundBuffer* Object = nullptr;

  // May return false with some handles already open; Close copes with that because it skips the
  // null ones.
  bool Open(IDirectSound8* device) {
    File = OpenMovie();
    FirstFile = OpenMovie();
    SecondFile = OpenMovie();
    FrameFile = OpenMovie();
    if (!File || !FirstFile || !SecondFile || !FrameFile) return false;
    if (AVIFileGetStream(FirstFile, &FirstStream, streamtypeVIDEO, 0) != 0) return false;
    if (AVIFileGetStream(SecondFile, &SecondStream, streamtypeVIDEO, 0) != 0) return false;
    if (AVIFileGetStream(FrameFile, &FrameStream, streamtypeVIDEO, 0) != 0) return false;
    GetFrame = AVIStreamGetFrameOpen(FrameStream, nullptr);
    Object = MakeBuffer(device, 20);
    return GetFrame && Object;
  }
  // The order here is tied to HandleBit: index i belongs to the bit 1 << i, from File at 0 to
  // Object at 4. The files behind the streams are left out because no record refers to them.
  IUnknown* Each(int i) const {
    IUnknown* all[] = {File, FirstStream, SecondStream, GetFrame, Object};
    return all[i];
  }
  // Gives back the test's own references, users before what they were opened from: the frame
  // reader before its stream, and the streams before their files. The members are not nulled, so
  // call it once per Open.
  void Close() {
    if (Object) Object->Release();
    if (GetFrame) AVIStreamGetFrameClose(GetFrame);
    PAVISTREAM streams[] = {FrameStream, SecondStream, FirstStream};
    for (PAVISTREAM stream : streams)
      if (stream) AVIStreamRelease(stream);
    PAVIFILE files[] = {FrameFile, SecondFile, FirstFile, File};
    for (PAVIFILE file : files)
      if (file) AVIFileRelease(file);
  }
};

// Bits for the mask of AddStream, to be kept in step with the array in Handles::Each.
enum HandleBit { kFile = 1, kFirst = 2, kSecond = 4, kFrame = 8, kObject = 16 };

class Video : public ::testing::Test {
 protected:
  TestCore core;
  dvCPluginVideo* video = nullptr;

  void SetUp() override {
    // The counting functions must be in place before Init, which makes the first library call.
    g_pAVIFileInit = CountingAVIFileInit;
    g_pAVIFileExit = CountingAVIFileExit;
    ASSERT_TRUE(core.Open(false));
    video = new dvCPluginVideo;
    video->Clear();
    // Two records per array, so a third stream opens a second array; the shutdown test relies on
    // that.
    ASSERT_TRUE(video->Init(2));
    // Comes after Init because writing the movie uses the AVIFile library that Init opened.
    ASSERT_TRUE(WriteMovie());
  }
  void TearDown() override {
    // Shutdown runs only while the table still has an array, so a test that has already shut the
    // plug-in down and emptied its table does not do it twice.
    if (video->Streams.FirstArray) video->Shutdown();
    delete video;
    core.Close();
    // Restored last, so that a Shutdown made above still goes through the counting function.
    g_pAVIFileInit = AVIFileInit;
    g_pAVIFileExit = AVIFileExit;
  }

  // A stream record in the table holding the handles named by the mask.
  dvCVideoStream* AddStream(const char* name, const Handles& handles, int mask,
                            uint32_t references) {
    dvCVideoStream* stream = video->Streams.TakeSlot<dvCVideoStream>();
    strcpy(stream->Name, name);
    stream->ReferenceCount = references;
    // The record gets its own reference to each chosen handle, taking the count from 1 to 2. A
    // correct Destroy brings it back to 1.
    for (int i = 0; i < 5; ++i)
      if (mask & (1 << i)) handles.Each(i)->AddRef();
    if (mask & kFile) stream->File = handles.File;
    if (mask & kFirst) {
      stream->FirstStream = handles.FirstStream;
      stream->StreamData = malloc(32);
    }
    if (mask & kSecond) stream->SecondStream = handles.SecondStream;
    if (mask & kFrame) stream->GetFrame = handles.GetFrame;
    if (mask & kObject) stream->Object = handles.Object;
    return stream;
  }
};

TEST_F(Video, InitOpensTheLibraryAndItsOwnBoundDevice) {
  EXPECT_EQ(g_LibraryOpened, 1);
  EXPECT_EQ(g_LibraryClosed, 0);
  EXPECT_NE(video->DirectSound, nullptr);
  EXPECT_EQ(video->Streams.ElementsPerArray, 2u);
  video->Shutdown();
  EXPECT_EQ(g_LibraryClosed, 1);
  EXPECT_EQ(video->DirectSound, nullptr);
  // The file is read as raw bytes, so the line ends appear as \r\n.
  EXPECT_EQ(dvReadFile("dvLog.txt"), "Initializing dvCPluginVideo\r\nShutting down dvCPluginVideo\r\n");
  EXPECT_EQ(dvReadFile("dvError.txt"), "");
}

TEST_F(Video, DestroyReleasesExactlyTheHandlesThatAreSet) {
  Handles handles;
  ASSERT_TRUE(handles.Open(video->DirectSound));
  // Everything, a single handle, two mixed pairs and nothing at all: a release that depends on
  // another handle being set would fail in one of these.
  const int masks[] = {kFile | kFirst | kSecond | kFrame | kObject, kFile, kFirst | kObject,
                       kSecond | kFrame, 0};
  for (int mask : masks) {
    SCOPED_TRACE(mask);
    // Removes the lines of Init and of the pass before, so the log holds just what this Destroy
    // writes.
    remove("dvLog.txt");
    dvCVideoStream* stream = AddStream("clip", handles, mask, 1);
    dvCVideoStream* pointer = stream;
    video->Destroy(&pointer);
    EXPECT_EQ(pointer, nullptr);
    // Covers the handles outside the mask too: they never got a second reference, so a stray
    // release would take away the test's own.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(RefCount(handles.Each(i)), 1u) << "handle " << i;
    EXPECT_EQ(stream->File, nullptr);
    EXPECT_EQ(stream->FirstStream, nullptr);
    EXPECT_EQ(stream->SecondStream, nullptr);
    EXPECT_EQ(stream->StreamData, nullptr);
    EXPECT_EQ(stream->GetFrame, nullptr);
    EXPECT_EQ(stream->Object, nullptr);
    EXPECT_EQ(stream->Name[0], 0);
    // Both numbers back at zero show that the slot was returned, so the next mask starts with an
    // empty table.
    EXPECT_EQ(video->Streams.FirstArray->UsedExtent, 0u);
    EXPECT_EQ(video->Streams.FirstArray->NumUsed, 0u);
    EXPECT_EQ(dvReadFile("dvLog.txt"), " Destroying video stream: clip\r\n");
  }
  handles.Close();
  // Deleting fails while the file is open, so this also catches an open that the reference counts
  // would not show.
  EXPECT_TRUE(DeleteFileA(kMovie)) << "the movie is still open";
  EXPECT_EQ(dvReadFile("dvError.txt"), "");
}

TEST_F(Video, DestroyOfASharedStreamOnlyDropsAReference) {
  Handles handles;
  ASSERT_TRUE(handles.Open(video->DirectSound));
  const int all = kFile | kFirst | kSecond | kFrame | kObject;
  dvCVideoStream* stream = AddStream("intro", handles, all, 3);
  stream->Playing = true;
  dvCVideoStream* pointer = stream;
  video->Destroy(&pointer);
  EXPECT_EQ(pointer, nullptr);
  EXPECT_EQ(stream->ReferenceCount, 2u);
  EXPECT_TRUE(stream->Playing);
  // Two references remain, the test's and the record's, because dropping from 3 to 2 must not
  // touch the handles.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(RefCount(handles.Each(i)), 2u) << "handle " << i;
  EXPECT_EQ(dvReadFile("dvLog.txt"), "Initializing dvCPluginVideo\r\n");

  // A record with no count left, or no name, is not touched either.
  dvCVideoStream spent = {};
  // This record lives on the stack with a count of 0. Destroy has to turn back before it looks for
  // the record in the table, or it would clear the name as it does for a stray stream.
  strcpy(spent.Name, "spent");
  pointer = &spent;
  video->Destroy(&pointer);
  EXPECT_EQ(pointer, nullptr);
  EXPECT_STREQ(spent.Name, "spent");

  // Makes the next Destroy the final one, so the record's references are gone before the test
  // closes its own.
  stream->ReferenceCount = 1;
  pointer = stream;
  video->Destroy(&pointer);
  handles.Close();
}

TEST_F(Video, DestroyStopsAPlayingStreamsSoundWithoutReleasingIt) {
  Handles handles;
  ASSERT_TRUE(handles.Open(video->DirectSound));
  struct Case {
    const char* name;
    bool playing;
  } cases[] = {{"playing", true}, {"paused", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IDirectSoundBuffer* sound = MakeBuffer(video->DirectSound, 200);
    ASSERT_NE(sound, nullptr);
    // Looping keeps the buffer from running out by itself, so a stopped state afterwards must come
    // from Destroy.
    ASSERT_EQ(sound->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    dvCVideoStream* stream = AddStream(c.name, handles, kFile, 1);
    // Stored without AddRef: the record borrows this buffer, unlike Object, which it owns.
    stream->SoundBuffer = sound;
    stream->Playing = c.playing;
    stream->Started = true;
    stream->StartTime = 2.5;
    stream->Position = 0.75;
    // Gives the play cursor time to move away from 0, so that finding it at 0 later means it was
    // set back.
    Sleep(50);

    dvCVideoStream* pointer = stream;
    video->Destroy(&pointer);

    DWORD status = 0, play = 0, write = 0;
    LONG volume = 0;
    sound->GetStatus(&status);
    sound->GetVolume(&volume);
    sound->GetCurrentPosition(&play, &write);
    EXPECT_EQ(RefCount(sound), 1u);  // never released by the plug-in
    EXPECT_EQ(RefCount(handles.File), 1u);
    if (c.playing) {
      EXPECT_EQ(status & DSBSTATUS_PLAYING, 0u);
      // DirectSound counts volume in hundredths of a decibel, so this is 50 dB below full; the
      // untouched buffer in the other case stays at 0.
      EXPECT_EQ(volume, -5000);
      EXPECT_EQ(play, 0u);
      EXPECT_FALSE(stream->Started);
      EXPECT_EQ(stream->StartTime, 0.0);
      EXPECT_EQ(stream->Position, 0.0);
    } else {  // a stream that is not playing keeps its sound as it was
      EXPECT_NE(status & DSBSTATUS_PLAYING, 0u);
      EXPECT_EQ(volume, 0);
      EXPECT_TRUE(stream->Started);
    }
    EXPECT_FALSE(stream->Playing);
    EXPECT_EQ(stream->SoundBuffer, sound);
    sound->Release();
  }
  handles.Close();
}

// The name is cleared and an error written, but because the slot cannot be returned, the handles
// are not released and the caller's pointer stays set.
TEST_F(Video, DestroyOfAStreamOutsideTheTableReleasesNothing) {
  Handles handles;
  ASSERT_TRUE(handles.Open(video->DirectSound));
  dvCVideoStream stray = {};
  strcpy(stray.Name, "stray");
  stray.ReferenceCount = 1;
  // No reference is added here, so a release by Destroy would take away the test's only one.
  stray.File = handles.File;
  dvCVideoStream* pointer = &stray;
  video->Destroy(&pointer);
  EXPECT_EQ(pointer, &stray);
  EXPECT_EQ(stray.Name[0], 0);
  EXPECT_EQ(stray.File, handles.File);
  EXPECT_EQ(RefCount(handles.File), 1u);
  EXPECT_EQ(PrefixedLines("dvError.txt"),
            std::vector<std::string>{
                "dvCPluginVideo::Destroy - Failed to destroy video stream: stray"});
  handles.Close();
}

TEST_F(Video, ShutdownReportsAndDestroysLeftStreams) {
  Handles handles;
  ASSERT_TRUE(handles.Open(video->DirectSound));
  // A count of 4 does not save the stream: Shutdown destroys it in one step and releases its
  // handles.
  AddStream("menu", handles, kFile | kFrame, 4);
  AddStream("credits", handles, kFirst, 1);
  AddStream("spent", handles, 0, 0);  // reported, not destroyed
  // Guards the order expected below: "menu" and "credits" fill the first array and "spent" opens
  // the second.
  ASSERT_EQ(video->Streams.NumArrays, 2u);
  // Releasing the device destroys its buffers (one is a handle): keep it.
  IDirectSound8* device = video->DirectSound;
  device->AddRef();

  video->Shutdown();

  for (int i = 0; i < 5; ++i) EXPECT_EQ(RefCount(handles.Each(i)), 1u) << "handle " << i;
  EXPECT_EQ(g_LibraryClosed, 1);
  EXPECT_EQ(video->DirectSound, nullptr);
  // The newest array (holding "spent") is visited first.
  EXPECT_EQ(PrefixedLines("dvError.txt"),
            (std::vector<std::string>{
                "dvCPluginVideo::Shutdown - Found not destroyed video stream: spent",
                "dvCPluginVideo::Shutdown - Found not destroyed video stream: menu",
                "dvCPluginVideo::Shutdown - Found not destroyed video stream: credits",
            }));
  EXPECT_EQ(dvReadFile("dvLog.txt"),
            "Initializing dvCPluginVideo\r\n"
            "Shutting down dvCPluginVideo\r\n"
            " Destroying video stream: menu\r\n"
            " Destroying video stream: credits\r\n");
  // The sound object belongs to the device, so the handles go before the last device reference.
  handles.Close();
  EXPECT_EQ(device->Release(), 0u);  // the plug-in let go of its device
}

// Does not use the fixture, whose SetUp insists on a successful Init. Init opens the library
// before it creates the device, so both failures leave one open behind, and Shutdown has to close
// it.
TEST(VideoInit, AFailedInitStillPairsTheLibraryAndReleasesTheDevice) {
  struct Case {
    const char* name;
    dvDirectSoundCreateFunc create;
    const char* error;
  } cases[] = {
      {"no device", CreateNoDirectSound, "dvCPluginVideo::Init - Failed to create DirectSound8"},
      {"cooperative level refused", CreateRefusingDirectSound,
       "dvCPluginVideo::Init - Failed to set the cooperative level"},
  };
  TestCore core;
  ASSERT_TRUE(core.Open(false));
  g_pAVIFileInit = CountingAVIFileInit;
  g_pAVIFileExit = CountingAVIFileExit;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    remove("dvError.txt");
    g_LibraryOpened = g_LibraryClosed = 0;
    // Cleared per case, because the creator that yields no device leaves it null and the check
    // below must not see an earlier object.
    RefusingDirectSound::Last = nullptr;
    g_pDirectSoundCreate8 = c.create;
    dvCPluginVideo video;
    video.Clear();
    EXPECT_FALSE(video.Init(8));
    EXPECT_EQ(PrefixedLines("dvError.txt"), std::vector<std::string>{c.error});
    EXPECT_EQ(g_LibraryOpened, 1);
    // A failed Init does not close the library itself, so the caller must still call Shutdown.
    EXPECT_EQ(g_LibraryClosed, 0);
    video.Shutdown();
    video.Clear();
    EXPECT_EQ(g_LibraryClosed, 1);
    // The fake device records its release and does not delete itself, so the flag can still be
    // read and the test frees the object.
    if (RefusingDirectSound::Last) {
      EXPECT_TRUE(RefusingDirectSound::Last->Released);
      delete RefusingDirectSound::Last;
    }
  }
  // These pointers are global to the process, so the real functions go back for whatever runs
  // next.
  g_pDirectSoundCreate8 = DirectSoundCreate8;
  g_pAVIFileInit = AVIFileInit;
  g_pAVIFileExit = AVIFileExit;
  core.Close();
}

}  // namespace
