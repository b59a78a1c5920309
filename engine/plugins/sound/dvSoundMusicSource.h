/// \file
/// Where the sound manager's files come from and how music is decoded while
/// it plays: a file found on disk (kept open and read piece by piece) or in
/// a catalogued archive (its member read into memory, still encoded), and a
/// WAV or Ogg Vorbis decoder over it that hands out PCM to a dvCSoundStream.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "dvCPluginSoundManager.h"

/// A file's bytes, found by dvFindSoundFile.
struct dvSoundFile {
  FILE* Disk;              ///< open for reading (binary) when found on disk, else null
  uint8_t* Member;         ///< the archive member's bytes (dvCFileSystem::LoadFile), else null
  uint64_t Size;           ///< bytes in the file
  char Where[600];         ///< the file for messages: "name" or "member from archive.zip"
};

/// Looks name up on disk as given, then in the archive catalogue under each
/// data directory's prefix. False when neither has it (*file cleared);
/// an archive member that cannot be read is reported by the file system.
bool dvFindSoundFile(const char* name, dvSoundFile* file);
/// Closes the file or frees the member, and clears *file.
void dvReleaseSoundFile(dvSoundFile* file);
/// Reads the whole file into a new block (malloc) of size + 1 bytes; null
/// when it is larger than maxBytes or cannot be read.
uint8_t* dvReadWholeSoundFile(dvSoundFile* file, uint64_t maxBytes);

/// A music stream's decoder, over a dvSoundFile that it owns.
struct dvSoundMusicSource;

/// Opens the file's decoder (WAV or Ogg Vorbis, told by the first bytes);
/// the source takes the file over, also on failure. Null with *reason set.
dvSoundMusicSource* dvOpenMusicSource(dvSoundFile* file, bool loop, const char** reason);
/// Closes the source and its file; sets *source to null.
void dvCloseMusicSource(dvSoundMusicSource** source);
/// The PCM format the source hands out, and what the file held.
void dvMusicSourceFormat(const dvSoundMusicSource* source, dvSoundData* format);
/// dvSoundStreamRead over a source (user is the source): loops back to the
/// start at the end when the source loops.
uint32_t dvReadMusicSource(void* user, void* out, uint32_t bytes);
/// Goes back to the first frame; false when it cannot.
bool dvRewindMusicSource(dvSoundMusicSource* source);
