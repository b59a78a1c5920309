// Both writers run inside a broken process: after a stack overflow little
// stack is left, and a fault inside the C runtime's heap leaves malloc and the
// C runtime's files unusable. So each writer forms its line in a static buffer
// of its own and appends it with the system's own file calls, in the format of
// the error log's other lines.
//
// One line per process, from whichever writer gets there. The flag that stops
// the other is set only once a line is in the file: under Wine the filter gets
// about one page of stack after an overflow (SetThreadStackGuarantee buys
// nothing there: the stack is committed whole, with one guard page at its
// end), and the dispatch takes most of it, so the filter may die halfway
// through its line; the main thread has then ended, and the watchdog writes.
// The watchdog wakes only when the main thread has ended, so it never meets
// the main thread's filter halfway.
//
// The file is opened by its full NT path, worked out at installation, with
// NtCreateFile: CreateFile turns a relative name into that path under the
// process heap's lock and the working directory's, and a thread that dies
// inside a heap call (a stack overflow there) leaves the heap's lock held for
// good. Measured under Wine: the watchdog then waited forever in CreateFile,
// with no line, and the sound device's threads kept the process alive.
#include "dvCrashTrace.h"

#include <windows.h>
#include <winternl.h>
#include <stdint.h>
#include <stdlib.h>

#include "dvLog.h"

namespace {

const ULONG kStackGuarantee = 32 * 1024;   // left for the filter after a stack overflow (Windows)
const SIZE_T kWatchdogStack = 64 * 1024;   // the watchdog's whole stack
const UINT kUnknownExitCode = 1;           // when the main thread left none

volatile LONG g_Installed = 0;
volatile LONG g_FilterStarted = 0;  // the first filter writes; a fault inside it does not loop
volatile LONG g_LineWritten = 0;    // a whole line is in the file: nobody writes another
volatile LONG g_NormalExit = 0;     // set by exit(): the main thread's end is expected
LPTOP_LEVEL_EXCEPTION_FILTER g_PreviousFilter = nullptr;
HANDLE g_MainThread = nullptr;

char g_FilterLine[MAX_PATH * 2 + 128];
char g_WatchdogLine[256];
WCHAR g_ModulePath[MAX_PATH];
char g_ModuleName[MAX_PATH];

typedef LONG(NTAPI* NtCreateFileFunc)(HANDLE*, ACCESS_MASK, OBJECT_ATTRIBUTES*, IO_STATUS_BLOCK*,
                                      LARGE_INTEGER*, ULONG, ULONG, ULONG, ULONG, void*, ULONG);
NtCreateFileFunc g_NtCreateFile = nullptr;
WCHAR g_ErrorLogPath[MAX_PATH + 8];  // "\??\C:\...\dvError.txt"; empty: CreateFileA
UNICODE_STRING g_ErrorLogName;

// ---- forming the line without the C runtime ---------------------------------

struct LineText {
  char* At;
  char* End;    // the last byte, kept for the terminating zero
  char* Start;  // the buffer, where the line begins
};

LineText StartLine(char* buffer, size_t size) {
  buffer[0] = 0;
  return LineText{buffer, buffer + size - 1, buffer};
}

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
// The wide path: the narrow call converts through a heap buffer. Only the
// first filter calls it, so its buffers are static: stack is short there.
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
  if (!WideCharToMultiByte(CP_ACP, 0, name, -1, g_ModuleName, sizeof(g_ModuleName), nullptr,
                           nullptr))
    return;
  Append(text, " (");
  Append(text, g_ModuleName);
  Append(text, "+0x");
  AppendHex(text, uint64_t((const char*)address - (const char*)module), 1, true);
  Append(text, ")");
}

// ---- appending to dvError.txt without locks ---------------------------------

// At installation, while the heap and the loader work: dvError.txt of the
// working directory as an NT path ("C:\dir\x" is "\??\C:\dir\x", a share's
// "\\server\share\x" is "\??\UNC\server\share\x"), and NtCreateFile to open it.
// Anything else (a path too long, no such function) leaves CreateFileA in use.
void PrepareErrorLog() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  FARPROC create = ntdll ? GetProcAddress(ntdll, "NtCreateFile") : nullptr;
  WCHAR full[MAX_PATH];
  const DWORD length = GetFullPathNameW(L"dvError.txt", MAX_PATH, full, nullptr);
  if (!create || length < 3 || length >= MAX_PATH) return;
  const WCHAR* prefix = L"\\??\\";
  const WCHAR* rest = full;
  if (full[0] == L'\\' && full[1] == L'\\') {
    if (full[2] == L'?' || full[2] == L'.') return;  // not from a relative name
    prefix = L"\\??\\UNC\\";
    rest = full + 2;
  } else if (full[1] != L':') {
    return;
  }
  WCHAR* at = g_ErrorLogPath;
  WCHAR* const end = g_ErrorLogPath + MAX_PATH + 7;
  for (const WCHAR* c = prefix; *c && at < end; c++) *at++ = *c;
  for (const WCHAR* c = rest; *c && at < end; c++) *at++ = *c;
  *at = 0;
  g_ErrorLogName.Buffer = g_ErrorLogPath;
  g_ErrorLogName.Length = USHORT((at - g_ErrorLogPath) * sizeof(WCHAR));
  g_ErrorLogName.MaximumLength = USHORT(sizeof(g_ErrorLogPath));
  g_NtCreateFile = reinterpret_cast<NtCreateFileFunc>(reinterpret_cast<void*>(create));
}

// Opens dvError.txt for appending, creating it if need be.
HANDLE OpenErrorLog() {
  if (!g_NtCreateFile)
    return CreateFileA("dvError.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &g_ErrorLogName, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  IO_STATUS_BLOCK status;
  HANDLE file = nullptr;
  if (g_NtCreateFile(&file, FILE_GENERIC_WRITE, &attributes, &status, nullptr,
                     FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN_IF,
                     FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0) < 0)
    return INVALID_HANDLE_VALUE;
  return file;
}

// Appends the line to dvError.txt as the log does (deleting the previous
// run's files first if nothing was logged yet), with CR LF at its end. True
// once the whole line is in the file.
bool WriteLine(LineText* text) {
  Append(text, "\r\n");
  if (!LogEnabled) return false;
  DeleteOldLogs();
  HANDLE file = OpenErrorLog();
  if (file == INVALID_HANDLE_VALUE) return false;
  SetFilePointer(file, 0, nullptr, FILE_END);
  const DWORD size = DWORD(text->At - text->Start);
  DWORD written = 0;
  const bool whole = WriteFile(file, text->Start, size, &written, nullptr) && written == size;
  CloseHandle(file);
  return whole;
}

// ---- the filter -----------------------------------------------------------------

LONG WINAPI CrashFilter(EXCEPTION_POINTERS* pointers) {
  if (pointers && pointers->ExceptionRecord && InterlockedExchange(&g_FilterStarted, 1) == 0) {
    const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    LineText text = StartLine(g_FilterLine, sizeof(g_FilterLine));
    AppendLocation(&text, "dvCrashTrace::CrashFilter", __LINE__);
    Append(&text, "Unhandled exception 0x");
    AppendHex(&text, uint32_t(record->ExceptionCode), 8, true);
    Append(&text, " at ");
    AppendHex(&text, uint64_t(uintptr_t(record->ExceptionAddress)), int(2 * sizeof(void*)), false);
    AppendModule(&text, record->ExceptionAddress);
    if (WriteLine(&text)) InterlockedExchange(&g_LineWritten, 1);
  }
  // Go on as without this filter: the one it replaced (the C runtime's signal
  // handling), then the debugger or the system's report.
  return g_PreviousFilter ? g_PreviousFilter(pointers) : EXCEPTION_CONTINUE_SEARCH;
}

// ---- the watchdog ---------------------------------------------------------------

void MarkNormalExit() { InterlockedExchange(&g_NormalExit, 1); }

// A normal exit never wakes it: exit() sets the flag, and ExitProcess ends
// every other thread before the one that called it. It writes unless a line
// is in the file: a filter that died halfway through its own leaves none.
DWORD WINAPI WatchMainThread(void*) {
  if (WaitForSingleObject(g_MainThread, INFINITE) != WAIT_OBJECT_0) return 0;
  if (g_NormalExit) return 0;
  DWORD threadCode = 0;
  if (!GetExitCodeThread(g_MainThread, &threadCode)) threadCode = 0;
  const UINT exitCode =
      threadCode != 0 && threadCode != STILL_ACTIVE ? threadCode : kUnknownExitCode;
  if (!g_LineWritten) {
    LineText text = StartLine(g_WatchdogLine, sizeof(g_WatchdogLine));
    AppendLocation(&text, "dvCrashTrace::WatchMainThread", __LINE__);
    Append(&text, "Main thread ended unexpectedly (its exit code 0x");
    AppendHex(&text, threadCode, 8, true);
    Append(&text, "); ending the program with exit code 0x");
    AppendHex(&text, exitCode, 8, true);
    if (WriteLine(&text)) InterlockedExchange(&g_LineWritten, 1);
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
  PrepareErrorLog();
  g_PreviousFilter = SetUnhandledExceptionFilter(CrashFilter);
  StartWatchdog();
}
