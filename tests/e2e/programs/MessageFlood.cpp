// A helper for the fault drills: it finds the test program's windows and posts
// messages to them from outside, as another program on the desktop could.
//   MessageFlood flood SEED COUNT [TRACE]   COUNT random messages to the main
//                                   window (each written to TRACE first)
//   MessageFlood close-splash       WM_CLOSE to the splash while it shows
//   MessageFlood close-main         WM_CLOSE to the main window the moment it exists
//   MessageFlood redraw-off         sends WM_SETREDRAW FALSE to the main window and
//                                   says whether it still has WS_VISIBLE
// The flood never asks the program to end (no close, destroy or quit, no
// SC_CLOSE, no Escape key, no console toggle): afterwards the program must
// still answer a real Escape. Prints one line of what it did; the exit code is
// 0 on success.
#include <windows.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

const char* const kMainCaption = "IS THE POINTER ALIVE?";
const uint32_t kEscape = 0x1B;
const uint32_t kConsoleToggleKeyData = 0x0029;  // scan code of the console key, first press

uint64_t g_State = 1;

// xorshift64*: a fixed seed gives the same flood on every machine.
uint64_t Random() {
  g_State ^= g_State >> 12;
  g_State ^= g_State << 25;
  g_State ^= g_State >> 27;
  return g_State * 2685821657736338717ULL;
}

// Parameters are mostly out of range: full-width noise, with small values and
// edges mixed in so that range checks meet their borders.
uintptr_t RandomParameter() {
  switch (Random() % 6) {
    case 0: return (uintptr_t)Random();
    case 1: return (uintptr_t)(Random() % 0x200);
    case 2: return (uintptr_t)(int32_t)(Random() & 0xFFFFFFFF);
    case 3: return ~(uintptr_t)0 - (uintptr_t)(Random() % 4);
    case 4: return (uintptr_t)(Random() & 0xFFFF) << 16;
    default: return 0;
  }
}

HWND WaitForWindow(const char* className, const char* caption, DWORD milliseconds) {
  const DWORD start = GetTickCount();
  for (;;) {
    HWND window = FindWindowA(className, caption);
    if (window) return window;
    if (GetTickCount() - start > milliseconds) return nullptr;
    Sleep(1);
  }
}

// Messages whose only purpose is to end the program, and the keys that end it
// or open the console (where Escape would only close it again).
bool AsksToEnd(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
    case WM_DESTROY:
    case WM_NCDESTROY:
    case WM_QUIT:
    case WM_ENDSESSION:
      return true;
    case WM_SYSCOMMAND:
      return (wParam & 0xFFF0) == SC_CLOSE;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      return wParam == kEscape || HIWORD(lParam) == kConsoleToggleKeyData;
  }
  return false;
}

// Moving, sizing and the window menu run a loop inside the system that waits
// for the user's mouse or keys: a posted request would hold the program there
// until a person ends it, which is no fault of the program.
// The screen saver takes the screen over in the same way; the program
// refuses exactly SC_SCREENSAVE, so only that form is sent (under Wine,
// SC_SCREENSAVE + 1 opens a modal About box instead).
bool StartsModalLoop(WPARAM command) {
  const WPARAM request = command & 0xFFF0;
  return request == SC_SIZE || request == SC_MOVE || request == SC_MOUSEMENU ||
         request == SC_KEYMENU || (request == SC_SCREENSAVE && command != SC_SCREENSAVE);
}

// Messages that the default window procedure turns into one of those loops:
// non-client mouse buttons (caption drag, border sizing, the window menu),
// the context menu, the undocumented request to pop up the window menu, and
// the keys that enter menu mode (the system keys, F10 and Alt).
const UINT kPopupSystemMenu = 0x0313;
bool EntersModalLoop(UINT message, WPARAM wParam) {
  if ((message == WM_KEYDOWN || message == WM_KEYUP) && (wParam == VK_F10 || wParam == VK_MENU))
    return true;
  return (message >= WM_NCLBUTTONDOWN && message <= WM_NCMBUTTONDBLCLK) ||
         (message >= WM_NCXBUTTONDOWN && message <= WM_NCXBUTTONDBLCLK) ||
         message == WM_CONTEXTMENU || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP ||
         message == WM_SYSCHAR || message == kPopupSystemMenu;
}

// WM_SYSCOMMAND requests, with random low bits (the system reads only the top
// twelve), or noise.
WPARAM RandomSysCommand() {
  static const WPARAM kCommands[] = {SC_MINIMIZE,   SC_MAXIMIZE,   SC_NEXTWINDOW, SC_PREVWINDOW,
                                     SC_VSCROLL,    SC_HSCROLL,    SC_RESTORE,    SC_TASKLIST,
                                     SC_SCREENSAVE, SC_HOTKEY,     SC_DEFAULT,    SC_MONITORPOWER,
                                     SC_CONTEXTHELP};
  for (;;) {
    WPARAM command = (Random() % 2) ? (WPARAM)RandomParameter()
                                    : kCommands[Random() % (sizeof(kCommands) / sizeof(kCommands[0]))] |
                                          (Random() % 16);
    if (!StartsModalLoop(command)) return command;
  }
}

void PumpFor(DWORD milliseconds) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < milliseconds) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    Sleep(10);
  }
}

// Activates a small window of this program's own, then the target again.
void SwitchAwayAndBack(HWND target) {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "MessageFloodOther";
  RegisterClassA(&windowClass);
  HWND other = CreateWindowA("MessageFloodOther", "another program", WS_POPUP | WS_VISIBLE, 0, 0,
                             64, 64, nullptr, nullptr, windowClass.hInstance, nullptr);
  if (other) {
    SetForegroundWindow(other);
    PumpFor(300);
  }
  SetForegroundWindow(target);
  PumpFor(300);
  if (other) DestroyWindow(other);
  PumpFor(100);
}

int Flood(uint64_t seed, uint32_t count, const char* traceName) {
  // With a trace file each message is written down before it is posted, one
  // at a time with a pause, so the last lines name what the program was
  // handling when something went wrong.
  FILE* trace = traceName ? fopen(traceName, "w") : nullptr;
  HWND window = WaitForWindow(nullptr, kMainCaption, 60000);
  if (!window) {
    printf("no main window\n");
    return 1;
  }
  static const UINT kInputMessages[] = {WM_KEYDOWN,   WM_CHAR,        WM_MOUSEMOVE,
                                        WM_MOUSEWHEEL, WM_XBUTTONDOWN, WM_SYSCOMMAND,
                                        WM_ACTIVATE,  WM_MOVE};
  g_State = seed ? seed : 1;
  uint32_t posted = 0, refused = 0, redrawOff = 0;
  while (posted + refused < count) {
    UINT message;
    if (Random() % 2) {
      message = (UINT)(Random() % 0x400);
    } else {
      message = kInputMessages[Random() % (sizeof(kInputMessages) / sizeof(kInputMessages[0]))];
    }
    WPARAM wParam = message == WM_SYSCOMMAND ? RandomSysCommand() : (WPARAM)RandomParameter();
    LPARAM lParam = (LPARAM)RandomParameter();
    if (AsksToEnd(message, wParam, lParam) || EntersModalLoop(message, wParam)) continue;
    if (trace) {
      fprintf(trace, "%u 0x%04X 0x%llX 0x%llX\n", posted + refused, message,
              (unsigned long long)wParam, (unsigned long long)lParam);
      fflush(trace);
      Sleep(15);
    }
    // Messages that carry pointers cannot be posted; the system refuses them.
    if (PostMessageA(window, message, wParam, lParam)) {
      ++posted;
      if (message == WM_SETREDRAW && wParam == 0) ++redrawOff;
    } else {
      ++refused;
    }
    // Batches keep the queue short: the program empties it once a frame.
    if ((posted + refused) % 100 == 0) Sleep(5);
    if (!IsWindow(window)) {
      printf("the main window went away after %u messages\n", posted + refused);
      if (trace) fclose(trace);
      return 1;
    }
  }
  if (trace) fclose(trace);
  Sleep(500);
  // What a user would do next: bring the window back if the flood minimised
  // it, switch to another program and back. The flood's false WM_ACTIVATE
  // messages leave the program believing whatever the last one said; a real
  // switch away and back gives it the true state again.
  if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
  SwitchAwayAndBack(window);
  // The program believes the last WM_ACTIVATE it got, as every Windows program
  // does; on a busy machine forged ones can still wait in its queue behind the
  // real ones of the switch. The last message tells it the state it has.
  if (GetForegroundWindow() == window) PostMessageA(window, WM_ACTIVATE, WA_ACTIVE, 0);
  printf("posted %u messages (%u WM_SETREDRAW FALSE), %u refused by the system, seed %llu;"
         " visible=%d\n",
         posted, redrawOff, refused, (unsigned long long)seed,
         (GetWindowLongA(window, GWL_STYLE) & WS_VISIBLE) ? 1 : 0);
  return 0;
}

// A window whose WS_VISIBLE is gone while it is still shown is neither
// activated nor hit-tested: it no longer gets keys or clicks.
int RedrawOff() {
  HWND window = WaitForWindow(nullptr, kMainCaption, 60000);
  if (!window) {
    printf("no main window\n");
    return 1;
  }
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutA(window, WM_SETREDRAW, FALSE, 0, SMTO_NORMAL, 60000, &result)) {
    printf("the main window did not take WM_SETREDRAW\n");
    return 1;
  }
  // What else could keep keys from the program: another foreground window,
  // a disabled or minimised window, or its thread inside a system loop.
  GUITHREADINFO info;
  memset(&info, 0, sizeof(info));
  info.cbSize = sizeof(info);
  GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
  printf("sent WM_SETREDRAW FALSE; visible=%d (style 0x%08lX, foreground=%d, enabled=%d,"
         " iconic=%d, thread flags 0x%lX, capture=%d)\n",
         (GetWindowLongA(window, GWL_STYLE) & WS_VISIBLE) ? 1 : 0,
         (unsigned long)GetWindowLongA(window, GWL_STYLE), GetForegroundWindow() == window,
         IsWindowEnabled(window) ? 1 : 0, IsIconic(window) ? 1 : 0, (unsigned long)info.flags,
         info.hwndCapture != nullptr);
  return 0;
}

int CloseSplash() {
  HWND splash = WaitForWindow("Splash", "Splash", 60000);
  if (!splash) {
    printf("no splash window\n");
    return 1;
  }
  Sleep(300);  // into the fade-in
  PostMessageA(splash, WM_CLOSE, 0, 0);
  printf("posted WM_CLOSE to the splash\n");
  return 0;
}

int CloseMain() {
  HWND window = WaitForWindow(nullptr, kMainCaption, 60000);
  if (!window) {
    printf("no main window\n");
    return 1;
  }
  PostMessageA(window, WM_CLOSE, 0, 0);
  printf("posted WM_CLOSE to the main window\n");
  return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  int result = 2;
  if (__argc >= 4 && strcmp(__argv[1], "flood") == 0) {
    result = Flood(strtoull(__argv[2], nullptr, 10), (uint32_t)strtoul(__argv[3], nullptr, 10),
                   __argc >= 5 ? __argv[4] : nullptr);
  } else if (__argc >= 2 && strcmp(__argv[1], "close-splash") == 0) {
    result = CloseSplash();
  } else if (__argc >= 2 && strcmp(__argv[1], "close-main") == 0) {
    result = CloseMain();
  } else if (__argc >= 2 && strcmp(__argv[1], "redraw-off") == 0) {
    result = RedrawOff();
  } else {
    printf("usage: MessageFlood flood SEED COUNT | close-splash | close-main | redraw-off\n");
  }
  fflush(stdout);
  return result;
}
