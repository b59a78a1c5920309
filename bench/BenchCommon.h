// Measurements shared by the benchmark programs: time since the process was
// created, processor time, peak working set, and the result file that scripts/bench.sh reads.
#pragma once

#include <windows.h>
#include <psapi.h>
#include <stdio.h>

inline double SecondsSinceProcessStart() {
  FILETIME creation, exitTime, kernel, user, now;
  GetProcessTimes(GetCurrentProcess(), &creation, &exitTime, &kernel, &user);
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER a, b;
  a.LowPart = creation.dwLowDateTime;
  a.HighPart = creation.dwHighDateTime;
  b.LowPart = now.dwLowDateTime;
  b.HighPart = now.dwHighDateTime;
  return (double)(b.QuadPart - a.QuadPart) / 1e7;
}

inline double PeakWorkingSetMiB() {
  PROCESS_MEMORY_COUNTERS counters;
  counters.cb = sizeof(counters);
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))) return 0;
  return (double)counters.PeakWorkingSetSize / (1024.0 * 1024.0);
}

inline double NowSeconds() {
  LARGE_INTEGER frequency, counter;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  return (double)counter.QuadPart / (double)frequency.QuadPart;
}

// User and kernel time of all the process's threads so far, in seconds. Under
// a loaded machine it is steadier than the wall clock: it does not count the
// time the process waits for a processor (nor the display server's work).
inline double ProcessCpuSeconds() {
  FILETIME creation, exitTime, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &creation, &exitTime, &kernel, &user)) return 0;
  ULARGE_INTEGER k, u;
  k.LowPart = kernel.dwLowDateTime;
  k.HighPart = kernel.dwHighDateTime;
  u.LowPart = user.dwLowDateTime;
  u.HighPart = user.dwHighDateTime;
  return (double)(k.QuadPart + u.QuadPart) / 1e7;
}

// One "key value" pair per line in bench-result.txt in the working directory.
inline void WriteResult(const char* key, double value) {
  FILE* file = fopen("bench-result.txt", "a");
  if (!file) return;
  fprintf(file, "%s %.6f\n", key, value);
  fclose(file);
}
