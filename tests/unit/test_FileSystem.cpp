// File system: the walk of local headers with its error lines in check order,
// hostile names and sizes, the directory scan of "" and "data/", the catalogue
// order, the real zlib loaded from the program's folder, and reading members
// (found by name, stored or inflated, checked for size and CRC). Every archive is
// written by the test itself (ZipWriter.h).
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "ZipWriter.h"
#include "dvCImportHook.h"
#include "dvCFileSystem.h"
#include "dvTestFiles.h"

using dvtest::LocalHeader;
using dvtest::ZipWriter;

namespace {

// The line number in an error line's prefix moves with every edit.
std::string Errors() {
  static const std::regex lineNumber("Line: +[0-9]+ - ");
  return std::regex_replace(dvReadFile("dvError.txt"), lineNumber, "Line: # - ");
}

std::string Hex(uint32_t value) {
  char text[16];
  snprintf(text, sizeof(text), "%08X", value);
  return text;
}

std::string Error(const std::string& message) {
  return "dvCFileSystem::ScanZips Line: # - " + message + "\r\n";
}

void ForgetLogs() {
  remove("dvLog.txt");
  remove("dvError.txt");
}

std::vector<std::string> Names(const dvCZipEntry* entry) {
  std::vector<std::string> names;
  for (; entry; entry = entry->Next) names.push_back(entry->Name);
  return names;
}

std::string Found(const std::vector<std::string>& names) {
  std::string lines;
  for (const std::string& name : names) lines += "Found file: " + name + "\r\n";
  return lines;
}

struct WalkCase {
  const char* file;                  // archive written in the working directory
  std::string bytes;
  std::vector<std::string> members;  // "Found file" order, first member first
  std::string errors;                // dvError.txt after the walk
  const char* prefix = "";
};

}  // namespace

TEST(FileSystem, WalkCataloguesMembersAndReportsEachFaultOnceWithTheArchiveName) {
  ASSERT_TRUE(CreateDirectoryA("data", nullptr));
  const std::string name255(255, 'n');
  const std::string name250(250, 'm');
  const std::string header("PK\x03\x04", 4);
  std::vector<WalkCase> cases = {
      {"good.zip",
       ZipWriter().Stored("a.txt", "hello").Directory("dir/").Deflated("dir/b.txt", "XYZW").Finish().Bytes(),
       {"a.txt", "dir/b.txt"}, ""},
      {"only-end-record.zip", ZipWriter().Finish().Bytes(), {},
       Error("Something broken about files in zip file: only-end-record.zip")},
      // An archive without members is broken whatever the length of its
      // comment (one that ends inside the 30 bytes of a local header too).
      {"comment-1.zip", ZipWriter().Finish("c").Bytes(), {},
       Error("Something broken about files in zip file: comment-1.zip")},
      {"comment-7.zip", ZipWriter().Finish("seven!!").Bytes(), {},
       Error("Something broken about files in zip file: comment-7.zip")},
      {"comment-8.zip", ZipWriter().Finish("eight!!!").Bytes(), {},
       Error("Something broken about files in zip file: comment-8.zip")},
      {"descriptor.zip",
       ZipWriter().Stored("a", "1").Raw(LocalHeader("b", 8, 8, 0, 0) + "data").Bytes(), {"a"},
       Error("Something broken about flags in zip file: descriptor.zip")},
      // The checks run in order: signature, compression method, flags.
      {"method12.zip", LocalHeader("a", 12, 8, 0, 0), {},
       Error("Bad compression type in zip file: method12.zip")},
      {"bad-signature.zip", "PK\x07\x08" + LocalHeader("a", 12, 8, 0, 0).substr(4), {},
       Error("Something broken about files in zip file: bad-signature.zip")},
      // Only bit 3 of the flags is looked at: an encrypted member (bit 0),
      // and one with every other bit set, are catalogued like any other.
      {"flags.zip",
       ZipWriter().Raw(LocalHeader("secret", 0, 0x0001, 3, 3) + "abc")
           .Raw(LocalHeader("all-but-3", 8, 0xFFF7, 2, 9) + "xy")
           .Stored("after", "2").Finish().Bytes(),
       {"secret", "all-but-3", "after"}, ""},
      {"cut-header.zip", ZipWriter().Stored("a", "1").Raw(header + "0123456789").Bytes(), {"a"},
       Error("Failed to read from zip file: cut-header.zip")},
      {"cut-signature.zip", ZipWriter().Stored("a", "1").Raw("PK\x03").Bytes(), {"a"},
       Error("Failed to read from zip file: cut-signature.zip")},
      // A central directory header cut short is no clean end, and a short
      // text file is no broken archive: both are read errors.
      {"cut-central.zip",
       ZipWriter().Stored("a", "1").Raw(std::string("PK\x01\x02", 4) + "0123456789").Bytes(),
       {"a"}, Error("Failed to read from zip file: cut-central.zip")},
      {"text.zip", "hello world", {}, Error("Failed to read from zip file: text.zip")},
      {"cut-name.zip", LocalHeader("abcdefghij", 0, 0, 0, 0).substr(0, 33), {},
       Error("Failed to read from zip file: cut-name.zip")},
      {"x.zip", "", {}, Error("Failed to read from zip file: x.zip")},
      // Names that do not fit the 256-character buffers, and empty names, are
      // skipped with an error line; the walk goes on behind them.
      {"long-name.zip",
       ZipWriter().Stored(std::string(256, 'n'), "1").Stored("after", "2").Finish().Bytes(),
       {"after"}, Error("File name too long in zip file: long-name.zip")},
      {"name-255.zip", ZipWriter().Stored(name255, "1").Finish().Bytes(), {name255}, ""},
      {"empty-name.zip", ZipWriter().Stored("", "1").Stored("after", "2").Finish().Bytes(),
       {"after"}, Error("Empty file name in zip file: empty-name.zip")},
      {"long-directory.zip",
       ZipWriter().Directory(std::string(299, 'd') + "/").Stored("after", "2").Finish().Bytes(),
       {"after"}, ""},
      // A size that would wrap a 32-bit offset back to the first header.
      {"wrap.zip", LocalHeader("a", 0, 0, 0xFFFFFFFFu - 30, 1) + "1", {"a"},
       Error("Failed to read from zip file: wrap.zip")},
      {"prefixed.zip", ZipWriter().Stored("textures/a.dds", "1").Finish().Bytes(),
       {"data/textures/a.dds"}, "", "data/"},
      {"prefixed-250.zip", ZipWriter().Stored(name250, "1").Finish().Bytes(), {"data/" + name250},
       "", "data/"},
      {"prefixed-251.zip",
       ZipWriter().Stored(name250 + "x", "1").Stored("after", "2").Finish().Bytes(),
       {"data/after"}, Error("File name too long in zip file: data/prefixed-251.zip"), "data/"},
  };

  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = std::string(c.prefix) + c.file;
    ASSERT_TRUE(dvtest::SaveBytes(path.c_str(), c.bytes));
    ForgetLogs();
    dvCZipEntry* files = nullptr;

    dvCatalogueZipFile(c.prefix, c.file, &files);

    std::vector<std::string> newestFirst(c.members.rbegin(), c.members.rend());
    EXPECT_EQ(Names(files), newestFirst);
    EXPECT_EQ(dvReadFile("dvLog.txt"), "Found zip: " + path + "\r\n" + Found(c.members));
    EXPECT_EQ(Errors(), c.errors);
    for (const dvCZipEntry* entry = files; entry; entry = entry->Next) {
      EXPECT_STREQ(entry->ZipFile, path.c_str());
    }
    dvFreeZipEntries(&files);
    EXPECT_EQ(files, nullptr);
  }
}

TEST(FileSystem, EntriesRecordDataOffsetSizesAndMethodFromTheLocalHeaders) {
  ASSERT_TRUE(ZipWriter().Stored("a.txt", "hello").Directory("dir/").Deflated("dir/b.txt", "XYZW").Finish().Save("good.zip"));
  dvCZipEntry* files = nullptr;
  dvCatalogueZipFile("", "good.zip", &files);

  ASSERT_EQ(Names(files), (std::vector<std::string>{"dir/b.txt", "a.txt"}));
  const dvCZipEntry* deflated = files;
  const dvCZipEntry* stored = files->Next;
  EXPECT_EQ(stored->DataOffset, 30 + 5);
  EXPECT_EQ(stored->CompressedSize, 5u);
  EXPECT_EQ(stored->UncompressedSize, 5u);
  EXPECT_EQ(stored->CompressionMethod, 0u);
  EXPECT_EQ(stored->Crc32, dvtest::Crc32("hello"));
  // Behind a.txt (35 + 5) and dir/ (30 + 4): header, name and the extra field.
  EXPECT_EQ(deflated->DataOffset, 74 + 30 + 9 + 4);
  EXPECT_EQ(deflated->CompressedSize, uint32_t(sizeof(dvtest::kDeflatedBytes)));
  EXPECT_EQ(deflated->UncompressedSize, uint32_t(strlen(dvtest::kDeflatedText)));
  EXPECT_EQ(deflated->CompressionMethod, 8u);
  EXPECT_STREQ(deflated->ZipFile, "good.zip");
  dvFreeZipEntries(&files);
}

TEST(FileSystem, ArchivePathsThatDoNotFitAreSkippedWithAnErrorLine) {
  const std::string prefix(250, 'p');
  dvCZipEntry* files = nullptr;
  dvCatalogueZipFile((prefix + "/").c_str(), "abcde.zip", &files);
  EXPECT_EQ(files, nullptr);

  // A prefix is cut to 255 characters, and then the search pattern does not fit.
  dvCFileSystem fileSystem;
  fileSystem.Clear();
  fileSystem.SetDataDirs(std::string(300, 'q').c_str(), "");
  EXPECT_EQ(strlen(fileSystem.DataDir[0]), 255u);

  EXPECT_EQ(Errors(), Error("Zip file path too long: " + prefix + "/abcde.zip") +
                          Error("Zip file path too long: " + std::string(255, 'q') + "*.zip"));
  fileSystem.Shutdown();
}

// The name test alone: the text from the last '.' begins with ".zip" in any case.
TEST(FileSystem, ZipFileNameIsTheExtensionBeginningWithZipInAnyCase) {
  struct Case {
    const char* name;
    bool zip;
  } cases[] = {
      {"a.zip", true},     {"B.ZIP", true},    {"a.ZiPx", true},   {"b.zipx", true},
      {".zip", true},      {"x.y.zip", true},  {"nodot", false},   {".zi", false},
      {"a.zi", false},     {"zip", false},     {"c.zip.bak", false}, {"a.zpi", false},
      {"a.zip.", false},   {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(dvIsZipFileName(c.name), c.zip) << c.name;
}

// Which names the "*.zip" search lists is the platform's affair ("b.zipx" is
// listed where the search also matches short 8.3 names); every listed name
// that passes the name test is catalogued.
bool PlatformLists(const char* pattern, const char* name) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  bool listed = false;
  do listed = listed || strcmp(found.cFileName, name) == 0;
  while (FindNextFileA(search, &found));
  FindClose(search);
  return listed;
}

TEST(FileSystem, ScanFindsZipExtensionsInAnyCaseAndPrefixesDataMembers) {
  ASSERT_TRUE(ZipWriter().Stored("upper.txt", "1").Finish().Save("A.ZIP"));
  ASSERT_TRUE(ZipWriter().Stored("longer.txt", "1").Finish().Save("b.zipx"));
  ASSERT_TRUE(ZipWriter().Stored("no-dot.txt", "1").Finish().Save("nodot"));
  ASSERT_TRUE(ZipWriter().Stored("bak.txt", "1").Finish().Save("c.zip.bak"));
  ASSERT_TRUE(CreateDirectoryA("data", nullptr));
  ASSERT_TRUE(
      ZipWriter().Directory("textures/").Stored("textures/a.dds", "1").Finish().Save("data/d.zip"));

  dvCFileSystem fileSystem;
  fileSystem.Clear();
  ASSERT_TRUE(fileSystem.Init());

  EXPECT_STREQ(fileSystem.DataDir[0], "");
  EXPECT_STREQ(fileSystem.DataDir[1], "data/");
  const std::string upper = "Found zip: A.ZIP\r\nFound file: upper.txt\r\n";
  const std::string longer = "Found zip: b.zipx\r\nFound file: longer.txt\r\n";
  const std::string start = "Initializing dvCFileSystem\r\nScanning DataDir: \r\n";
  const std::string data =
      "Scanning DataDir: data/\r\nFound zip: data/d.zip\r\nFound file: data/textures/a.dds\r\n";
  const std::string log = dvReadFile("dvLog.txt");
  std::vector<std::string> expected = {"data/textures/a.dds", "upper.txt"};
  if (PlatformLists("*.zip", "b.zipx")) {
    // A folder's archives in the order of their names, whatever the case.
    EXPECT_EQ(log, start + upper + longer + data);
    expected.push_back("longer.txt");
  } else {
    EXPECT_EQ(log, start + upper + data);
  }
  EXPECT_EQ(Errors(), "");

  std::vector<std::string> names = Names(fileSystem.Files);
  ASSERT_EQ(names.size(), expected.size());
  EXPECT_EQ(names[0], "data/textures/a.dds");
  EXPECT_STREQ(fileSystem.Files->ZipFile, "data/d.zip");
  std::sort(names.begin() + 1, names.end());
  std::sort(expected.begin() + 1, expected.end());
  EXPECT_EQ(names, expected);

  // A second scan replaces the catalogue instead of adding to it.
  const std::vector<std::string> first = Names(fileSystem.Files);
  fileSystem.ScanZips();
  EXPECT_EQ(Names(fileSystem.Files), first);

  fileSystem.Shutdown();
  EXPECT_EQ(fileSystem.Files, nullptr);
  EXPECT_EQ(fileSystem.ZlibModule, nullptr);
}

TEST(FileSystem, MissingDataDirectoryGivesOnlyItsScanningLine) {
  dvCFileSystem fileSystem;
  fileSystem.Clear();
  ASSERT_TRUE(fileSystem.Init());
  EXPECT_EQ(fileSystem.Files, nullptr);
  fileSystem.Shutdown();

  EXPECT_EQ(dvReadFile("dvLog.txt"),
            "Initializing dvCFileSystem\r\nScanning DataDir: \r\nScanning DataDir: data/\r\n"
            "Shutting down dvCFileSystem\r\n");
  EXPECT_EQ(dvReadFile("dvError.txt"), "");
}

TEST(FileSystem, ZlibIsLoadedFromTheProgramFolderWithItsThreeEntryPoints) {
  dvCFileSystem fileSystem;
  fileSystem.Clear();
  ASSERT_TRUE(fileSystem.Init());
  ASSERT_NE(fileSystem.ZlibModule, nullptr);

  char program[MAX_PATH], zlib[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(nullptr, program, sizeof(program)), 0u);
  ASSERT_GT(GetModuleFileNameA(fileSystem.ZlibModule, zlib, sizeof(zlib)), 0u);
  std::string expected(program);
  expected = expected.substr(0, expected.find_last_of("\\/") + 1) + "zlib1.dll";
  EXPECT_EQ(CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, zlib, -1, expected.c_str(), -1),
            CSTR_EQUAL)
      << zlib << " vs " << expected;

  EXPECT_EQ((void*)g_pInflateInit2, (void*)GetProcAddress(fileSystem.ZlibModule, "inflateInit2_"));
  EXPECT_EQ((void*)g_pInflate, (void*)GetProcAddress(fileSystem.ZlibModule, "inflate"));
  EXPECT_EQ((void*)g_pInflateEnd, (void*)GetProcAddress(fileSystem.ZlibModule, "inflateEnd"));
  ASSERT_NE(g_pInflateInit2, nullptr);
  ASSERT_NE(g_pInflate, nullptr);
  ASSERT_NE(g_pInflateEnd, nullptr);

  // The entry points are the real ones: they inflate a deflated member.
  unsigned char deflated[sizeof(dvtest::kDeflatedBytes)];
  memcpy(deflated, dvtest::kDeflatedBytes, sizeof(deflated));
  char text[128] = {};
  z_stream stream = {};
  stream.next_in = deflated;
  stream.avail_in = sizeof(deflated);
  stream.next_out = reinterpret_cast<Bytef*>(text);
  stream.avail_out = sizeof(text) - 1;
  ASSERT_EQ(g_pInflateInit2(&stream, -15, ZLIB_VERSION, int(sizeof(stream))), Z_OK);
  EXPECT_EQ(g_pInflate(&stream, Z_FINISH), Z_STREAM_END);
  EXPECT_EQ(g_pInflateEnd(&stream), Z_OK);
  EXPECT_STREQ(text, dvtest::kDeflatedText);

  fileSystem.Shutdown();
  EXPECT_EQ(fileSystem.ZlibModule, nullptr);
  EXPECT_EQ(g_pInflate, nullptr);
}

// The library is looked for beside the program, so the test runs a copy of
// itself from the working directory, where there is none. Wine keeps a zlib1
// of its own in system32, which a Windows machine does not have: a Wine
// setting for the copy alone turns that one off (Windows ignores it).
TEST(FileSystem, MissingZlibIsSilentAndTheScanGoesOn) {
  const char* kAloneOverrides = "Software\\Wine\\AppDefaults\\alone.exe\\DllOverrides";
  const char* kLines =
      "Initializing dvCFileSystem\r\nScanning DataDir: \r\nFound zip: a.zip\r\n"
      "Found file: inflated.txt\r\nScanning DataDir: data/\r\nShutting down dvCFileSystem\r\n";
  char program[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(nullptr, program, sizeof(program)), 0u);
  std::string folder(program);
  folder = folder.substr(0, folder.find_last_of("\\/") + 1);

  if (GetFileAttributesA((folder + "zlib1.dll").c_str()) == INVALID_FILE_ATTRIBUTES) {
    dvCFileSystem fileSystem;
    fileSystem.Clear();
    ASSERT_TRUE(fileSystem.Init());
    EXPECT_EQ(fileSystem.ZlibModule, nullptr);
    EXPECT_EQ(g_pInflateInit2, nullptr);
    EXPECT_EQ(g_pInflate, nullptr);
    EXPECT_EQ(g_pInflateEnd, nullptr);
    ASSERT_NE(fileSystem.Files, nullptr);
    EXPECT_EQ(fileSystem.Files->CompressionMethod, 8u);
    fileSystem.Shutdown();
    return;
  }

  ASSERT_TRUE(ZipWriter().Deflated("inflated.txt").Finish().Save("a.zip"));
  ASSERT_TRUE(CopyFileA(program, "alone.exe", FALSE));
  char commandLine[] = "alone.exe --gtest_filter=FileSystem.MissingZlibIsSilentAndTheScanGoesOn";
  HKEY overrides = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kAloneOverrides, 0, nullptr, 0, KEY_SET_VALUE,
                            nullptr, &overrides, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(overrides, "zlib1", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
  RegCloseKey(overrides);
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  ASSERT_TRUE(CreateProcessA(nullptr, commandLine, nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                             &startup, &process));
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 120000), WAIT_OBJECT_0);
  DWORD exitCode = 1;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  RegDeleteKeyA(HKEY_CURRENT_USER, kAloneOverrides);

  EXPECT_EQ(exitCode, 0u);
  EXPECT_EQ(dvReadFile("dvLog.txt"), kLines);
  EXPECT_EQ(dvReadFile("dvError.txt"), "");
}

namespace {

const std::string kDeflatedStream(reinterpret_cast<const char*>(dvtest::kDeflatedBytes),
                                  sizeof(dvtest::kDeflatedBytes));
const std::string kText(dvtest::kDeflatedText);
const uint32_t kTextCrc = dvtest::Crc32(kText);

std::string ReadError(const std::string& message) {
  return "dvCFileSystem::ReadFile Line: # - " + message + "\r\n";
}

// The single member "m" of read.zip; a member declared with a size of its
// own, a CRC of its own, or data the archive does not hold in full.
struct ReadCase {
  const char* what;
  std::string archive;
  std::string expected;  // the member's content when the read succeeds
  std::string error;     // the one error line of a failed read, "" for success
  bool zlib = true;      // false: as when zlib1.dll did not load
  int64_t bufferSize = -1;  // -1: the declared size
  bool removeArchive = false;
};

}  // namespace

TEST(FileSystem, ReadFileGivesTheMemberOrOneErrorLineAndNeverWritesPastTheDeclaredSize) {
  const std::string hello = "hello";
  const uint32_t helloCrc = dvtest::Crc32(hello);
  const std::vector<ReadCase> cases = {
      {"stored", ZipWriter().Stored("m", hello).Finish().Bytes(), hello, ""},
      {"deflated", ZipWriter().Deflated("m", kDeflatedStream, kText).Finish().Bytes(), kText, ""},
      {"empty member", ZipWriter().Stored("m", "").Finish().Bytes(), "", ""},
      {"empty deflated member", ZipWriter().Deflated("m", std::string("\x03\x00", 2), "").Finish().Bytes(),
       "", ""},
      {"bad CRC", ZipWriter().Declared("m", hello, 0, 5, helloCrc ^ 1).Finish().Bytes(), "",
       ReadError("Failed to read m: CRC-32 " + Hex(helloCrc) + " where the archive says " +
                 Hex(helloCrc ^ 1))},
      {"deflated data cut short",
       ZipWriter().Declared("m", kDeflatedStream.substr(0, 15), 8, 48, kTextCrc).Finish().Bytes(), "",
       ReadError("Failed to read m: its deflated data ends early")},
      {"stored data shorter than declared",
       ZipWriter().Declared("m", hello, 0, 9, helloCrc).Finish().Bytes(), "",
       ReadError("Failed to read m: stored size 5 differs from the declared 9")},
      {"declared smaller than it inflates",
       ZipWriter().Declared("m", kDeflatedStream, 8, 20, kTextCrc).Finish().Bytes(), "",
       ReadError("Failed to read m: it inflates to more than the declared 20 bytes")},
      {"declared larger than it inflates",
       ZipWriter().Declared("m", kDeflatedStream, 8, 60, kTextCrc).Finish().Bytes(), "",
       ReadError("Failed to read m: it inflates to 48 bytes, not the declared 60")},
      {"broken deflated data", ZipWriter().Declared("m", "\xff\xff\xff", 8, 5, 0).Finish().Bytes(),
       "", ReadError("Failed to read m: broken deflated data (-3)")},
      {"zlib missing", ZipWriter().Deflated("m", kDeflatedStream, kText).Finish().Bytes(), "",
       ReadError("Failed to read m: zlib1.dll is not loaded"), false},
      {"stored member without zlib", ZipWriter().Stored("m", hello).Finish().Bytes(), hello, "",
       false},
      {"data past the end of the archive", LocalHeader("m", 0, 0, 100, 100, helloCrc) + hello, "",
       ReadError("Failed to read m: its data runs past the end of read.zip")},
      {"buffer smaller than the member", ZipWriter().Stored("m", hello).Finish().Bytes(), "",
       ReadError("Failed to read m: a buffer of 4 bytes for 5"), true, 4},
      {"archive gone", ZipWriter().Stored("m", hello).Finish().Bytes(), "",
       ReadError("Failed to read m: cannot open read.zip"), true, -1, true},
  };

  dvCFileSystem fileSystem;
  fileSystem.Clear();
  ASSERT_TRUE(fileSystem.Init());
  ASSERT_NE(g_pInflate, nullptr);
  const dvInflateInit2Proc init2 = g_pInflateInit2;
  const dvInflateProc inflate = g_pInflate;
  const dvInflateEndProc inflateEnd = g_pInflateEnd;

  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(dvtest::SaveBytes("read.zip", c.archive));
    fileSystem.ScanZips();  // closes the archive the last case read
    const dvCZipEntry* files = fileSystem.FindFile("m");
    ASSERT_NE(files, nullptr);
    if (c.removeArchive) {
      ASSERT_EQ(remove("read.zip"), 0);
    }
    if (!c.zlib) {
      g_pInflateInit2 = nullptr;
      g_pInflate = nullptr;
      g_pInflateEnd = nullptr;
    }
    ForgetLogs();

    // A guard of 64 bytes behind the buffer must come back untouched.
    const size_t size = c.bufferSize < 0 ? files->UncompressedSize : size_t(c.bufferSize);
    std::string buffer(size + 64, '\xA5');
    const bool read = fileSystem.ReadFile(files, &buffer[0], size);
    EXPECT_EQ(read, c.error.empty());
    EXPECT_EQ(buffer.substr(size), std::string(64, '\xA5'));
    if (read) {
      EXPECT_EQ(buffer.substr(0, size), c.expected);
    }
    EXPECT_EQ(Errors(), c.error);

    // The allocating read: the same content and a zero after it, or null.
    uint32_t loadedSize = 7;
    uint8_t* loaded = fileSystem.LoadFile(files, &loadedSize);
    EXPECT_EQ(loaded != nullptr, c.error.empty() || c.bufferSize >= 0);
    if (loaded && c.bufferSize < 0) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(loaded), loadedSize), c.expected);
      EXPECT_EQ(loaded[loadedSize], 0);
    }
    fileSystem.FreeFile(&loaded);
    EXPECT_EQ(loaded, nullptr);
    EXPECT_EQ(dvReadFile("dvLog.txt"), "");  // nothing but error lines

    g_pInflateInit2 = init2;
    g_pInflate = inflate;
    g_pInflateEnd = inflateEnd;
  }
  fileSystem.Shutdown();
}

namespace {

size_t g_LargestRequest = 0;
void* (*g_Malloc)(size_t) = nullptr;

void* RecordingMalloc(size_t size) {
  if (size > g_LargestRequest) g_LargestRequest = size;
  return g_Malloc(size);
}

}  // namespace

// A member that declares more than its data can give is refused with one
// line before anything is allocated for it: stored data is exactly its size,
// deflated data inflates to at most 1032 times its size, and the data must
// lie inside the archive. The C runtime's malloc is watched meanwhile.
TEST(FileSystem, LoadFileRefusesImpossibleSizesBeforeAllocating) {
  const uint32_t kGigabyte = 1u << 30;
  const uint32_t deflatedSize = uint32_t(kDeflatedStream.size());
  const uint32_t mostItCanGive = deflatedSize * 1032;
  const struct {
    const char* what;
    std::string archive;
    std::string error;
    size_t largestRequest;  // the most LoadFile may ask malloc for
  } cases[] = {
      {"1 GB from 31 deflated bytes",
       ZipWriter().Declared("m", kDeflatedStream, 8, kGigabyte, kTextCrc).Finish().Bytes(),
       ReadError("Failed to read m: 31 deflated bytes cannot hold the declared 1073741824"), 4096},
      {"one byte more than deflate can give",
       ZipWriter().Declared("m", kDeflatedStream, 8, mostItCanGive + 1, kTextCrc).Finish().Bytes(),
       ReadError("Failed to read m: 31 deflated bytes cannot hold the declared " +
                 std::to_string(mostItCanGive + 1)),
       4096},
      // Possible, so allocated: the inflating finds the lie.
      {"as much as deflate can give",
       ZipWriter().Declared("m", kDeflatedStream, 8, mostItCanGive, kTextCrc).Finish().Bytes(),
       ReadError("Failed to read m: it inflates to 48 bytes, not the declared " +
                 std::to_string(mostItCanGive)),
       mostItCanGive + 1},
      {"1 GB stored in 5 bytes",
       ZipWriter().Declared("m", "hello", 0, kGigabyte, dvtest::Crc32("hello")).Finish().Bytes(),
       ReadError("Failed to read m: stored size 5 differs from the declared 1073741824"), 4096},
      {"1 GB stored past the end of the archive",
       LocalHeader("m", 0, 0, kGigabyte, kGigabyte) + "hello",
       ReadError("Failed to read m: its data runs past the end of read.zip"), 4096},
      {"1 GB deflated past the end of the archive",
       LocalHeader("m", 8, 0, kGigabyte / 1000, kGigabyte) + kDeflatedStream,
       ReadError("Failed to read m: its data runs past the end of read.zip"), 4096},
  };
  dvCFileSystem fileSystem;
  fileSystem.Clear();
  ASSERT_TRUE(fileSystem.Init());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(dvtest::SaveBytes("read.zip", c.archive));
    fileSystem.ScanZips();
    const dvCZipEntry* entry = fileSystem.FindFile("m");
    ASSERT_NE(entry, nullptr);
    ForgetLogs();

    uint32_t size = 7;
    uint8_t* data = nullptr;
    g_LargestRequest = 0;
    {
      dvCImportHook hook("msvcrt.dll", "malloc", (void*)RecordingMalloc);
      ASSERT_TRUE(hook.Installed());
      g_Malloc = reinterpret_cast<void* (*)(size_t)>(hook.Original);
      data = fileSystem.LoadFile(entry, &size);
    }
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_LE(g_LargestRequest, c.largestRequest);
    EXPECT_EQ(Errors(), c.error);
  }
  fileSystem.Shutdown();
}

// Reads from one archive reuse its open file; reading another, or a new scan,
// closes it, so the archive can be replaced or removed again.
TEST(FileSystem, TheArchiveReadLastStaysOpenUntilAnotherIsReadOrTheCatalogueIsRebuilt) {
  ASSERT_TRUE(ZipWriter().Stored("a1", "one").Stored("a2", "two").Finish().Save("a.zip"));
  ASSERT_TRUE(ZipWriter().Stored("b1", "three").Finish().Save("b.zip"));
  dvCFileSystem fileSystem;
  fileSystem.Clear();
  ASSERT_TRUE(fileSystem.Init());
  char text[8] = {};
  ASSERT_TRUE(fileSystem.ReadFile(fileSystem.FindFile("a1"), text, sizeof(text)));
  FILE* first = fileSystem.OpenZip;
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(fileSystem.ReadFile(fileSystem.FindFile("a2"), text, sizeof(text)));
  EXPECT_EQ(fileSystem.OpenZip, first);
  EXPECT_STREQ(text, "two");
  ASSERT_TRUE(fileSystem.ReadFile(fileSystem.FindFile("b1"), text, sizeof(text)));
  EXPECT_STREQ(fileSystem.OpenZipPath, "b.zip");
  EXPECT_STREQ(text, "three");
  EXPECT_EQ(remove("a.zip"), 0);  // closed when b.zip was read

  fileSystem.ScanZips();
  EXPECT_EQ(fileSystem.OpenZip, nullptr);
  EXPECT_EQ(remove("b.zip"), 0);
  fileSystem.Shutdown();
  EXPECT_EQ(dvReadFile("dvError.txt"), "");
}

// Loaders look members up as Windows looks files up: ASCII letters in either
// case; other bytes (UTF-8 letters among them) and every other character as
// they are. The catalogue keeps the names as stored.
TEST(FileSystem, FindFileIgnoresAsciiCaseOnlyAndTheLastScannedWins) {
  ASSERT_TRUE(ZipWriter().Stored("same.txt", "first").Stored("same.txt", "second").Stored(
      "dir/x.txt", "x").Stored("Rock.DDS", "rock").Stored("\xC3\xA9t\xC3\xA9.txt", "summer")
      .Finish().Save("a.zip"));
  ASSERT_TRUE(CreateDirectoryA("data", nullptr));
  ASSERT_TRUE(ZipWriter().Stored("x.txt", "in data").Finish().Save("data/b.zip"));
  dvCFileSystem fileSystem;
  fileSystem.Clear();
  ASSERT_TRUE(fileSystem.Init());

  uint32_t size = 0;
  uint8_t* data = fileSystem.LoadFile(fileSystem.FindFile("same.txt"), &size);
  ASSERT_NE(data, nullptr);
  EXPECT_STREQ(reinterpret_cast<char*>(data), "second");
  fileSystem.FreeFile(&data);

  struct Case {
    const char* name;
    const char* member;  // the catalogued name it finds, or null
  } cases[] = {
      {"same.txt", "same.txt"},       {"SAME.TXT", "same.txt"},
      {"Same.Txt", "same.txt"},       {"rock.dds", "Rock.DDS"},
      {"ROCK.dds", "Rock.DDS"},       {"data/x.txt", "data/x.txt"},
      {"DATA/X.TXT", "data/x.txt"},   {"Dir/X.txt", "dir/x.txt"},
      {"\xC3\xA9t\xC3\xA9.txt", "\xC3\xA9t\xC3\xA9.txt"},
      {"\xC3\x89t\xC3\x89.txt", nullptr},  // "ÉTÉ": not an ASCII letter
      {"x.txt", nullptr},             {"same", nullptr},
      {"same.txt ", nullptr},         {"/same.txt", nullptr},
      {"dir\\x.txt", nullptr},        {"", nullptr},
  };
  for (const Case& c : cases) {
    const dvCZipEntry* entry = fileSystem.FindFile(c.name);
    if (c.member) {
      ASSERT_NE(entry, nullptr) << c.name;
      EXPECT_STREQ(entry->Name, c.member) << c.name;
    } else {
      EXPECT_EQ(entry, nullptr) << c.name;
    }
  }
  EXPECT_STREQ(fileSystem.FindFile("SAME.TXT")->ZipFile, "a.zip");
  EXPECT_STREQ(fileSystem.FindFile("Data/X.txt")->ZipFile, "data/b.zip");
  EXPECT_EQ(fileSystem.FindFile(nullptr), nullptr);

  ForgetLogs();
  EXPECT_EQ(fileSystem.LoadFile(nullptr, &size), nullptr);
  EXPECT_EQ(Errors(), ReadError("Failed to read a file: no catalogue entry"));
  fileSystem.Shutdown();
}

// Which archive a member comes from does not hang on the directory listing:
// a folder's archives are catalogued in the order of their names compared
// with ASCII letters lower-cased, so the last in that order wins; and the
// working directory's archives come before data/'s. The names are created in
// no order; their order by bytes differs ("B" < "a"), and so does the order
// in which NTFS, and Wine after it, lists them (upper-cased: "D" < "_").
TEST(FileSystem, ArchivesAreCataloguedInCaseBlindNameOrderAndTheLastInItWins) {
  const char* created[] = {"c.zip", "B.zip", "D.zip", "_e.zip", "a.zip"};
  for (const char* name : created)
    ASSERT_TRUE(ZipWriter().Stored("same.txt", name).Stored("data/same.txt", "working")
                    .Finish().Save(name));
  ASSERT_TRUE(CreateDirectoryA("data", nullptr));
  ASSERT_TRUE(ZipWriter().Stored("same.txt", "data").Finish().Save("data/0.zip"));
  std::string listed;  // what the platform's search returns, for the record
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA("*.zip", &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  do listed += std::string(found.cFileName) + " ";
  while (FindNextFileA(search, &found));
  FindClose(search);
  SCOPED_TRACE("directory order: " + listed);

  dvCFileSystem fileSystem;
  fileSystem.Clear();
  ASSERT_TRUE(fileSystem.Init());

  std::string archives;
  const std::string log = dvReadFile("dvLog.txt");
  static const std::regex foundZip("Found zip: ([^\r]*)\r\n");
  for (std::sregex_iterator it(log.begin(), log.end(), foundZip), end; it != end; ++it)
    archives += (*it)[1].str() + " ";
  EXPECT_EQ(archives, "_e.zip a.zip B.zip c.zip D.zip data/0.zip ");

  uint32_t size = 0;
  uint8_t* data = fileSystem.LoadFile(fileSystem.FindFile("same.txt"), &size);
  ASSERT_NE(data, nullptr);
  EXPECT_STREQ(reinterpret_cast<char*>(data), "D.zip");
  fileSystem.FreeFile(&data);
  data = fileSystem.LoadFile(fileSystem.FindFile("data/same.txt"), &size);
  ASSERT_NE(data, nullptr);
  EXPECT_STREQ(reinterpret_cast<char*>(data), "data");
  fileSystem.FreeFile(&data);
  fileSystem.Shutdown();
  EXPECT_EQ(Errors(), "");
}

// While the file system holds the archive it read last, a user may rename it
// away, delete it, put a new one in its place or write it anew: the archive
// is open with every kind of sharing. Reads from the held file go on where it
// is still the old file and fail their checks where it was rewritten; a new
// scan catalogues what is there now. (Renaming another file over the held
// one stays refused, on Windows as under Wine, whatever the sharing.)
TEST(FileSystem, TheHeldArchiveMayBeRenamedDeletedOrRewrittenWhileTheProgramRuns) {
  const std::string original = ZipWriter().Stored("a1", "one").Stored("a2", "two").Finish().Bytes();
  const std::string changed = ZipWriter().Stored("a1", "ONE").Stored("a2", "TWO").Finish().Bytes();
  struct Case {
    const char* what;
    bool (*change)(const std::string& bytes);  // true when the platform let it happen
    bool heldStillReads;      // the held file still gives the old member
    const char* afterRescan;  // a2 after a new scan, or null when it is gone
  } cases[] = {
      {"renamed away, a new one put in its place",
       [](const std::string& bytes) {
         return MoveFileExA("a.zip", "a.old", 0) != FALSE && dvtest::SaveBytes("a.zip", bytes);
       },
       true, "TWO"},
      {"deleted", [](const std::string&) { return DeleteFileA("a.zip") != FALSE; }, true, nullptr},
      {"rewritten in place",
       [](const std::string& bytes) { return dvtest::SaveBytes("a.zip", bytes); }, false, "TWO"},
  };
  dvCFileSystem fileSystem;
  fileSystem.Clear();
  ASSERT_TRUE(fileSystem.Init());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(dvtest::SaveBytes("a.zip", original));
    fileSystem.ScanZips();
    char text[8] = {};
    ASSERT_TRUE(fileSystem.ReadFile(fileSystem.FindFile("a1"), text, sizeof(text)));
    ASSERT_NE(fileSystem.OpenZip, nullptr);

    EXPECT_TRUE(c.change(changed)) << "error " << GetLastError();
    ASSERT_NE(fileSystem.OpenZip, nullptr);  // still held
    ForgetLogs();
    memset(text, 0, sizeof(text));
    const bool read = fileSystem.ReadFile(fileSystem.FindFile("a2"), text, sizeof(text));
    if (c.heldStillReads) {
      EXPECT_TRUE(read);
      EXPECT_STREQ(text, "two");
      EXPECT_EQ(Errors(), "");
    } else {
      EXPECT_FALSE(read);  // the catalogue's CRC no longer matches
      EXPECT_EQ(Errors(), ReadError("Failed to read a2: CRC-32 " + Hex(dvtest::Crc32("TWO")) +
                                    " where the archive says " + Hex(dvtest::Crc32("two"))));
    }

    fileSystem.ScanZips();
    const dvCZipEntry* entry = fileSystem.FindFile("a2");
    if (!c.afterRescan) {
      EXPECT_EQ(entry, nullptr);
      continue;
    }
    ASSERT_NE(entry, nullptr);
    memset(text, 0, sizeof(text));
    ASSERT_TRUE(fileSystem.ReadFile(entry, text, sizeof(text)));
    EXPECT_STREQ(text, c.afterRescan);
  }
  fileSystem.Shutdown();
}

TEST(FileSystem, Crc32MatchesTheBitwiseReferenceAtEveryLengthAndAlignment) {
  std::string data;
  for (int i = 0; i < 300; ++i) data.push_back(char(i * 7 + 3));
  for (size_t start = 0; start < 8; ++start)
    for (size_t length = 0; start + length <= data.size(); length += 13)
      ASSERT_EQ(dvCrc32(0, data.data() + start, length), dvtest::Crc32(data.substr(start, length)))
          << start << " " << length;
  // Continued in two parts as in one.
  EXPECT_EQ(dvCrc32(dvCrc32(0, data.data(), 100), data.data() + 100, 200), dvtest::Crc32(data));
}
