/*
 * Appends performance-counter readings to a fixed global table; the count is also the next free
 * index, so stamps stay in call order.
 */
#include "dvStartupTimeline.h"

#include <windows.h>

dvCStartupStamp g_StartupStamps[dvMaxStartupStamps];
uint32_t g_NumStartupStamps = 0;

void dvStampStartup(const char* step) {
  if (g_NumStartupStamps >= dvMaxStartupStamps) return;
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  g_StartupStamps[g_NumStartupStamps].Step = step;
  g_StartupStamps[g_NumStartupStamps].Ticks = now.QuadPart;
  g_NumStartupStamps++;
}
