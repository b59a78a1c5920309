// Sound manager: sample reference counting, the per-frame release of real
// DirectSound buffers that stopped, the shut-down reports, and a device that
// refuses the cooperative level. The harness's ALSA null device gives a real
// DirectSound device.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include "MediaTestSupport.h"
#include "dvCPluginSoundManager.h"

using namespace media_test;

namespace {

// Every test here starts with an initialised manager and an open core. A test may call Shutdown
// itself, and TearDown then skips its own call.
class SoundManager : public ::testing::Test {
 protected:
  TestCore core;
  dvCPluginSoundManager* manager = nullptr;

  void SetUp() override {
    ASSERT_TRUE(core.Open(false));
    manager = new dvCPluginSoundManager;
    manager->Clear();
    // The sizes are elements per array: 8 for samples and 2 for buffers. The small second number
    // makes a third buffer open a second array, which the Update test depends on.
    ASSERT_TRUE(manager->Init(8, 2));
    ASSERT_NE(manager->DirectSound, nullptr);
  }
  void TearDown() override {
    // Shutdown sets DirectSound to null, so the pointer also tells whether the manager is still
    // running.
    if (manager->DirectSound) {  // still initialised: the test did not shut it down
      manager->Shutdown();
    }
    delete manager;
    g_pDirectSoundCreate8 = DirectSoundCreate8;
    core.Close();
  }

  // The 64 bytes pass to the manager only if it destroys the sample. Where it leaves the sample
  // undestroyed, the test has to free Data itself.
  dvCSoundSample* AddSample(const char* name, uint32_t references) {
    dvCSoundSample* sample = manager->Samples.TakeSlot<dvCSoundSample>();
    strcpy(sample->Name, name);
    sample->ReferenceCount = references;
    sample->Data = malloc(64);
    return sample;
  }

  // The table keeps one reference to a new buffer, the test keeps another so
  // that it can tell how often the manager released it.
  dvCSoundBuffer* AddBuffer(const char* name, IDirectSoundBuffer* buffer) {
    dvCSoundBuffer* record = manager->Buffers.TakeSlot<dvCSoundBuffer>(dvSoundBufferInUse());
    record->Buffer = buffer;
    buffer->AddRef();
    strcpy(record->Name, name);
    return record;
  }
};

TEST_F(SoundManager, InitBindsTheDeviceAndSetsTheGlobalPointer) {
  EXPECT_EQ(g_pSoundManager, manager);
  EXPECT_EQ(manager->Samples.ElementsPerArray, 8u);
  EXPECT_EQ(manager->Buffers.ElementsPerArray, 2u);
  EXPECT_EQ(dvReadFile("dvLog.txt"), "Initializing dvCPluginSoundManager\r\n");
  EXPECT_EQ(dvReadFile("dvError.txt"), "");
}

TEST_F(SoundManager, DestroyDropsOneReferenceAndDestroysOnlyTheLast) {
  // With 2 references one Destroy leaves 1 and the sample lives; with 1 it reaches 0 and the
  // sample goes. A count that is already 0 must stay 0 and not wrap round to 4294967295.
  struct Case {
    const char* name;
    uint32_t references;
    bool destroyed;
    uint32_t referencesAfter;
  } cases[] = {
      {"shared", 2, false, 1},
      {"", 1, false, 1},        // unnamed: not a live sample
      {"released", 0, false, 0},
      {"last", 1, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The log is removed for each case, so the text read below comes from this one Destroy call
    // alone.
    remove("dvLog.txt");
    dvCSoundSample* sample = AddSample(c.name[0] ? c.name : "tmp", c.references);
    if (!c.name[0]) sample->Name[0] = 0;
    dvCSoundSample* pointer = sample;
    manager->Destroy(&pointer);
    // The caller's pointer is cleared in every case, even when the sample itself lives on.
    EXPECT_EQ(pointer, nullptr);
    EXPECT_EQ(sample->ReferenceCount, c.referencesAfter);
    if (c.destroyed) {
      EXPECT_EQ(dvReadFile("dvLog.txt"), " Destroying sound sample: last\r\n");
      EXPECT_EQ(sample->Name[0], 0);
      EXPECT_EQ(sample->Data, nullptr);
    } else {
      EXPECT_EQ(dvReadFile("dvLog.txt"), "");
      EXPECT_EQ(strcmp(sample->Name, c.name), 0);
      // A surviving sample is taken apart by hand and its slot given back. Otherwise the table
      // would not be empty after the loop, and the shut-down in TearDown would find leftovers.
      free(sample->Data);
      sample->Data = nullptr;
      sample->Name[0] = 0;
      sample->ReferenceCount = 0;
      manager->Samples.ReleaseSlot(sample);
    }
  }
  dvCSoundSample* none = nullptr;
  manager->Destroy(&none);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(manager->Samples.FirstArray->UsedExtent, 0u);
  EXPECT_EQ(manager->Samples.FirstArray->NumUsed, 0u);
  EXPECT_EQ(dvReadFile("dvError.txt"), "");
}

TEST_F(SoundManager, DestroyOfASampleOutsideTheTableReportsAndClearsIt) {
  dvCSoundSample stray = {};
  strcpy(stray.Name, "stray");
  // One reference makes this the last one, so Destroy goes on to look for the record in the table
  // and fails to find it.
  stray.ReferenceCount = 1;
  dvCSoundSample* pointer = &stray;
  manager->Destroy(&pointer);
  EXPECT_EQ(pointer, nullptr);
  EXPECT_EQ(stray.Name[0], 0);
  EXPECT_EQ(PrefixedLines("dvError.txt"),
            std::vector<std::string>{
                "dvCPluginSoundManager::Destroy - Failed to destroy sound sample: stray"});
}

TEST_F(SoundManager, UpdateReleasesStoppedBuffersAndKeepsPlayingOnes) {
  IDirectSoundBuffer* looping = MakeBuffer(manager->DirectSound, 200);
  IDirectSoundBuffer* ended = MakeBuffer(manager->DirectSound, 20);
  IDirectSoundBuffer* idle = MakeBuffer(manager->DirectSound, 20);
  ASSERT_TRUE(looping && ended && idle);

  // The slots: 0 music (plays), 1 click (ends by itself), 2 idle (never
  // played; lands in a second array of two).
  dvCSoundBuffer* music = AddBuffer("music", looping);
  dvCSoundBuffer* click = AddBuffer("click", ended);
  dvCSoundBuffer* quiet = AddBuffer("quiet", idle);
  ASSERT_EQ(manager->Buffers.NumArrays, 2u);
  ASSERT_EQ(looping->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  ASSERT_EQ(ended->Play(0, 0, 0), DS_OK);
  // Waits at most 300 times 10 ms, about 3 seconds, and stops as soon as the sound has ended.
  for (int i = 0; i < 300 && dvCPluginSoundManager::IsPlaying(click); ++i) Sleep(10);
  ASSERT_FALSE(dvCPluginSoundManager::IsPlaying(click)) << "a 20 ms sound never ended";
  EXPECT_TRUE(dvCPluginSoundManager::IsPlaying(music));

  manager->Update();

  EXPECT_EQ(music->Buffer, looping);
  EXPECT_STREQ(music->Name, "music");
  EXPECT_EQ(click->Buffer, nullptr);
  EXPECT_EQ(click->Name[0], 0);
  EXPECT_EQ(quiet->Buffer, nullptr);
  // Two references remain, the table's and the test's, so Update did not touch the playing buffer.
  EXPECT_EQ(RefCount(looping), 2u);
  EXPECT_EQ(ended->Release(), 0u);  // the manager let go of its one reference
  EXPECT_EQ(idle->Release(), 0u);
  // A new array goes to the front of the list, so FirstArray is the second one made and the array
  // with "music" and "click" comes after it.
  dvSLinkedArray* newer = manager->Buffers.FirstArray;  // held "quiet"
  dvSLinkedArray* older = newer->Next;
  EXPECT_EQ(newer->UsedExtent, 0u);
  EXPECT_EQ(newer->NumUsed, 0u);
  // The extent was 2 with "music" in slot 0 and "click" in slot 1. Freeing slot 1 brings it down
  // to 1.
  EXPECT_EQ(older->UsedExtent, 1u);  // only music, in slot 0, is left
  EXPECT_EQ(older->NumUsed, 1u);

  // Once stopped, the looping buffer is treated like one that ended by itself: the next Update
  // releases it and its array becomes empty.
  looping->Stop();
  manager->Update();
  EXPECT_EQ(music->Buffer, nullptr);
  EXPECT_EQ(older->UsedExtent, 0u);
  EXPECT_EQ(older->NumUsed, 0u);
  EXPECT_EQ(looping->Release(), 0u);
  EXPECT_EQ(dvReadFile("dvError.txt"), "");
}

TEST_F(SoundManager, ShutdownReportsAndCleansUpWhatIsLeft) {
  IDirectSoundBuffer* looping = MakeBuffer(manager->DirectSound, 200);
  ASSERT_NE(looping, nullptr);
  AddBuffer("music", looping);
  ASSERT_EQ(looping->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  // Three references are still out, yet Shutdown destroys the sample at once and writes a single
  // "Destroying" line for it.
  AddSample("voice", 3);
  dvCSoundSample* orphan = AddSample("orphan", 0);
  // The pointer is copied before Shutdown, since the record lies in the manager's table and should
  // not be read afterwards. The test frees the memory at the end.
  void* orphanData = orphan->Data;  // a zero count is reported, not destroyed
  // Releasing the device destroys its buffers: keep it so the buffer can be seen.
  IDirectSound8* device = manager->DirectSound;
  device->AddRef();

  manager->Shutdown();

  EXPECT_EQ(manager->DirectSound, nullptr);
  EXPECT_EQ(g_pSoundManager, nullptr);
  // Starts with the playing bit set, so a GetStatus that wrote nothing would fail the check below.
  DWORD status = 1;
  EXPECT_EQ(looping->GetStatus(&status), DS_OK);
  EXPECT_EQ(status & DSBSTATUS_PLAYING, 0u);
  EXPECT_EQ(looping->Release(), 0u);
  EXPECT_EQ(device->Release(), 0u);  // the manager let go of the device
  // The order is part of the check: buffers are reported before samples, and samples in the order
  // they were added.
  EXPECT_EQ(PrefixedLines("dvError.txt"),
            (std::vector<std::string>{
                "dvCPluginSoundManager::Shutdown - Found not stopped direct sound buffer: music",
                "dvCPluginSoundManager::Shutdown - Found not destroyed sound sample: voice",
                "dvCPluginSoundManager::Shutdown - Found not destroyed sound sample: orphan",
            }));
  EXPECT_EQ(dvReadFile("dvLog.txt"),
            "Initializing dvCPluginSoundManager\r\n"
            "Shutting down dvCPluginSoundManager\r\n"
            " Destroying sound sample: voice\r\n");
  free(orphanData);
}

// Does its own set-up instead of using the fixture, whose SetUp requires an Init that succeeds.
TEST(SoundManagerInit, FailuresLeaveAManagerThatUpdatesAndShutsDown) {
  struct Case {
    const char* name;
    dvDirectSoundCreateFunc create;
    const char* error;
  } cases[] = {
      {"no device", CreateNoDirectSound,
       "dvCPluginSoundManager::Init - Failed to create DirectSound8"},
      {"cooperative level refused", CreateRefusingDirectSound,
       "dvCPluginSoundManager::Init - Failed to set the cooperative level"},
  };
  TestCore core;
  ASSERT_TRUE(core.Open(false));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    remove("dvError.txt");
    // Reset for each case, so a non-null Last after Init means that this case got as far as
    // creating a device.
    RefusingDirectSound::Last = nullptr;
    g_pDirectSoundCreate8 = c.create;
    dvCPluginSoundManager manager;
    manager.Clear();
    EXPECT_FALSE(manager.Init(8, 8));
    EXPECT_EQ(PrefixedLines("dvError.txt"), std::vector<std::string>{c.error});
    RefusingDirectSound* proxy = RefusingDirectSound::Last;
    if (proxy) {
      EXPECT_EQ(manager.DirectSound, proxy);  // kept so that Shutdown releases it
      EXPECT_FALSE(proxy->Released);
    }
    manager.Update();
    manager.Shutdown();
    manager.Clear();
    if (proxy) {
      EXPECT_TRUE(proxy->Released);
      // Releasing the proxy only marks it as released, which lets the test read the flag first and
      // then delete it.
      delete proxy;
    }
    // The list is the same as after Init: Update and Shutdown on the failed manager add no error
    // of their own.
    EXPECT_EQ(PrefixedLines("dvError.txt"), std::vector<std::string>{c.error});
  }
  // The creation function is global, so the real one is put back for whatever test runs next in
  // this process.
  g_pDirectSoundCreate8 = DirectSoundCreate8;
  core.Close();
}

}  // namespace
