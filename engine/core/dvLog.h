/// \file
/// Diagnostics: every message of the engine and the program goes through
/// SetLogLocation followed by Log, LogWarning or LogError. Each message is
/// shown on the process's console (if any) in its level's colour and appended
/// to the level's file in the working directory; the first message of a run
/// deletes the previous run's files. Single-threaded by design.
#pragma once

#include <stdint.h>

#if defined(__MINGW32__)
/// Lets the compiler check a printf-style format: argument fmt is the format,
/// args the first value.
#define DV_PRINTF_FORMAT(fmt, args) __attribute__((format(gnu_printf, fmt, args)))
#elif defined(__GNUC__)
#define DV_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define DV_PRINTF_FORMAT(fmt, args)
#endif

extern bool LogEnabled;             ///< master switch, always true here
extern bool OldLogsDeleted;         ///< set once the old files are gone
extern const char* LogFile;         ///< recorded, never written out
extern const char* LogFunction;     ///< "Class::Method" of the last location
extern int32_t LogLine;             ///< line of the last location

/// Deletes the previous run's log files unless that was done already; the
/// first message of a run calls it. Uses no heap and no C runtime file calls.
void DeleteOldLogs();
/// Records file, function and line for the next message.
void SetLogLocation(const char* file, const char* function, int32_t line);
/// Writes an information message (printf format) to "dvLog.txt" and the console.
void Log(const char* format, ...) DV_PRINTF_FORMAT(1, 2);
/// Writes a warning (printf format) to "dvWarning.txt" and the console.
void LogWarning(const char* format, ...) DV_PRINTF_FORMAT(1, 2);
/// Writes an error (printf format) to "dvError.txt" and the console.
void LogError(const char* format, ...) DV_PRINTF_FORMAT(1, 2);

/// The calling convention in one expression: location first, then the message.
#define DV_LOG(function, ...) \
  (SetLogLocation(__FILE__, function, __LINE__), Log(__VA_ARGS__))
/// Records the location, then writes a warning.
#define DV_WARNING(function, ...) \
  (SetLogLocation(__FILE__, function, __LINE__), LogWarning(__VA_ARGS__))
/// Records the location, then writes an error.
#define DV_ERROR(function, ...) \
  (SetLogLocation(__FILE__, function, __LINE__), LogError(__VA_ARGS__))
/// A few messages keep a fixed line number in their location, whatever their
/// place in the source: the logs and the tools that read them know them by it.
#define DV_LOG_AT(function, line, ...) \
  (SetLogLocation(__FILE__, function, line), Log(__VA_ARGS__))
/// DV_WARNING with a fixed line number.
#define DV_WARNING_AT(function, line, ...) \
  (SetLogLocation(__FILE__, function, line), LogWarning(__VA_ARGS__))
/// DV_ERROR with a fixed line number.
#define DV_ERROR_AT(function, line, ...) \
  (SetLogLocation(__FILE__, function, line), LogError(__VA_ARGS__))
