// Records the device and font calls of one frame with the tests' recording
// proxy: the given pointers are swapped for proxies while the recording
// lives and given back when it is saved. Both benchmark programs write the
// same list, so bench/frame_loop.sh can show that the baseline makes the
// program's calls.
#pragma once

#include <stdio.h>
#include <string.h>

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

  // One call a line: its name and the arguments that decide its cost: a
  // text's format, colour, count as passed, length and rectangle; a strip's
  // primitive count and the bounds of its positions (its colour blinks); a
  // render state and its value; the target index and whether a surface is
  // bound; the transform's slot.
  void Save(const char* fileName) {
    *DeviceSlot = Device.Real;
    *LabelSlot = Label.Real;
    *ConsoleSlot = Console.Real;
    FILE* file = fopen(fileName, "w");
    if (!file) return;
    for (const dvCRecordedCall& call : Device.Calls) {
      const char* name = call.Name.c_str();
      if (call.Name == "Font.DrawTextA") {
        fprintf(file, "%s format 0x%lx colour 0x%08lx count %ld length %u rect %ld %ld %ld %ld\n",
                name, (unsigned long)call.C, (unsigned long)call.A, (long)(INT)call.B,
                (unsigned)call.Data.size(), (long)call.Rect.left, (long)call.Rect.top,
                (long)call.Rect.right, (long)call.Rect.bottom);
      } else if (call.Name == "DrawPrimitiveUP") {
        float bounds[4];
        Bounds(call, bounds);
        fprintf(file, "%s type %lu primitives %lu stride %lu bounds %.1f %.1f %.1f %.1f\n", name,
                (unsigned long)call.A, (unsigned long)call.B, (unsigned long)call.C, bounds[0],
                bounds[1], bounds[2], bounds[3]);
      } else if (call.Name == "SetRenderState") {
        fprintf(file, "%s %lu %lu\n", name, (unsigned long)call.A, (unsigned long)call.B);
      } else if (call.Name == "SetFVF" || call.Name == "SetTransform") {
        fprintf(file, "%s %lu\n", name, (unsigned long)call.A);
      } else if (call.Name == "SetRenderTarget") {
        fprintf(file, "%s %lu %s\n", name, (unsigned long)call.A,
                call.Pointer ? "surface" : "none");
      } else {
        fprintf(file, "%s\n", name);
      }
    }
    fclose(file);
  }

 private:
  // Smallest and largest x and y of the vertices, each starting with its
  // position as three floats.
  static void Bounds(const dvCRecordedCall& call, float* bounds) {
    bounds[0] = bounds[1] = bounds[2] = bounds[3] = 0.0f;
    const size_t stride = call.C;
    if (stride < 2 * sizeof(float)) return;
    for (size_t offset = 0; offset + stride <= call.Data.size(); offset += stride) {
      float xy[2];
      memcpy(xy, call.Data.data() + offset, sizeof(xy));
      const bool first = offset == 0;
      if (first || xy[0] < bounds[0]) bounds[0] = xy[0];
      if (first || xy[1] < bounds[1]) bounds[1] = xy[1];
      if (first || xy[0] > bounds[2]) bounds[2] = xy[0];
      if (first || xy[1] > bounds[3]) bounds[3] = xy[1];
    }
  }

  IDirect3DDevice9** DeviceSlot;
  ID3DXFont** LabelSlot;
  ID3DXFont** ConsoleSlot;
  dvCRecordingDevice Device;
  dvCRecordingFont Label;
  dvCRecordingFont Console;
};
