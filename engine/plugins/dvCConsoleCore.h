/// \file
/// The console's platform-free half: the command table, the history and the
/// editing of the typed line. dvCPluginConsole builds on it and adds the
/// display, the clock and the window-message link. Nothing here includes
/// <windows.h> or <d3d9.h>, so this unit also compiles natively (sanitizer and
/// fuzz builds feed it typed lines and key sequences).
///
/// Every typed line is executed through "%s", never used as a format, and
/// every buffer below is written with its size.
#pragma once

#include <stdint.h>

#include "dvCLinkedArrays.h"
#include "dvLog.h"

struct dvCConsoleCommand;

/// Run by Execute with the command's record; the result is not looked at.
typedef bool (*dvConsoleCallback)(dvCConsoleCommand* command);

/// A command is also a variable: its value text, read as a float and as an
/// integer, all three set together from the same text.
struct dvCConsoleCommand {
  dvConsoleCallback Callback;  ///< may be null
  char Name[32];               ///< empty marks a free slot
  char Value[256];             ///< value text as last set
  float FloatValue;            ///< Value read as a decimal number, 0 if none
  int32_t IntValue;            ///< Value read as a decimal integer, 0 if none
  uint8_t Hidden;              ///< not announced, never offered by completion
};

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(dvCConsoleCommand) == 304, "console command record is 304 bytes");
#endif

/// Virtual-key codes of the keys the console edits with (the platform's values).
enum dvConsoleKey : uint32_t {
  dvKeyBackspace = 0x08,
  dvKeyTab = 0x09,
  dvKeyReturn = 0x0D,
  dvKeyEscape = 0x1B,
  dvKeyPageUp = 0x21,
  dvKeyPageDown = 0x22,
  dvKeyEnd = 0x23,
  dvKeyHome = 0x24,
  dvKeyLeft = 0x25,
  dvKeyUp = 0x26,
  dvKeyRight = 0x27,
  dvKeyDown = 0x28,
  dvKeyDelete = 0x2E,
};

/// \copydoc dvCConsoleCore.h
class dvCConsoleCore {
 public:
  static const uint32_t kMaxLines = 2048;     ///< history lines kept at most
  static const uint32_t kLineSize = 256;      ///< characters per history line, with terminator
  /// Bytes of one command record in Commands.
  static const uint32_t kCommandRecordSize = sizeof(dvCConsoleCommand);

  char Lines[kMaxLines][kLineSize];  ///< line i is the i-th oldest kept line
  char InputLine[kLineSize];         ///< the line being typed
  uint8_t IsCommandLine[kMaxLines];  ///< the line echoes a line typed at the prompt
  dvCLinkedArrays Commands;          ///< of dvCConsoleCommand, live when Name is set
  uint32_t RecallLine;               ///< history recall position (Up/Down)
  uint32_t NumLines;                 ///< history lines in use, below kMaxLines between calls
  uint32_t ScrollLine;               ///< lines before it are shown, newest at the bottom
  uint32_t Caret;                    ///< position in InputLine, in characters
  uint8_t IsOpen;                    ///< open (sliding down or down) and taking the keyboard

  // Command table and history.
  /// InitCommands makes the table (commandsPerArray 0 counts as 1);
  /// ShutdownCommands frees it without running any callback.
  void InitCommands(uint32_t commandsPerArray);
  /// Frees the command table without running any callback; harmless without one.
  void ShutdownCommands();

  /// Adds a line (printf format, cut to 255 characters) to the history and to the
  /// log; a newline inside it becomes a space.
  void Print(const char* format, ...) DV_PRINTF_FORMAT(2, 3);
  /// Adds a command (name cut to 31 characters) with its value, visibility and
  /// callback (may be null), announced in the history unless hidden. An existing
  /// name returns that command unchanged. Null after an error line when the name
  /// is empty or memory runs out.
  dvCConsoleCommand* CreateCommand(const char* name, const char* value, bool hidden,
                                   dvConsoleCallback callback);
  /// The command of that exact name; null after a warning line when there is none.
  dvCConsoleCommand* GetCommand(const char* name);
  /// Sets the command's value text (printf format) and its number readings; a
  /// null command is ignored. The callback does not run.
  void SetCommandValue(dvCConsoleCommand* command, const char* format, ...)
      DV_PRINTF_FORMAT(3, 4);
  /// Runs a line (printf format): a name, optionally a space and an argument.
  /// With an argument the value is set and the callback runs; without one a
  /// command with a value prints it, one without runs its callback. An unknown
  /// name prints "Command ... not found".
  void Execute(const char* format, ...) DV_PRINTF_FORMAT(2, 3);
  /// The number of visible commands whose name begins with prefix (any case).
  uint32_t CountCompletions(const char* prefix);
  /// The first visible command name at or after slot *position that begins with
  /// prefix (any case), with *position set to its slot; "" when there is none.
  const char* FindCompletion(const char* prefix, uint32_t* position);

  // Keyboard.
  /// EditKey handles the editing keys (Enter, Tab, Backspace,
  /// Delete, arrows, Page Up/Down, Home, End, Escape) and returns false for any
  /// other key, whose characters the caller translates and gives to
  /// InsertCharacters.
  bool EditKey(uint32_t virtualKey);
  /// Inserts count characters at the caret; what does not fit in the line is dropped.
  void InsertCharacters(const char* characters, int count);
  /// Tab completion: one match becomes the line (with a space), several are listed
  /// and the line becomes their common beginning.
  void CompleteName();

 private:
  void SubmitInputLine();
  void RecallHistoryLine(uint32_t line);
  void ShiftHistory();
  void AddHistoryLine(const char* text);
};
