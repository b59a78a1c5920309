// Packs a file into the engine's LZ block format.
//   dvLzPack [--twice] IN OUT
// With --twice the packed block is packed again, as the splash image is.
#include <stdio.h>
#include <string.h>

#include <vector>

#include "dvLzPack.h"

namespace {

// Appends to data rather than replacing it, so a read that fails midway leaves the earlier chunks
// there. An empty file succeeds and adds nothing.
bool ReadWholeFile(const char* path, std::vector<uint8_t>* data) {
  FILE* file = fopen(path, "rb");
  if (!file) return false;
  uint8_t buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0) data->insert(data->end(), buffer, buffer + n);
  // fread returns 0 both at the end and on an error; only ferror tells them apart, and it must be
  // asked before fclose.
  bool ok = !ferror(file);
  fclose(file);
  return ok;
}

bool WriteWholeFile(const char* path, const std::vector<uint8_t>& data) {
  FILE* file = fopen(path, "wb");
  if (!file) return false;
  bool ok = fwrite(data.data(), 1, data.size(), file) == data.size();
  // fclose comes first so the file is closed even after a short write; it also flushes, so a full
  // disk may only show here.
  return fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  bool twice = argc == 4 && strcmp(argv[1], "--twice") == 0;
  if (argc != 3 && !twice) {
    fprintf(stderr, "usage: %s [--twice] IN OUT\n", argv[0]);
    return 2;
  }
  // Counted from the end to fit both forms: argc 3 gives arguments 1 and 2, argc 4 gives 2 and 3.
  const char* in = argv[argc - 2];
  const char* out = argv[argc - 1];
  std::vector<uint8_t> data;
  if (!ReadWholeFile(in, &data)) {
    fprintf(stderr, "dvLzPack: cannot read %s\n", in);
    return 1;
  }
  std::vector<uint8_t> block = twice ? LzPackTwice(data.data(), data.size())
                                     : LzPack(data.data(), data.size());
  // Checked before OUT is opened, since "wb" would truncate an existing file.
  if (block.empty()) {
    fprintf(stderr, "dvLzPack: %s is too large for the block header\n", in);
    return 1;
  }
  if (!WriteWholeFile(out, block)) {
    fprintf(stderr, "dvLzPack: cannot write %s\n", out);
    return 1;
  }
  printf("%s: %zu bytes -> %zu bytes\n", in, data.size(), block.size());
  return 0;
}
