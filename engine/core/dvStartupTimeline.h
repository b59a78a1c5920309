// Start-up timeline: one performance-counter stamp per start-up step of the
// program (AppInit) and of the core (dvCCore::Init), kept in a fixed table.
// Nothing in the program prints it; the frame-loop benchmark reads it to show
// where start-up goes. A stamp is one counter read, so it costs nothing worth
// measuring.
#pragma once

#include <stdint.h>

struct dvCStartupStamp {
  const char* Step;  // what ended at this stamp (a string literal)
  int64_t Ticks;     // QueryPerformanceCounter reading
};

const uint32_t dvMaxStartupStamps = 64;
extern dvCStartupStamp g_StartupStamps[dvMaxStartupStamps];
extern uint32_t g_NumStartupStamps;

// Records that the named step has ended; stamps past the table are dropped.
void dvStampStartup(const char* step);
