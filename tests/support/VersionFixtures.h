#pragma once

// Test-side writers of version information and of minimal ELF files that
// carry it, kept apart from the build's generator so that the reader is
// checked against an independent writer. They also record where each length
// field lies, so that tests can make those fields lie.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vitrine::testing {

using Bytes = std::vector<std::uint8_t>;

struct VersionBlock {
  std::string key;
  std::uint16_t type = 0;  // 0 binary, 1 text
  Bytes value;
  std::vector<VersionBlock> children;
};

VersionBlock TextBlock(const std::string& key, const std::string& text);

struct StringTable {
  std::string key;  // e.g. "040D04E7"
  std::vector<std::pair<std::string, std::string>> strings;
};

// What goes into one file's version information.
struct VersionContent {
  std::optional<std::array<std::uint16_t, 4>> fixedFileVersion;
  std::array<std::uint16_t, 4> fixedProductVersion{};
  std::optional<std::vector<std::uint32_t>> translations;  // nullopt: no "VarFileInfo"
  std::vector<StringTable> tables;                         // empty: no "StringFileInfo"
};

VersionBlock VersionTree(const VersionContent& content);

struct Blob {
  Bytes bytes;
  std::vector<std::size_t> lengthFields;  // offsets of every u16 length and value length
};

Blob WriteBlob(const VersionBlock& root);

struct ElfSectionSpec {
  std::string name;
  Bytes bytes;
  std::uint32_t type = 1;  // SHT_PROGBITS; 8 is SHT_NOBITS
};

struct ElfFormat {
  bool is64 = true;
  bool bigEndian = false;
};

// Offsets of the fields that say where things are, for tests that corrupt them.
struct ElfFile {
  Bytes bytes;
  ElfFormat format;
  std::size_t shoffAt = 0, shentsizeAt = 0, shnumAt = 0, shstrndxAt = 0;
  std::vector<std::size_t> sectionHeaderAt;          // one per section, the null section first
  std::size_t nameAt = 0, offsetAt = 0, sizeAt = 0;  // within a section header

  // Writes `value` into the field of `width` bytes at `at`, in the file's byte order.
  void Patch(std::size_t at, std::size_t width, std::uint64_t value);
};

// An ELF file with a null section, `sections` in order, and ".shstrtab" last.
ElfFile WriteElf(const std::vector<ElfSectionSpec>& sections, ElfFormat format = {});

// An ELF file whose only section besides the name table is ".vitrine.version".
ElfFile ElfWithVersion(const Bytes& blob, ElfFormat format = {});

// A private folder removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  // Writes `bytes` to a file named `name` in the folder; returns its path.
  std::string Write(const std::string& name, const Bytes& bytes) const;

 private:
  std::string path_;
};

}  // namespace vitrine::testing
