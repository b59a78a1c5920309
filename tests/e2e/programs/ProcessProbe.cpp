// A probe for the soak test: finds a running process by its executable name
// and appends one line with its working set and handle counts, as Windows
// reports them to any other process, to an output file (a GUI program's
// stdout may lead nowhere):
//   pid=260 workingset=264372224 peakworkingset=264372224 pagefile=163692544
//   handles=52 registrykeys=22 handlesource=SystemHandleInformation
// (one line). registrykeys counts the process's open registry keys among its
// handles: the program opens none itself, but the platform's display-mode
// code does.
// Usage: ProcessProbe <exe name> <output file>. Exit code 0 after a sample,
// 1 if no such process runs, 2 if it could not be queried.
// ProcessProbe --wait <exe name> <output file>: waits (up to a minute) for
// the process to appear, then for it to end, and writes "exitcode=N": the
// program's own exit code, which its Unix parent does not always get (Wine's
// server kills a process with SIGKILL when its Unix side is slow to exit).
#define PSAPI_VERSION 2  // the K32 entry points in kernel32: no psapi.dll needed

#include <windows.h>
#include <psapi.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <tlhelp32.h>

namespace {

DWORD FindProcess(const char* exeName) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32 entry;
  memset(&entry, 0, sizeof(entry));
  entry.dwSize = sizeof(entry);
  DWORD found = 0;
  for (BOOL more = Process32First(snapshot, &entry); more && !found;
       more = Process32Next(snapshot, &entry)) {
    if (lstrcmpiA(entry.szExeFile, exeName) == 0) found = entry.th32ProcessID;
  }
  CloseHandle(snapshot);
  return found;
}

// The system handle table's layout (information class 16), as ntdll fills it.
struct HandleEntry {
  ULONG OwnerPid;
  BYTE ObjectType;
  BYTE HandleFlags;
  USHORT HandleValue;
  PVOID ObjectPointer;
  ULONG AccessMask;
};
struct HandleTable {
  ULONG Count;
  HandleEntry Entries[1];
};
typedef LONG(WINAPI* QuerySystemInformation)(ULONG, PVOID, ULONG, PULONG);
const ULONG kSystemHandleInformation = 16;
const LONG kInfoLengthMismatch = (LONG)0xC0000004;

struct HandleCounts {
  long All;           // -1: the table could not be read
  long RegistryKeys;  // -1: the registry key type was not recognised
};

// Counts the process's entries in the system handle table, and among them
// the registry keys: their type number is learnt from a key this probe holds
// open while it reads the table. Wine answers GetProcessHandleCount with 0
// for other processes, but keeps this table.
HandleCounts CountHandlesInTable(DWORD pid) {
  HandleCounts counts = {-1, -1};
  QuerySystemInformation query = (QuerySystemInformation)(void*)GetProcAddress(
      GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation");
  if (!query) return counts;
  HKEY ownKey = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &ownKey) != ERROR_SUCCESS)
    ownKey = nullptr;

  ULONG size = 1 << 16;
  for (int attempt = 0; attempt < 10; ++attempt, size *= 2) {
    HandleTable* table = (HandleTable*)HeapAlloc(GetProcessHeap(), 0, size);
    if (!table) break;
    ULONG needed = 0;
    const LONG status = query(kSystemHandleInformation, table, size, &needed);
    if (status == kInfoLengthMismatch) {
      HeapFree(GetProcessHeap(), 0, table);
      continue;
    }
    if (status >= 0) {
      const ULONG capacity = (size - offsetof(HandleTable, Entries)) / sizeof(HandleEntry);
      const ULONG entries = table->Count < capacity ? table->Count : capacity;
      int keyType = -1;
      for (ULONG i = 0; i < entries && ownKey; ++i) {
        const HandleEntry& entry = table->Entries[i];
        if (entry.OwnerPid == GetCurrentProcessId() &&
            entry.HandleValue == (USHORT)(ULONG_PTR)ownKey)
          keyType = entry.ObjectType;
      }
      counts.All = 0;
      counts.RegistryKeys = keyType < 0 ? -1 : 0;
      for (ULONG i = 0; i < entries; ++i) {
        const HandleEntry& entry = table->Entries[i];
        if (entry.OwnerPid != pid) continue;
        ++counts.All;
        if (keyType >= 0 && entry.ObjectType == keyType) ++counts.RegistryKeys;
      }
    }
    HeapFree(GetProcessHeap(), 0, table);
    break;
  }
  if (ownKey) RegCloseKey(ownKey);
  return counts;
}

int WaitForExit(const char* exeName, const char* outputName) {
  HANDLE process = nullptr;
  for (int attempt = 0; attempt < 300 && !process; ++attempt) {
    if (attempt) Sleep(200);
    const DWORD pid = FindProcess(exeName);
    if (pid) process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  }
  if (!process) return 1;
  WaitForSingleObject(process, INFINITE);
  DWORD exitCode = 0;
  const BOOL haveCode = GetExitCodeProcess(process, &exitCode);
  CloseHandle(process);
  if (!haveCode) return 2;
  FILE* output = fopen(outputName, "w");
  if (!output) return 2;
  fprintf(output, "exitcode=%lu\n", (unsigned long)exitCode);
  fclose(output);
  return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  if (__argc >= 4 && strcmp(__argv[1], "--wait") == 0) return WaitForExit(__argv[2], __argv[3]);
  if (__argc < 3) return 2;
  const char* exeName = __argv[1];
  const char* outputName = __argv[2];

  // A process snapshot taken while other processes start or end can come
  // back incomplete under Wine: look a few times before saying there is none.
  DWORD pid = 0;
  for (int attempt = 0; attempt < 10 && !pid; ++attempt) {
    if (attempt) Sleep(200);
    pid = FindProcess(exeName);
  }
  if (!pid) return 1;
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
  if (!process) return 2;

  PROCESS_MEMORY_COUNTERS memory;
  memset(&memory, 0, sizeof(memory));
  memory.cb = sizeof(memory);
  DWORD handleCount = 0;
  const BOOL haveMemory = GetProcessMemoryInfo(process, &memory, sizeof(memory));
  const BOOL haveHandleCount = GetProcessHandleCount(process, &handleCount);
  CloseHandle(process);
  if (!haveMemory) return 2;

  const HandleCounts table = CountHandlesInTable(pid);
  long handles = haveHandleCount ? (long)handleCount : 0;
  const char* handleSource = "GetProcessHandleCount";
  if (handles == 0) {
    handles = table.All;
    handleSource = "SystemHandleInformation";
  }
  if (handles < 0) return 2;

  FILE* output = fopen(outputName, "a");
  if (!output) return 2;
  fprintf(output,
          "pid=%lu workingset=%llu peakworkingset=%llu pagefile=%llu handles=%ld "
          "registrykeys=%ld handlesource=%s\n",
          (unsigned long)pid, (unsigned long long)memory.WorkingSetSize,
          (unsigned long long)memory.PeakWorkingSetSize,
          (unsigned long long)memory.PagefileUsage, handles, table.RegistryKeys,
          handleSource);
  fclose(output);
  return 0;
}
