/// \file
/// The last word of a crashing process: an unhandled-exception filter that
/// writes one error line through the normal diagnostics (so a user finds the
/// cause in dvError.txt) and then lets the system go on as without it (the
/// debugger, if one is set up, still starts and prints its backtrace).
/// Install it first thing at start-up.
#pragma once

/// Installs the process's unhandled-exception filter; call it once, first thing.
void dvInstallCrashTrace();
