#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/OwnedDescriptor.h"

namespace vitrine {

// Random-access bytes of a file or of memory. ReadAt fills all of `out` from
// `offset` or fails; it never reads past Size().
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t Size() const = 0;
  virtual bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;
};

// Bytes already in memory (the fuzzers and the tests feed files this way).
class MemoryByteSource final : public ByteSource {
 public:
  explicit MemoryByteSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const override;

 private:
  std::span<const std::uint8_t> bytes_;
};

// A regular file opened read-only; closed by the destructor. Anything that is
// not a regular file (a directory, a pipe, a device) counts as unreadable.
class FileByteSource final : public ByteSource {
 public:
  explicit FileByteSource(const std::string& path);
  FileByteSource(const FileByteSource&) = delete;
  FileByteSource& operator=(const FileByteSource&) = delete;

  bool IsOpen() const { return static_cast<bool>(fd_); }
  std::uint64_t Size() const override { return size_; }
  bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const override;

 private:
  OwnedDescriptor fd_;
  std::uint64_t size_ = 0;
};

// Where a section's bytes lie in the file, in bytes from the file's start.
struct ElfSectionExtent {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

// Finds the section named exactly `name` in an ELF file (32- or 64-bit,
// little- or big-endian) by its section header table. Every offset and size
// read from the file is checked against the file's size; nullopt when the
// file is no ELF file, is damaged, or has no such section with file bytes.
std::optional<ElfSectionExtent> FindElfSection(const ByteSource& file, std::string_view name);

}  // namespace vitrine
