/// \file
/// Data directories, the catalogue of the zip archives found in them, and
/// reading catalogued members into memory. Owned by the core (created third,
/// after the CPU information and the device wrapper); Init loads zlib, sets the
/// working directory and "data/" as the two prefixes and catalogues every
/// "*.zip" in them. Loaders look a file up by its catalogued name (FindFile)
/// and read it (ReadFile, or LoadFile which allocates).
#pragma once

#include <windows.h>

#include "dvZipRead.h"
#include "dvZipWalk.h"

// zlib's entry points, set while "zlib1.dll" is loaded, null otherwise.
extern dvInflateInit2Proc g_pInflateInit2;  ///< inflateInit2_ while zlib is loaded, or null
extern dvInflateProc g_pInflate;            ///< inflate while zlib is loaded, or null
extern dvInflateEndProc g_pInflateEnd;      ///< inflateEnd while zlib is loaded, or null

/// \copydoc dvCFileSystem.h
class dvCFileSystem {
 public:
  dvCZipEntry* Files;     ///< head of the catalogue: the last member found first
  char DataDir[2][256];   ///< scanned prefixes, each empty or ending in a slash
  HMODULE ZlibModule;     ///< "zlib1.dll", or null when it is missing
  FILE* OpenZip;          ///< the archive read last, kept open (shared) for the next read; or null
  char OpenZipPath[256];  ///< its path as catalogued

  /// Sets every field to zero.
  void Clear();
  /// Loads zlib (a missing "zlib1.dll" leaves only stored members readable), sets
  /// the two prefixes and catalogues their archives. Always true.
  bool Init();
  /// Closes the open archive, unloads zlib, frees the catalogue and clears the
  /// record.
  void Shutdown();
  /// Sets the two prefixes (each cut to 255 characters; the current ones may be
  /// passed back in) and rebuilds the catalogue from them.
  void SetDataDirs(const char* first, const char* second);
  /// Rebuilds the catalogue from every "*.zip" in the two prefixes; an archive
  /// that cannot be opened is skipped.
  void ScanZips();
  /// Closes the archive kept open by the last read, if any.
  void CloseZip();

  /// The entry whose Name is name without regard to the case of ASCII
  /// letters (as Windows file names are), or null. Where two share a name,
  /// the one scanned last wins (it is nearer the head of the list): the
  /// working directory's archives are scanned before data/'s, and a folder's
  /// archives in ascending order of their names, compared byte by byte with
  /// ASCII letters lower-cased.
  dvCZipEntry* FindFile(const char* name) const;
  /// Reads the member into buffer, which holds size bytes: at least its
  /// UncompressedSize. False after one error line (the buffer's content is
  /// then undefined up to UncompressedSize, and nothing is written past it).
  /// The archive stays open until a member of another archive is read, the
  /// catalogue is rebuilt or the file system shuts down: loaders read many
  /// members of one archive in a row, and opening a file is costly. It is
  /// open with every kind of sharing, so a user may replace, rename, delete or
  /// rewrite it meanwhile (data that no longer matches the catalogue fails
  /// the read's checks; ScanZips catalogues the new file).
  bool ReadFile(const dvCZipEntry* entry, void* buffer, size_t size);
  /// Reads the member into a new block of UncompressedSize + 1 bytes (the last
  /// one zero, so that text can be used as a string) and gives its data size
  /// in *size; null after one error line. Nothing is allocated before the
  /// member's data is known to lie inside the archive and to be able to give
  /// the declared size. Give the block back with FreeFile.
  uint8_t* LoadFile(const dvCZipEntry* entry, uint32_t* size);
  /// Frees a block from LoadFile and sets *data to null; null is harmless.
  void FreeFile(uint8_t** data) const;
};
