// Test helper: redirects one imported platform function of the test program
// (its import address table entry, found by DLL and function name) to a
// test's own function for the lifetime of the hook. The engine library is
// linked statically into the test program, so its calls go through the same
// table. The hook's function may forward to Original.
#pragma once

#include <windows.h>
#include <string.h>

class dvCImportHook {
 public:
  void* Original = nullptr;

  dvCImportHook(const char* dll, const char* function, void* replacement) {
    Slot = FindSlot(dll, function);
    if (!Slot) return;
    Original = *Slot;
    Write(replacement);
  }
  ~dvCImportHook() {
    if (Slot) Write(Original);
  }
  bool Installed() const { return Slot != nullptr; }

  dvCImportHook(const dvCImportHook&) = delete;
  dvCImportHook& operator=(const dvCImportHook&) = delete;

 private:
  void** Slot = nullptr;

  void Write(void* value) {
    DWORD old;
    VirtualProtect(Slot, sizeof(void*), PAGE_READWRITE, &old);
    *Slot = value;
    VirtualProtect(Slot, sizeof(void*), old, &old);
  }

  static void** FindSlot(const char* dll, const char* function) {
    BYTE* base = (BYTE*)GetModuleHandleA(nullptr);
    IMAGE_DOS_HEADER* dos = (IMAGE_DOS_HEADER*)base;
    IMAGE_NT_HEADERS* nt = (IMAGE_NT_HEADERS*)(base + dos->e_lfanew);
    IMAGE_DATA_DIRECTORY directory =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!directory.VirtualAddress) return nullptr;
    IMAGE_IMPORT_DESCRIPTOR* import =
        (IMAGE_IMPORT_DESCRIPTOR*)(base + directory.VirtualAddress);
    for (; import->Name; ++import) {
      if (_stricmp((const char*)(base + import->Name), dll) != 0) continue;
      if (!import->OriginalFirstThunk) continue;
      IMAGE_THUNK_DATA* names = (IMAGE_THUNK_DATA*)(base + import->OriginalFirstThunk);
      IMAGE_THUNK_DATA* slots = (IMAGE_THUNK_DATA*)(base + import->FirstThunk);
      for (; names->u1.AddressOfData; ++names, ++slots) {
        if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
        IMAGE_IMPORT_BY_NAME* byName =
            (IMAGE_IMPORT_BY_NAME*)(base + names->u1.AddressOfData);
        if (strcmp((const char*)byName->Name, function) == 0)
          return (void**)&slots->u1.Function;
      }
    }
    return nullptr;
  }
};
