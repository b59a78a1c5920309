// Two benchmark programs taking turns on one machine: both stay alive, and
// they run in blocks of a few frames one after the other, handing a turn over
// through two named events. A block of one and the blocks of the other just
// before and after it then see the same machine, whose speed drifts by tens of
// per cent within minutes here; runs seconds apart do not cancel that drift.
// The like-for-like loop leads: it waits for the program to be ready, runs the
// first block and the last, so every program block lies between two of its.
// A turn begins by taking the foreground (the program's window sleeps 50 ms a
// frame while inactive) and one untimed frame, which pays for the window
// coming back on top; then the block is timed. While it waits, a program
// still answers its messages: the other's activation sends it some.
#pragma once

#include <windows.h>

#include "BenchCommon.h"

class BenchTurns {
 public:
  void Clear() {
    Mine = Theirs = nullptr;
    Misses = 0;
  }

  // leader: the like-for-like loop. The events are auto-reset: each set
  // wakes exactly one wait.
  bool Init(bool leader) {
    HANDLE like = CreateEventA(nullptr, FALSE, FALSE, "DvBenchTurnLikeForLike");
    HANDLE program = CreateEventA(nullptr, FALSE, FALSE, "DvBenchTurnProgram");
    Mine = leader ? like : program;
    Theirs = leader ? program : like;
    return like && program;
  }

  void Shutdown() {
    if (Mine) CloseHandle(Mine);
    if (Theirs) CloseHandle(Theirs);
    Clear();
  }

  // Gives the turn to the other program.
  void Pass() { SetEvent(Theirs); }

  // Waits for this program's turn, answering messages meanwhile, then brings
  // window to the foreground and waits until it is there and, where given,
  // until *active says the program has seen its activation. False when the
  // other program has not passed the turn within a minute.
  bool Take(HWND window, const volatile uint8_t* active) {
    const double until = NowSeconds() + 60.0;
    for (;;) {
      const double left = until - NowSeconds();
      if (left <= 0) return false;
      const DWORD woken = MsgWaitForMultipleObjects(1, &Mine, FALSE, (DWORD)(left * 1000.0) + 1,
                                                    QS_ALLINPUT);
      if (woken == WAIT_OBJECT_0) break;
      if (woken != WAIT_OBJECT_0 + 1) return false;
      Pump();
    }
    SetForegroundWindow(window);
    const double settle = NowSeconds() + 2.0;
    for (;;) {
      Pump();
      if (GetForegroundWindow() == window && (!active || *active)) return true;
      if (NowSeconds() > settle) break;
      Sleep(1);
    }
    ++Misses;
    return true;
  }

  HANDLE Mine;
  HANDLE Theirs;
  int Misses;  ///< turns that began without the foreground or the activation

 private:
  static void Pump() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
};

// Times FRAMES frames and appends frames per second and processor
// milliseconds per frame to the result file under the two keys given.
template <typename FrameFn>
void BenchTimedFrames(int frames, FrameFn frame, const char* rateKey, const char* cpuKey) {
  const double started = NowSeconds(), cpuStarted = ProcessCpuSeconds();
  for (int i = 0; i < frames; ++i) frame();
  const double seconds = NowSeconds() - started;
  WriteResult(rateKey, frames / seconds);
  WriteResult(cpuKey, (ProcessCpuSeconds() - cpuStarted) * 1000.0 / frames);
}

// Runs this program's side of the turns: the leader (the like-for-like loop)
// runs BLOCKS + 1 blocks and first waits for the other to be ready; the
// program tells it so by passing it the first turn, then runs BLOCKS blocks.
// Each block is written as block_frames_per_second and
// block_cpu_ms_per_frame lines, in block order, then turn_misses. False when
// a turn never came.
template <typename FrameFn>
bool BenchTakeTurns(bool leader, HWND window, const volatile uint8_t* active, int frames,
                    int blocks, FrameFn frame) {
  BenchTurns turns;
  turns.Clear();
  if (!turns.Init(leader)) return false;
  if (!leader) turns.Pass();
  const int ownBlocks = leader ? blocks + 1 : blocks;
  bool taken = true;
  for (int block = 0; block < ownBlocks; ++block) {
    taken = turns.Take(window, active);
    if (!taken) break;
    frame();
    BenchTimedFrames(frames, frame, "block_frames_per_second", "block_cpu_ms_per_frame");
    if (!leader || block < blocks) turns.Pass();
  }
  WriteResult("turn_misses", turns.Misses);
  turns.Shutdown();
  return taken;
}
