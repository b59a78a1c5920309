// Catalogues a generated archive of many members with the file system's walk
// and prints the best of several runs in members per second. Usage:
//   ZipCatalogue [ARCHIVE [MEMBERS [RUNS]]]
// The archive is written first (stored members, as an asset pack would hold
// them); bench/zip_catalogue.sh lists the same archive with unzip -Z1.
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include <string>

#include "ZipWriter.h"
#include "dvLog.h"
#include "dvZipWalk.h"

namespace {

double Seconds() {
  LARGE_INTEGER counter, frequency;
  QueryPerformanceCounter(&counter);
  QueryPerformanceFrequency(&frequency);
  return double(counter.QuadPart) / double(frequency.QuadPart);
}

// Best time of several catalogues of the archive, or -1 if one came out wrong.
double BestSeconds(const char* archive, int members, int runs) {
  double best = 1e30;
  for (int run = 0; run < runs; ++run) {
    dvCZipEntry* files = nullptr;
    const double start = Seconds();
    dvCatalogueZipFile("", archive, &files);
    const double elapsed = Seconds() - start;
    if (elapsed < best) best = elapsed;
    int found = 0;
    for (const dvCZipEntry* entry = files; entry; entry = entry->Next) ++found;
    dvFreeZipEntries(&files);
    if (found != members) {
      fprintf(stderr, "catalogued %d of %d members\n", found, members);
      return -1;
    }
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const char* archive = argc > 1 ? argv[1] : "bench.zip";
  const int members = argc > 2 ? atoi(argv[2]) : 20000;
  const int runs = argc > 3 ? atoi(argv[3]) : 5;

  dvtest::ZipWriter writer;
  char name[64];
  for (int i = 0; i < members; ++i) {
    snprintf(name, sizeof(name), "textures/level%02d/texture%05d.dds", i % 17, i);
    writer.Stored(name, std::string(64 + i % 200, char('a' + i % 26)));
  }
  if (!writer.Finish().Save(archive)) {
    fprintf(stderr, "cannot write %s\n", archive);
    return 1;
  }

  // As the engine runs it (a "Found file" line per member), then with the
  // log switched off, which leaves the walk itself.
  const double logged = BestSeconds(archive, members, runs);
  LogEnabled = false;
  const double quiet = BestSeconds(archive, members, runs);
  if (logged < 0 || quiet < 0) return 1;
  printf("members %d\nmembers_per_second %.0f\nmembers_per_second_without_log %.0f\n", members,
         members / logged, members / quiet);
  return 0;
}
