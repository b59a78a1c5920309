// The console states the frame-loop benchmark draws, shared by the program's
// benchmark (which types or prints them into the real console) and the
// like-for-like loop (which draws the same texts without engine code):
//   open:  the history filled to the brim with long lines,
//   typed: an ordinary session, a few short lines typed at the prompt, each
//          echoed and answered by the console's "not found" line.
#pragma once

#include <stdio.h>

// The full history: this many lines of this text, numbered from 0.
const int kBenchFullHistoryLines = 2047;
#define BENCH_FULL_HISTORY_LINE "history line %d: the quick brown fox jumps over the lazy dog"

// Typed one after another, each followed by Enter; none is a command of the
// program, so each leaves two history lines.
const char* const kBenchTypedLines[] = {
    "help", "dir",  "ls",         "version", "fps",  "hello",   "map one", "status", "clear",
    "list", "show fps", "cls",    "info",    "name player", "time", "echo hi", "who", "bind a"};
const int kBenchTypedLineCount = (int)(sizeof(kBenchTypedLines) / sizeof(kBenchTypedLines[0]));

// The console's answer to a typed line that names no command: the name is the
// text before the first space.
inline void BenchNotFoundLine(const char* typed, char* line, size_t size) {
  int nameLength = 0;
  while (typed[nameLength] && typed[nameLength] != ' ') ++nameLength;
  snprintf(line, size, "Command \"%.*s\" not found", nameLength, typed);
}
