/// \file
/// The last word of a crashing process, in dvError.txt where a user looks:
/// - an unhandled-exception filter writes one line (code, address, module and
///   offset) and then hands the exception to the filter it replaced, so that
///   the debugger, if one is set up, still starts and prints its backtrace;
/// - a watchdog thread waits on the main thread: where that thread dies
///   before a line is in the file, with no handler run at all (Wine ends a
///   thread that overflows its stack that way, while the program's other
///   threads would keep the process alive with its window frozen) or in the
///   middle of the filter's line, it writes one line and ends the process
///   with a non-zero exit code.
/// One line per process, from whichever gets there. The line goes to
/// dvError.txt of the working directory the program had when it installed
/// the trace (the engine never changes it), opened without the process
/// heap's lock or the working directory's, which the dying thread may hold.
/// Install it first thing at start-up, on the main thread; nothing to shut
/// down: a normal exit (return from WinMain, exit, ExitProcess) ends the
/// watchdog with the process and leaves no line.
#pragma once

/// Installs the crash filter and the main-thread watchdog (once; later calls
/// do nothing). Call on the main thread before anything can fault.
void dvInstallCrashTrace();
