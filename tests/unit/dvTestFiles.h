// Reading back what a test made the engine write.
#pragma once

#include <stdio.h>

#include <string>

// Whole content of a file in the working directory, "" when missing.
inline std::string dvReadFile(const char* name) {
  std::string text;
  FILE* file = fopen(name, "rb");
  if (!file) return text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0) text.append(buffer, n);
  fclose(file);
  return text;
}

// Writes bytes as a whole file; false when it cannot.
inline bool dvWriteFile(const char* name, const std::string& bytes) {
  FILE* file = fopen(name, "wb");
  if (!file) return false;
  const bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return fclose(file) == 0 && ok;
}

// Whole text of a log file with the line endings as "\n", "" when missing.
inline std::string dvReadLogFile(const char* name) {
  std::string text = dvReadFile(name);
  size_t kept = 0;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] != '\r') text[kept++] = text[i];
  text.resize(kept);
  return text;
}
