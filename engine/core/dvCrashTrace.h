/// \file
/// The last word of a crashing process, in dvError.txt where a user looks:
/// - an unhandled-exception filter writes one line (code, address, module and
///   offset) and then hands the exception to the filter it replaced, so that
///   the debugger, if one is set up, still starts and prints its backtrace;
/// - a watchdog thread waits on the main thread: where that thread dies with
///   no handler run at all (Wine ends a thread that overflows its stack that
///   way, while the program's other threads would keep the process alive with
///   its window frozen), it writes one line and ends the process with a
///   non-zero exit code.
/// Install it first thing at start-up, on the main thread; nothing to shut
/// down: a normal exit (return from WinMain, exit, ExitProcess) ends the
/// watchdog with the process and leaves no line.
#pragma once

/// Installs the crash filter and the main-thread watchdog (once; later calls
/// do nothing). Call on the main thread before anything can fault.
void dvInstallCrashTrace();
