// Records the device and font calls of one frame with the tests' recording
// proxy: the given pointers are swapped for proxies while the recording
// lives and given back when it is saved. Both benchmark programs write the
// same list, so bench/frame_loop.sh can show that the baseline makes the
// program's calls.
#pragma once

#include <stdio.h>

#include "dvCRecordingDevice.h"

class BenchCallRecording {
 public:
  BenchCallRecording(IDirect3DDevice9** device, ID3DXFont** labelFont, ID3DXFont** consoleFont)
      : DeviceSlot(device), LabelSlot(labelFont), ConsoleSlot(consoleFont),
        Device(*device), Label(*labelFont, &Device), Console(*consoleFont, &Device) {
    *DeviceSlot = &Device;
    *LabelSlot = &Label;
    *ConsoleSlot = &Console;
  }

  // One call a line: its name, and for a text its format and its length.
  void Save(const char* fileName) {
    *DeviceSlot = Device.Real;
    *LabelSlot = Label.Real;
    *ConsoleSlot = Console.Real;
    FILE* file = fopen(fileName, "w");
    if (!file) return;
    for (const dvCRecordedCall& call : Device.Calls) {
      if (call.Name == "Font.DrawTextA")
        fprintf(file, "%s format 0x%lx length %u\n", call.Name.c_str(), (unsigned long)call.C,
                (unsigned)call.Data.size());
      else
        fprintf(file, "%s\n", call.Name.c_str());
    }
    fclose(file);
  }

 private:
  IDirect3DDevice9** DeviceSlot;
  ID3DXFont** LabelSlot;
  ID3DXFont** ConsoleSlot;
  dvCRecordingDevice Device;
  dvCRecordingFont Label;
  dvCRecordingFont Console;
};
