// Builds zip archives byte by byte for the file-system tests and the
// catalogue and reading benchmarks: well-formed members with their central directory, and
// raw local headers for the broken cases.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>

namespace dvtest {

inline uint32_t Crc32(const std::string& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : data) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

inline void PutU16(std::string* out, uint32_t value) {
  out->push_back(char(value & 0xFF));
  out->push_back(char((value >> 8) & 0xFF));
}

inline void PutU32(std::string* out, uint32_t value) {
  PutU16(out, value & 0xFFFF);
  PutU16(out, value >> 16);
}

// A local file header followed by the name and the extra field (not the data).
// nameLength and sizes are written as given, so that a test can lie in them.
inline std::string LocalHeader(const std::string& name, uint16_t method, uint16_t flags,
                               uint32_t compressedSize, uint32_t uncompressedSize,
                               uint32_t crc = 0, const std::string& extra = "") {
  std::string out = "PK\x03\x04";
  PutU16(&out, 20);  // version needed
  PutU16(&out, flags);
  PutU16(&out, method);
  PutU32(&out, 0);  // time and date
  PutU32(&out, crc);
  PutU32(&out, compressedSize);
  PutU32(&out, uncompressedSize);
  PutU16(&out, uint32_t(name.size()));
  PutU16(&out, uint32_t(extra.size()));
  return out + name + extra;
}

// Raw deflate stream of kDeflatedText, made once with zlib at level 9.
const char kDeflatedText[] = "Is the pointer alive? Is the pointer alive? Yes.";
const unsigned char kDeflatedBytes[] = {
    0xf3, 0x2c, 0x56, 0x28, 0xc9, 0x48, 0x55, 0x28, 0xc8, 0xcf, 0xcc, 0x2b, 0x49, 0x2d, 0x52, 0x48,
    0xcc, 0xc9, 0x2c, 0x4b, 0xb5, 0x57, 0xf0, 0xc4, 0x2a, 0x1a, 0x99, 0x5a, 0xac, 0x07, 0x00};

class ZipWriter {
 public:
  // A member whose data is stored as given (method 0) or is already
  // compressed (method 8, with the size and CRC of the original text).
  ZipWriter& Member(const std::string& name, const std::string& data, uint16_t method = 0,
                    uint32_t uncompressedSize = 0, uint32_t crc = 0,
                    const std::string& extra = "") {
    if (method == 0) {
      uncompressedSize = uint32_t(data.size());
      crc = Crc32(data);
    }
    return Declared(name, data, method, uncompressedSize, crc, extra);
  }

  // A member whose headers carry the given size and CRC, true or not.
  ZipWriter& Declared(const std::string& name, const std::string& data, uint16_t method,
                      uint32_t uncompressedSize, uint32_t crc, const std::string& extra = "") {
    const uint32_t offset = uint32_t(bytes_.size());
    bytes_ += LocalHeader(name, method, 0, uint32_t(data.size()), uncompressedSize, crc, extra);
    bytes_ += data;
    AddCentralHeader(name, method, uint32_t(data.size()), uncompressedSize, crc, offset);
    return *this;
  }

  ZipWriter& Stored(const std::string& name, const std::string& data) { return Member(name, data); }

  ZipWriter& Deflated(const std::string& name, const std::string& extra = "") {
    const std::string data(reinterpret_cast<const char*>(kDeflatedBytes), sizeof(kDeflatedBytes));
    const std::string text(kDeflatedText);
    return Member(name, data, 8, uint32_t(text.size()), Crc32(text), extra);
  }

  // Any data deflated elsewhere (raw deflate), with the original's size and CRC.
  ZipWriter& Deflated(const std::string& name, const std::string& deflated,
                      const std::string& original) {
    return Declared(name, deflated, 8, uint32_t(original.size()), Crc32(original));
  }

  ZipWriter& Directory(const std::string& name) { return Member(name, ""); }

  // Bytes that are not a member the central directory knows of.
  ZipWriter& Raw(const std::string& bytes) {
    bytes_ += bytes;
    return *this;
  }

  // The central directory and its end record, with the archive's comment.
  ZipWriter& Finish(const std::string& comment = "") {
    const uint32_t directoryOffset = uint32_t(bytes_.size());
    bytes_ += central_;
    bytes_ += "PK\x05\x06";
    PutU32(&bytes_, 0);  // disk numbers
    PutU16(&bytes_, count_);
    PutU16(&bytes_, count_);
    PutU32(&bytes_, uint32_t(central_.size()));
    PutU32(&bytes_, directoryOffset);
    PutU16(&bytes_, uint32_t(comment.size()));
    bytes_ += comment;
    return *this;
  }

  const std::string& Bytes() const { return bytes_; }

  bool Save(const char* path) const {
    FILE* file = fopen(path, "wb");
    if (!file) return false;
    const bool written = fwrite(bytes_.data(), 1, bytes_.size(), file) == bytes_.size();
    return fclose(file) == 0 && written;
  }

 private:
  void AddCentralHeader(const std::string& name, uint16_t method, uint32_t compressedSize,
                        uint32_t uncompressedSize, uint32_t crc, uint32_t offset) {
    central_ += "PK\x01\x02";
    PutU16(&central_, 20);  // version made by
    PutU16(&central_, 20);  // version needed
    PutU16(&central_, 0);   // flags
    PutU16(&central_, method);
    PutU32(&central_, 0);  // time and date
    PutU32(&central_, crc);
    PutU32(&central_, compressedSize);
    PutU32(&central_, uncompressedSize);
    PutU16(&central_, uint32_t(name.size()));
    PutU32(&central_, 0);  // extra and comment lengths
    PutU32(&central_, 0);  // disk number and internal attributes
    PutU32(&central_, 0);  // external attributes
    PutU32(&central_, offset);
    central_ += name;
    ++count_;
  }

  std::string bytes_;
  std::string central_;
  uint32_t count_ = 0;
};

inline bool SaveBytes(const char* path, const std::string& bytes) {
  return ZipWriter().Raw(bytes).Save(path);
}

}  // namespace dvtest
