// Timer, profiler and UV animation plug-ins. The clocks and the timer
// resolution calls are redirected to the test through the program's import
// table, so the tick arithmetic runs on exact readings.
#include <gtest/gtest.h>

#include <windows.h>
#include <mmsystem.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>

#include "dvCImportHook.h"
#include "dvCPluginProfiler.h"
#include "dvCPluginTimer.h"
#include "dvCPluginUVAnimation.h"
#include "dvTestFiles.h"

namespace {

// Drives the timer, profiler and UV animation objects with clocks that the test sets by hand.
// FakeClocks redirects five system calls to the functions below, which read their answers from
// these globals or record their arguments in them. A test makes the clocks first, sets a reading,
// calls Init, moves the reading, calls Update and compares the results exactly. The globals are
// shared by all tests, so each new FakeClocks resets them.
DWORD g_Milliseconds;
LONGLONG g_Counter;
LONGLONG g_Frequency;
BOOL g_FrequencyResult;
std::vector<UINT> g_BeginPeriods;
std::vector<UINT> g_EndPeriods;

DWORD WINAPI FakeTimeGetTime() { return g_Milliseconds; }
BOOL WINAPI FakeQueryPerformanceCounter(LARGE_INTEGER* value) {
  value->QuadPart = g_Counter;
  return TRUE;
}
// With g_FrequencyResult false this acts as a machine without a performance counter: a frequency
// of zero and a failed call.
BOOL WINAPI FakeQueryPerformanceFrequency(LARGE_INTEGER* value) {
  value->QuadPart = g_FrequencyResult ? g_Frequency : 0;
  return g_FrequencyResult;
}
// Only records the request and reports success, so the tests do not change the real timer
// resolution.
MMRESULT WINAPI RecordBeginPeriod(UINT period) {
  g_BeginPeriods.push_back(period);
  return TIMERR_NOERROR;
}
MMRESULT WINAPI RecordEndPeriod(UINT period) {
  g_EndPeriods.push_back(period);
  return TIMERR_NOERROR;
}

// All the platform's clocks under the test's control for one test.
class FakeClocks {
 public:
  FakeClocks(LONGLONG frequency, BOOL frequencyResult)
      : TimeGetTime("winmm.dll", "timeGetTime", (void*)FakeTimeGetTime),
        Counter("kernel32.dll", "QueryPerformanceCounter", (void*)FakeQueryPerformanceCounter),
        Frequency("kernel32.dll", "QueryPerformanceFrequency",
                  (void*)FakeQueryPerformanceFrequency),
        BeginPeriod("winmm.dll", "timeBeginPeriod", (void*)RecordBeginPeriod),
        EndPeriod("winmm.dll", "timeEndPeriod", (void*)RecordEndPeriod) {
    g_Milliseconds = 0;
    g_Counter = 0;
    g_Frequency = frequency;
    g_FrequencyResult = frequencyResult;
    g_BeginPeriods.clear();
    g_EndPeriods.clear();
  }
  // Tests assert this before going on, because with one hook missing the code would read a real
  // clock and the exact figures would mean nothing.
  bool Installed() const {
    return TimeGetTime.Installed() && Counter.Installed() && Frequency.Installed() &&
           BeginPeriod.Installed() && EndPeriod.Installed();
  }

 private:
  dvCImportHook TimeGetTime, Counter, Frequency, BeginPeriod, EndPeriod;
};

template <class T>
bool AllZero(const T& record) {
  // Every byte counts, padding included, so the record passes only if it was cleared as a whole
  // block.
  const unsigned char* bytes = (const unsigned char*)&record;
  for (size_t i = 0; i < sizeof(record); ++i)
    if (bytes[i]) return false;
  return true;
}


// One clock reading and the values expected after an Update at it. LastElapsedTicks counts from
// Init, while FrameTime counts from the previous update.
struct TimerStep {
  DWORD Reading;
  double FrameTime;
  int64_t LastElapsedTicks;
};

void RunMillisecondSteps(DWORD start, const std::vector<TimerStep>& steps) {
  FakeClocks clocks(0, FALSE);
  ASSERT_TRUE(clocks.Installed());
  // Set after FakeClocks, whose constructor zeroes the reading, and before Init, which takes it as
  // the starting point.
  g_Milliseconds = start;
  dvCPluginTimer timer;
  timer.Clear();
  ASSERT_TRUE(timer.Init(false));
  EXPECT_FALSE(timer.UseHighResolutionCounter);
  EXPECT_EQ(timer.SecondsPerTick, 0.001);
  EXPECT_EQ(timer.StartTicks, (int64_t)start);  // widened, upper half zero
  EXPECT_EQ(timer.LastElapsedTicks, 0);

  uint64_t frame = 0;
  for (const TimerStep& step : steps) {
    SCOPED_TRACE(testing::Message() << "reading " << step.Reading);
    g_Milliseconds = step.Reading;
    timer.Update();
    EXPECT_EQ(timer.FrameCount, ++frame);
    EXPECT_DOUBLE_EQ(timer.FrameTime, step.FrameTime);
    EXPECT_EQ(timer.LastElapsedTicks, step.LastElapsedTicks);
  }
  timer.Shutdown();
}

}  // namespace

TEST(Timer, MillisecondClockMeasuresEachFrameAndClampsOnlyTheFrameThatWentBack) {
  // From a start of 5000, the reading 5100 gives 100 elapsed ticks after 250. The difference of
  // -150 is reported as zero time, but 100 is kept, so 5130 then measures 130 - 100 = 30 ms.
  RunMillisecondSteps(5000, {
                                {5250, 0.250, 250},  // first update: time since Init
                                {5250, 0.0, 250},    // no tick in between
                                {5100, 0.0, 100},    // went back: zero, raw value kept
                                {5130, 0.030, 130},  // measured from the smaller reading
                                {5130, 0.0, 130},
                            });
}

TEST(Timer, MillisecondClockWrapCostsOneFrame) {
  // The 32-bit clock wraps after 2^32 ms; readings are not sign-extended.
  RunMillisecondSteps(0xFFFFFF00u, {
                                       {0xFFFFFFF0u, 0.240, 0xF0},
                                       {0x00000010u, 0.0, 0x10 - (int64_t)0xFFFFFF00u},
                                       {0x00000030u, 0.032, 0x30 - (int64_t)0xFFFFFF00u},
                                   });
}

TEST(Timer, HighResolutionCounterTicksAtItsFrequency) {
  FakeClocks clocks(1000000, TRUE);
  ASSERT_TRUE(clocks.Installed());
  g_Counter = 0x123456789ALL;  // beyond 32 bits
  dvCPluginTimer timer;
  timer.Clear();
  ASSERT_TRUE(timer.Init(true));
  EXPECT_TRUE(timer.UseHighResolutionCounter);
  EXPECT_DOUBLE_EQ(timer.SecondsPerTick, 1e-6);
  EXPECT_EQ(timer.StartTicks, 0x123456789ALL);

  // 2500 ticks at 1000000 per second are 0.0025 seconds.
  g_Counter += 2500;
  timer.Update();
  EXPECT_DOUBLE_EQ(timer.FrameTime, 0.0025);
  EXPECT_EQ(timer.LastElapsedTicks, 2500);
  EXPECT_EQ(timer.FrameCount, 1u);
  timer.Shutdown();
}

TEST(Timer, MissingPerformanceCounterFallsBackToMilliseconds) {
  FakeClocks clocks(0, FALSE);
  ASSERT_TRUE(clocks.Installed());
  g_Milliseconds = 777;
  dvCPluginTimer timer;
  timer.Clear();
  // Asking for the missing counter is no failure: Init succeeds and selects milliseconds, so 777
  // to 787 measures 0.010 seconds.
  EXPECT_TRUE(timer.Init(true));
  EXPECT_FALSE(timer.UseHighResolutionCounter);
  EXPECT_EQ(timer.SecondsPerTick, 0.001);
  EXPECT_EQ(timer.StartTicks, 777);
  g_Milliseconds = 787;
  timer.Update();
  EXPECT_DOUBLE_EQ(timer.FrameTime, 0.010);
  timer.Shutdown();
}

TEST(Timer, HoldsOneMillisecondResolutionFromInitToShutdownInBothModes) {
  for (bool highResolution : {true, false}) {
    SCOPED_TRACE(highResolution ? "counter" : "milliseconds");
    FakeClocks clocks(1000, TRUE);
    ASSERT_TRUE(clocks.Installed());
    dvCPluginTimer timer;
    timer.Clear();
    timer.Init(highResolution);
    // Windows wants each timeBeginPeriod matched by a timeEndPeriod of the same value, so exactly
    // one request of 1 is expected here and one release of 1 after Shutdown.
    EXPECT_EQ(g_BeginPeriods, std::vector<UINT>{1});
    EXPECT_TRUE(g_EndPeriods.empty());
    timer.Update();
    timer.Shutdown();
    EXPECT_EQ(g_BeginPeriods, std::vector<UINT>{1});
    EXPECT_EQ(g_EndPeriods, std::vector<UINT>{1});
    EXPECT_TRUE(AllZero(timer));
  }
  // The log is matched with its carriage returns, unlike the font tests, which read it through
  // dvReadLogFile and expect bare line feeds.
  std::string log = dvReadFile("dvLog.txt");
  EXPECT_NE(log.find("Initializing dvCPluginTimer\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Shutting down dvCPluginTimer\r\n"), std::string::npos) << log;
}

TEST(Timer, RealClockMeasuresASleep) {
  dvCPluginTimer timer;
  timer.Clear();
  ASSERT_TRUE(timer.Init(true));
  Sleep(30);
  timer.Update();
  // The bounds are wide on purpose: a sleep may end a little early by the clock, and a busy
  // machine may wake the thread much later.
  EXPECT_GT(timer.FrameTime, 0.015);
  EXPECT_LT(timer.FrameTime, 10.0);
  timer.Shutdown();
}

TEST(Profiler, InitSelectsTheTimeBaseWithoutTouchingTheTimerResolution) {
  struct Case {
    bool Ask;
    BOOL CounterPresent;
    bool Selected;
    double SecondsPerTick;
  } cases[] = {
      {true, TRUE, true, 1.0 / 4000000.0},
      {false, TRUE, false, 0.001},
      {true, FALSE, false, 0.001},
  };
  // The counter is used only when it is both asked for and present; the other two cases fall back
  // to 0.001 seconds per tick.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ask " << c.Ask << " counter " << c.CounterPresent);
    FakeClocks clocks(4000000, c.CounterPresent);
    ASSERT_TRUE(clocks.Installed());
    dvCPluginProfiler profiler;
    profiler.Clear();
    EXPECT_TRUE(profiler.Init(c.Ask));
    EXPECT_EQ(profiler.UseHighResolutionCounter, c.Selected);
    EXPECT_DOUBLE_EQ(profiler.SecondsPerTick, c.SecondsPerTick);
    EXPECT_EQ(profiler.Capacity, 32);
    EXPECT_EQ(profiler.Entries, nullptr);
    profiler.Shutdown();
    EXPECT_TRUE(AllZero(profiler));
    EXPECT_TRUE(g_BeginPeriods.empty());
    EXPECT_TRUE(g_EndPeriods.empty());
  }
}

TEST(Profiler, ShutdownFreesItsEntriesAndClears) {
  dvCPluginProfiler profiler;
  profiler.Clear();
  profiler.Init(true);
  // Init leaves Entries null, so a block is planted here to give Shutdown something to release.
  profiler.Entries = malloc(64);
  profiler.Shutdown();
  EXPECT_TRUE(AllZero(profiler));
  std::string log = dvReadFile("dvLog.txt");
  EXPECT_NE(log.find("Initializing dvCPluginProfiler\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Shutting down dvCPluginProfiler\r\n"), std::string::npos) << log;
}

TEST(UVAnimation, InitSetsCapacityAndShutdownClears) {
  dvCPluginUVAnimation animation;
  animation.Clear();
  EXPECT_TRUE(animation.Init());
  EXPECT_EQ(animation.Capacity, 8);
  EXPECT_EQ(animation.Entries, nullptr);
  animation.Shutdown();
  EXPECT_TRUE(AllZero(animation));

  // Initialised again without Clear, which works because Shutdown leaves the same all-zero state.
  animation.Init();
  animation.Entries = malloc(32);
  animation.Shutdown();
  EXPECT_TRUE(AllZero(animation));
  std::string log = dvReadFile("dvLog.txt");
  EXPECT_NE(log.find("Initializing dvCPluginUVAnimation\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Shutting down dvCPluginUVAnimation\r\n"), std::string::npos) << log;
}
