// Both writers run inside a broken process: after a stack overflow little
// stack is left, and a fault inside the C runtime's heap leaves malloc and the
// C runtime's files unusable. So the line is formed in static buffers (only
// the first writer past the once-flag touches them) and appended with the
// system's own file calls, in the format of the error log's other lines.
#include "dvCrashTrace.h"

#include <windows.h>
#include <stdint.h>
#include <stdlib.h>

#include "dvLog.h"

namespace {

const ULONG kStackGuarantee = 32 * 1024;   // left for the filter after a stack overflow
const SIZE_T kWatchdogStack = 64 * 1024;   // the watchdog's whole stack
const UINT kUnknownExitCode = 1;           // when the main thread left none

volatile LONG g_Installed = 0;
volatile LONG g_CrashSeen = 0;   // the once-flag: one line per process
volatile LONG g_NormalExit = 0;  // set by exit(): the main thread's end is expected
LPTOP_LEVEL_EXCEPTION_FILTER g_PreviousFilter = nullptr;
HANDLE g_MainThread = nullptr;

char g_Line[MAX_PATH * 2 + 128];
WCHAR g_ModulePath[MAX_PATH];

// ---- forming the line without the C runtime ---------------------------------

struct LineText {
  char* At;
  char* End;  // the last byte, kept for the terminating zero
};

LineText StartLine() { return LineText{g_Line, g_Line + sizeof(g_Line) - 1}; }

void Append(LineText* text, const char* part) {
  while (*part && text->At < text->End) *text->At++ = *part++;
  *text->At = 0;
}

// Hexadecimal digits of value, at least minDigits of them.
void AppendHex(LineText* text, uint64_t value, int minDigits, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char reversed[16];
  int count = 0;
  do {
    reversed[count++] = digits[value & 0xF];
    value >>= 4;
  } while (value && count < 16);
  while (count < minDigits && count < 16) reversed[count++] = '0';
  char part[17];
  for (int i = 0; i < count; ++i) part[i] = reversed[count - 1 - i];
  part[count] = 0;
  Append(text, part);
}

// The log's location prefix: "Class::Method Line: %5d - ".
void AppendLocation(LineText* text, const char* function, int line) {
  char number[12];
  int count = 0;
  unsigned value = line < 0 ? 0u : unsigned(line);
  do {
    number[count++] = char('0' + value % 10);
    value /= 10;
  } while (value && count < 10);
  char part[16];
  int at = 0;
  for (int pad = count; pad < 5; ++pad) part[at++] = ' ';
  while (count > 0) part[at++] = number[--count];
  part[at] = 0;
  Append(text, function);
  Append(text, " Line: ");
  Append(text, part);
  Append(text, " - ");
}

// " (Name.exe+0x1234)" for the module that holds the address, or nothing.
// The wide path: the narrow call converts through a heap buffer.
void AppendModule(LineText* text, const void* address) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                              GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          (LPCWSTR)address, &module) || !module)
    return;
  const DWORD length = GetModuleFileNameW(module, g_ModulePath, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  const WCHAR* name = g_ModulePath;
  for (const WCHAR* c = g_ModulePath; *c; c++)
    if (*c == L'\\' || *c == L'/') name = c + 1;
  char narrow[MAX_PATH];
  if (!WideCharToMultiByte(CP_ACP, 0, name, -1, narrow, sizeof(narrow), nullptr, nullptr))
    return;
  Append(text, " (");
  Append(text, narrow);
  Append(text, "+0x");
  AppendHex(text, uint64_t((const char*)address - (const char*)module), 1, true);
  Append(text, ")");
}

// Appends the line to dvError.txt as the log does (deleting the previous
// run's files first if nothing was logged yet), with CR LF at its end.
void WriteLine(LineText* text) {
  Append(text, "\r\n");
  if (!LogEnabled) return;
  DeleteOldLogs();
  HANDLE file = CreateFileA("dvError.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  SetFilePointer(file, 0, nullptr, FILE_END);
  DWORD written = 0;
  WriteFile(file, g_Line, DWORD(text->At - g_Line), &written, nullptr);
  CloseHandle(file);
}

// ---- the filter -----------------------------------------------------------------

LONG WINAPI CrashFilter(EXCEPTION_POINTERS* pointers) {
  if (pointers && pointers->ExceptionRecord && InterlockedExchange(&g_CrashSeen, 1) == 0) {
    const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    LineText text = StartLine();
    AppendLocation(&text, "dvCrashTrace::CrashFilter", __LINE__);
    Append(&text, "Unhandled exception 0x");
    AppendHex(&text, uint32_t(record->ExceptionCode), 8, true);
    Append(&text, " at ");
    AppendHex(&text, uint64_t(uintptr_t(record->ExceptionAddress)), int(2 * sizeof(void*)), false);
    AppendModule(&text, record->ExceptionAddress);
    WriteLine(&text);
  }
  // Go on as without this filter: the one it replaced (the C runtime's signal
  // handling), then the debugger or the system's report.
  return g_PreviousFilter ? g_PreviousFilter(pointers) : EXCEPTION_CONTINUE_SEARCH;
}

// ---- the watchdog ---------------------------------------------------------------

void MarkNormalExit() { InterlockedExchange(&g_NormalExit, 1); }

// A normal exit never wakes it: exit() sets the flag, and ExitProcess ends
// every other thread before the one that called it.
DWORD WINAPI WatchMainThread(void*) {
  if (WaitForSingleObject(g_MainThread, INFINITE) != WAIT_OBJECT_0) return 0;
  if (g_NormalExit) return 0;
  DWORD threadCode = 0;
  if (!GetExitCodeThread(g_MainThread, &threadCode)) threadCode = 0;
  const UINT exitCode =
      threadCode != 0 && threadCode != STILL_ACTIVE ? threadCode : kUnknownExitCode;
  if (InterlockedExchange(&g_CrashSeen, 1) == 0) {
    LineText text = StartLine();
    AppendLocation(&text, "dvCrashTrace::WatchMainThread", __LINE__);
    Append(&text, "Main thread ended unexpectedly (its exit code 0x");
    AppendHex(&text, threadCode, 8, true);
    Append(&text, "); ending the program with exit code 0x");
    AppendHex(&text, exitCode, 8, true);
    WriteLine(&text);
  }
  // Not ExitProcess: the dead thread may have held the loader's or the C
  // runtime's locks that an orderly exit would wait for.
  TerminateProcess(GetCurrentProcess(), exitCode);
  return 0;
}

void StartWatchdog() {
  if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(),
                       &g_MainThread, SYNCHRONIZE | THREAD_QUERY_LIMITED_INFORMATION, FALSE, 0))
    return;
  atexit(MarkNormalExit);
  HANDLE watchdog = CreateThread(nullptr, kWatchdogStack, WatchMainThread, nullptr,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (watchdog) CloseHandle(watchdog);
}

}  // namespace

void dvInstallCrashTrace() {
  if (InterlockedExchange(&g_Installed, 1) != 0) return;
  ULONG guarantee = kStackGuarantee;
  SetThreadStackGuarantee(&guarantee);
  g_PreviousFilter = SetUnhandledExceptionFilter(CrashFilter);
  StartWatchdog();
}
