// Display settings from "Settings.ini" in the working directory: one integer
// key of the section "Global" per call. The caller's variable keeps its
// default when the file, the section or the key is missing.
#pragma once

#include <stdint.h>

bool ReadSetting(const char* key, int32_t* value);
