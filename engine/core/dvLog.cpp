// Diagnostics and log files. Each message reopens its file for appending in
// text mode and closes it again, so everything logged is on disk as soon as
// the call returns, even if the program dies right after.
#include "dvLog.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#endif

bool LogEnabled = true;
bool OldLogsDeleted = false;
const char* LogFile = nullptr;
const char* LogFunction = nullptr;
int32_t LogLine = 0;

namespace {

const int kMessageSize = 1024;  // a longer message is cut to 1023 characters

enum ConsoleColour { kColourInfo = 15, kColourWarning = 14, kColourError = 12 };

#ifdef _WIN32
// Without an attached console (the windowed program) these calls fail; that
// is expected and ignored.
void WriteToConsole(const char* text, int colour) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  SetConsoleTextAttribute(out, (WORD)colour);
  DWORD written = 0;
  WriteConsoleA(out, text, (DWORD)strlen(text), &written, nullptr);
  SetConsoleTextAttribute(out, kColourInfo);
}
#else
// Native builds (sanitizer and fuzz runs) keep the console quiet.
void WriteToConsole(const char*, int) {}
#endif

// The system's own call where there is one: the crash trace deletes the old
// files from a process whose C runtime may be broken.
void RemoveLogFile(const char* fileName) {
#ifdef _WIN32
  DeleteFileA(fileName);
#else
  remove(fileName);
#endif
}

void AppendToFile(const char* fileName, const char* text) {
  FILE* file = fopen(fileName, "a");
  if (!file) return;
  fputs(text, file);
  fclose(file);
}

void WriteMessage(const char* fileName, int colour, bool withLocation,
                  const char* format, va_list args) {
  DeleteOldLogs();
  if (!LogEnabled) return;

  char message[kMessageSize];
  vsnprintf(message, sizeof(message), format, args);
  WriteToConsole(message, colour);

  if (!withLocation) {
    AppendToFile(fileName, message);
    return;
  }
  char entry[kMessageSize];
  snprintf(entry, sizeof(entry), "%s Line: %5d - %s",
           LogFunction ? LogFunction : "(unknown)", (int)LogLine, message);
  AppendToFile(fileName, entry);
}

}  // namespace

void DeleteOldLogs() {
  if (OldLogsDeleted) return;
  RemoveLogFile("dvLog.txt");
  RemoveLogFile("dvWarning.txt");
  RemoveLogFile("dvError.txt");
  RemoveLogFile("dvAssert.txt");
  RemoveLogFile("dvMemory.txt");
  OldLogsDeleted = true;
}

void SetLogLocation(const char* file, const char* function, int32_t line) {
  if (!LogEnabled) return;
  LogFile = file;
  LogFunction = function;
  LogLine = line;
}

void Log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteMessage("dvLog.txt", kColourInfo, false, format, args);
  va_end(args);
}

void LogWarning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteMessage("dvWarning.txt", kColourWarning, true, format, args);
  va_end(args);
}

void LogError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteMessage("dvError.txt", kColourError, true, format, args);
  va_end(args);
}
