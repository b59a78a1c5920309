// Console commands, history and line editing, free of any platform header.
// The log locations name dvCPluginConsole: to its callers this is the
// console's own behaviour.
#include "dvCConsoleCore.h"

#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

const size_t kExecuteLineSize = 512;  // a typed or programmatic line before the split

// Zero-fill, then at most size - 1 characters.
void CopyString(char* destination, size_t size, const char* source) {
  memset(destination, 0, size);
  if (!source) return;
  size_t length = strnlen(source, size - 1);
  memcpy(destination, source, length);
}

// A decimal integer at the start of the text, 0 if none; out-of-range values
// stop at the nearest 32-bit limit instead of overflowing.
int32_t ReadInt(const char* text) {
  long long value = strtoll(text, nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return (int32_t)value;
}

float ReadFloat(const char* text) { return (float)strtod(text, nullptr); }

char LowerCase(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c; }

// The name's first strlen(prefix) characters equal the prefix, any case.
bool StartsWithAnyCase(const char* name, const char* prefix) {
  for (; *prefix; ++prefix, ++name) {
    if (!*name || LowerCase(*name) != LowerCase(*prefix)) return false;
  }
  return true;
}

bool IsVisible(const dvCConsoleCommand& command) {
  return command.Name[0] != 0 && !command.Hidden;
}

void SetValue(dvCConsoleCommand* command, const char* text) {
  CopyString(command->Value, sizeof(command->Value), text);
  command->FloatValue = ReadFloat(command->Value);
  command->IntValue = ReadInt(command->Value);
}

}  // namespace

// ---- command table ------------------------------------------------------------

void dvCConsoleCore::InitCommands(uint32_t commandsPerArray) {
  Commands.Init(kCommandRecordSize, commandsPerArray ? commandsPerArray : 1);
}

// Every array is emptied first, so Destroy frees them all and nothing runs on
// the records.
void dvCConsoleCore::ShutdownCommands() {
  if (!Commands.FirstArray) return;
  for (dvSLinkedArray* array = Commands.FirstArray; array; array = array->Next)
    array->UsedExtent = 0;
  Commands.Destroy();
  Commands.Clear();
}

dvCConsoleCommand* dvCConsoleCore::CreateCommand(const char* name, const char* value,
                                                 bool hidden, dvConsoleCallback callback) {
  if (!name || !name[0]) {
    DV_ERROR_AT("dvCPluginConsole::CreateCommand", 783,
                "Failed to create console command, no file name specified\n");
    return nullptr;
  }
  dvCConsoleCommand* command = Commands.FindByName<dvCConsoleCommand>(name);
  if (command) return command;

  command = Commands.TakeSlot<dvCConsoleCommand>();
  if (!command) return nullptr;  // the container wrote the error line
  if (!hidden) Print(" Creating command: %s\n", name);
  CopyString(command->Name, sizeof(command->Name), name);
  SetValue(command, value ? value : "");
  command->Callback = callback;
  command->Hidden = hidden ? 1 : 0;
  return command;
}

dvCConsoleCommand* dvCConsoleCore::GetCommand(const char* name) {
  dvCConsoleCommand* command = Commands.FindByName<dvCConsoleCommand>(name ? name : "");
  if (!command)
    DV_WARNING_AT("dvCPluginConsole::GetCommand", 925, "Command: %s doesn't exist\n",
                  name ? name : "");
  return command;
}

void dvCConsoleCore::SetCommandValue(dvCConsoleCommand* command, const char* format, ...) {
  if (!command) return;
  char text[sizeof(command->Value)];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  SetValue(command, text);
}

// A line is a name, optionally a space and an argument taken verbatim. With
// an argument the command's value is set and its callback runs; without one a
// command with a value shows it, and one without a value runs its callback.
void dvCConsoleCore::Execute(const char* format, ...) {
  char line[kExecuteLineSize];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof(line), format, args);
  va_end(args);

  char name[kLineSize];
  char argument[kLineSize];
  const char* space = strchr(line, ' ');
  if (space) {
    size_t nameLength = (size_t)(space - line);
    if (nameLength > sizeof(name) - 1) nameLength = sizeof(name) - 1;
    memcpy(name, line, nameLength);
    name[nameLength] = 0;
    CopyString(argument, sizeof(argument), space + 1);
  } else {
    CopyString(name, sizeof(name), line);
    argument[0] = 0;
  }

  dvCConsoleCommand* command = GetCommand(name);
  if (!command) {
    Print("Command \"%s\" not found\n", name);
    return;
  }
  if (argument[0]) {
    SetValue(command, argument);
    if (command->Callback) command->Callback(command);
    return;
  }
  if (command->Value[0]) {
    Print("Command \"%s\" is \"%s\"\n", name, command->Value);
    return;
  }
  if (command->Callback) command->Callback(command);
}

uint32_t dvCConsoleCore::CountCompletions(const char* prefix) {
  uint32_t count = 0;
  for (dvSLinkedArray* array = Commands.FirstArray; array; array = array->Next) {
    for (uint32_t i = 0; i < array->UsedExtent; ++i) {
      const dvCConsoleCommand* command = Commands.Slot<dvCConsoleCommand>(array, i);
      if (IsVisible(*command) && StartsWithAnyCase(command->Name, prefix)) count++;
    }
  }
  return count;
}

// Every visited slot has a running number, free and hidden ones too, so that
// the caller can step past a result by adding 1 to the position.
const char* dvCConsoleCore::FindCompletion(const char* prefix, uint32_t* position) {
  uint32_t k = 0;
  for (dvSLinkedArray* array = Commands.FirstArray; array; array = array->Next) {
    for (uint32_t i = 0; i < array->UsedExtent; ++i, ++k) {
      if (k < *position) continue;
      const dvCConsoleCommand* command = Commands.Slot<dvCConsoleCommand>(array, i);
      if (IsVisible(*command) && StartsWithAnyCase(command->Name, prefix)) {
        *position = k;
        return command->Name;
      }
    }
  }
  return "";
}

// ---- history ------------------------------------------------------------------

// A newline inside the message becomes a space; a final one only ends it.
void dvCConsoleCore::Print(const char* format, ...) {
  char text[kLineSize];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);

  for (char* c = text; *c; ++c) {
    if (*c != '\n') continue;
    if (c[1] == 0) *c = 0;
    else *c = ' ';
  }
  AddHistoryLine(text);
  DV_LOG_AT("dvCPluginConsole::Print", 724, "%s\n", text);
}

void dvCConsoleCore::AddHistoryLine(const char* text) {
  if (NumLines >= kMaxLines) NumLines = kMaxLines - 1;  // never past the array
  CopyString(Lines[NumLines], sizeof(Lines[NumLines]), text);
  NumLines++;
  if (NumLines >= kMaxLines) ShiftHistory();
  RecallLine = ScrollLine = NumLines;
}

// A full history keeps its newest half, with the command flags.
void dvCConsoleCore::ShiftHistory() {
  const uint32_t half = kMaxLines / 2;
  memmove(Lines[0], Lines[half], sizeof(Lines[0]) * half);
  memmove(IsCommandLine, IsCommandLine + half, half);
  memset(Lines[half], 0, sizeof(Lines[0]) * half);
  memset(IsCommandLine + half, 0, half);
  NumLines = half;
}

// ---- keyboard -----------------------------------------------------------------

bool dvCConsoleCore::EditKey(uint32_t virtualKey) {
  uint32_t length = (uint32_t)strnlen(InputLine, sizeof(InputLine) - 1);
  if (Caret > length) Caret = length;
  switch (virtualKey) {
    case dvKeyReturn:
      SubmitInputLine();
      return true;
    case dvKeyTab:
      CompleteName();
      return true;
    case dvKeyBackspace:
      if (Caret != 0) {
        memmove(InputLine + Caret - 1, InputLine + Caret, length - Caret + 1);
        Caret--;
      }
      return true;
    case dvKeyDelete:
      if (Caret < length) memmove(InputLine + Caret, InputLine + Caret + 1, length - Caret);
      return true;
    case dvKeyLeft:
      if (Caret != 0) Caret--;
      return true;
    case dvKeyRight:
      if (Caret < length) Caret++;
      return true;
    case dvKeyUp:
      for (uint32_t line = RecallLine < kMaxLines ? RecallLine : kMaxLines; line-- > 0;) {
        if (IsCommandLine[line]) {
          RecallHistoryLine(line);
          break;
        }
      }
      return true;
    case dvKeyDown:
      for (uint32_t line = RecallLine + 1; line < NumLines && line < kMaxLines; ++line) {
        if (IsCommandLine[line]) {
          RecallHistoryLine(line);
          return true;
        }
      }
      RecallLine = NumLines;
      Caret = 0;
      memset(InputLine, 0, sizeof(InputLine));
      return true;
    case dvKeyPageUp:
      if (ScrollLine != 0) ScrollLine--;
      return true;
    case dvKeyPageDown:
      if (ScrollLine != NumLines) ScrollLine++;
      return true;
    case dvKeyHome:
      ScrollLine = 0;
      return true;
    case dvKeyEnd:
      ScrollLine = NumLines;
      return true;
    case dvKeyEscape:
      IsOpen = 0;
      return true;
    default:
      return false;
  }
}

// Enter with the caret at the start (an empty line, or one moved home) does
// nothing. The echo line is flagged so that Up and Down can recall it; the
// typed text goes through "%s" and is never read as a format.
void dvCConsoleCore::SubmitInputLine() {
  if (Caret == 0) return;
  IsCommandLine[NumLines < kMaxLines ? NumLines : kMaxLines - 1] = 1;
  Caret = 0;
  Print("%s\n", InputLine);
  Execute("%s", InputLine);
  memset(InputLine, 0, sizeof(InputLine));
}

void dvCConsoleCore::RecallHistoryLine(uint32_t line) {
  RecallLine = line;
  CopyString(InputLine, sizeof(InputLine), Lines[line]);
  Caret = (uint32_t)strlen(InputLine);
}

// Inserts at the caret; characters that do not fit in the 255 of the line are
// dropped.
void dvCConsoleCore::InsertCharacters(const char* characters, int count) {
  for (int i = 0; i < count; ++i) {
    if (characters[i] == 0) continue;  // would cut the line short
    uint32_t length = (uint32_t)strnlen(InputLine, sizeof(InputLine) - 1);
    if (length >= sizeof(InputLine) - 1) return;
    if (Caret > length) Caret = length;
    memmove(InputLine + Caret + 1, InputLine + Caret, length - Caret + 1);
    InputLine[Caret] = characters[i];
    Caret++;
  }
}

// Tab: with one visible command starting with the typed text the line becomes
// its name and a space; with several they are listed after an empty line and
// the line becomes their longest common beginning.
void dvCConsoleCore::CompleteName() {
  uint32_t count = CountCompletions(InputLine);
  if (count == 0) return;
  if (count > 1) Print("\n");

  uint32_t position = 0;
  char first[sizeof(dvCConsoleCommand::Name)];
  CopyString(first, sizeof(first), FindCompletion(InputLine, &position));
  const size_t firstLength = strlen(first);
  const char* next = FindCompletion(InputLine, &position);
  size_t common = 99;
  while (next[0]) {
    if (count > 1) Print("%s\n", next);
    position++;
    size_t agree = 0;
    while (agree < firstLength && first[agree] == next[agree]) agree++;
    if (agree < common) common = agree;
    next = FindCompletion(InputLine, &position);
  }
  if (common > firstLength) common = firstLength;

  Caret = (uint32_t)common;
  if (common != 0) {
    memset(InputLine, 0, sizeof(InputLine));
    memcpy(InputLine, first, common);
  }
  if (count == 1) {
    InputLine[common] = ' ';
    InputLine[common + 1] = 0;
    Caret++;
  }
}
