// The filter runs inside a broken process: it allocates nothing itself, uses
// stack buffers only and writes at most one line, however often it is entered.
#include "dvCrashTrace.h"

#include <windows.h>

#include "dvLog.h"

namespace {

volatile LONG g_CrashSeen = 0;

// "Name.exe+0x1234" for the module that holds the address, or an empty text.
// The text needs room for MAX_PATH characters and 32 more.
void DescribeAddress(const void* address, char* text) {
  text[0] = 0;
  HMODULE module = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                              GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          (LPCSTR)address, &module) || !module)
    return;
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(module, path, (DWORD)sizeof(path));
  if (length == 0 || length >= sizeof(path)) return;
  const char* name = path;
  for (const char* c = path; *c; c++)
    if (*c == '\\' || *c == '/') name = c + 1;
  wsprintfA(text, " (%s+0x%lX)", name,
            (unsigned long)((const char*)address - (const char*)module));
}

LONG WINAPI CrashFilter(EXCEPTION_POINTERS* pointers) {
  if (InterlockedExchange(&g_CrashSeen, 1) == 0 && pointers && pointers->ExceptionRecord) {
    const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    char where[MAX_PATH + 32];
    DescribeAddress(record->ExceptionAddress, where);
    SetLogLocation(__FILE__, "CrashFilter", __LINE__);
    LogError("Unhandled exception 0x%08X at %p%s\n", (unsigned)record->ExceptionCode,
             record->ExceptionAddress, where);
  }
  // Go on as without the filter: the debugger or the system's report follows.
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void dvInstallCrashTrace() {
  SetUnhandledExceptionFilter(CrashFilter);
}
