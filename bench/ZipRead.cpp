// Reads every member of a generated archive with the file system and prints
// the best of several runs. Usage:
//   ZipRead [ARCHIVE [MEMBERS [RUNS]]]
// The archive is written first: MEMBERS members of 20 to 80 KB (about 50 MB
// for 1,000), every other one deflated with zlib, of bytes that pack about
// as well as game data does; bench/zip_read.sh extracts the same archive with
// unzip -p.
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "BenchCommon.h"
#include "ZipWriter.h"
#include "dvCFileSystem.h"
#include "dvLog.h"

namespace {

// Runs of repeated bytes between stretches of noise: zlib packs it to about
// half, as it does textures and meshes.
std::string MemberData(uint32_t size, uint32_t* seed) {
  std::string data;
  data.reserve(size);
  while (data.size() < size) {
    *seed = *seed * 1664525u + 1013904223u;
    const uint32_t length = 1 + (*seed >> 24) % 24;
    if ((*seed >> 8) & 1) {
      data.append(length, char(*seed >> 16));
    } else {
      for (uint32_t i = 0; i < length; ++i) {
        *seed = *seed * 1664525u + 1013904223u;
        data.push_back(char(*seed >> 24));
      }
    }
  }
  data.resize(size);
  return data;
}

std::string Deflate(const std::string& data) {
  z_stream stream = {};
  deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, uLong(data.size())), '\0');
  stream.next_in = (Bytef*)data.data();
  stream.avail_in = uInt(data.size());
  stream.next_out = (Bytef*)&out[0];
  stream.avail_out = uInt(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

bool WriteArchive(const char* archive, int members, uint64_t* bytes) {
  dvtest::ZipWriter writer;
  uint32_t seed = 20261215;
  char name[64];
  *bytes = 0;
  for (int i = 0; i < members; ++i) {
    const uint32_t size = 20000 + uint32_t(i) * 7919u % 60001u;
    const std::string data = MemberData(size, &seed);
    const uint32_t crc = uint32_t(crc32(0, (const Bytef*)data.data(), uInt(data.size())));
    snprintf(name, sizeof(name), "level%02d/asset%04d.bin", i % 17, i);
    if (i % 2) {
      writer.Declared(name, Deflate(data), 8, size, crc);
    } else {
      writer.Declared(name, data, 0, size, crc);
    }
    *bytes += size;
  }
  return writer.Finish().Save(archive);
}

}  // namespace

int main(int argc, char** argv) {
  const char* archive = argc > 1 ? argv[1] : "bench.zip";
  const int members = argc > 2 ? atoi(argv[2]) : 1000;
  const int runs = argc > 3 ? atoi(argv[3]) : 5;
  uint64_t total = 0;
  if (!WriteArchive(archive, members, &total)) {
    fprintf(stderr, "cannot write %s\n", archive);
    return 1;
  }

  LogEnabled = false;  // the catalogue's "Found file" lines are not the subject
  dvCFileSystem files;
  files.Clear();
  files.Init();
  uint32_t largest = 0;
  int found = 0;
  for (const dvCZipEntry* entry = files.Files; entry; entry = entry->Next, ++found)
    if (entry->UncompressedSize > largest) largest = entry->UncompressedSize;
  if (found != members || !files.ZlibModule) {
    fprintf(stderr, "catalogued %d of %d members, zlib %s\n", found, members,
            files.ZlibModule ? "loaded" : "missing");
    return 1;
  }

  // Every member into one buffer of the largest size, as a loader with a
  // scratch buffer would; the best of the runs.
  std::vector<uint8_t> buffer(largest);
  double best = 1e30;
  for (int run = 0; run < runs; ++run) {
    uint64_t read = 0;
    const double start = NowSeconds();
    for (const dvCZipEntry* entry = files.Files; entry; entry = entry->Next) {
      if (!files.ReadFile(entry, buffer.data(), buffer.size())) {
        fprintf(stderr, "failed to read %s\n", entry->Name);
        return 1;
      }
      read += entry->UncompressedSize;
    }
    const double elapsed = NowSeconds() - start;
    if (read != total) {
      fprintf(stderr, "read %llu of %llu bytes\n", (unsigned long long)read,
              (unsigned long long)total);
      return 1;
    }
    if (elapsed < best) best = elapsed;
  }
  files.Shutdown();
  printf("members %d\nbytes %llu\nseconds %.6f\n", members, (unsigned long long)total, best);
  return 0;
}
