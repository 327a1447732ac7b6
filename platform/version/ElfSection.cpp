#include "platform/version/ElfSection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>
#include <vector>

namespace vitrine {

bool MemoryByteSource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
  if (offset > bytes_.size() || out.size() > bytes_.size() - offset) return false;
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
  return true;
}

FileByteSource::FileByteSource(const std::string& path) {
  // O_NONBLOCK so that opening a named pipe cannot hang; it is rejected below.
  OwnedDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file) return;
  struct stat info {};
  if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) return;
  fd_ = std::move(file);
  size_ = static_cast<std::uint64_t>(info.st_size);
}

bool FileByteSource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
  if (!fd_ || offset > size_ || out.size() > size_ - offset) return false;
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t got = ::pread(fd_.Get(), out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;  // error, or the file shrank under us
    done += static_cast<std::size_t>(got);
  }
  return true;
}

namespace {

constexpr std::uint8_t kClass32 = 1;
constexpr std::uint8_t kClass64 = 2;
constexpr std::uint8_t kDataLittle = 1;
constexpr std::uint8_t kDataBig = 2;
constexpr std::uint32_t kSectionNoBits = 8;
constexpr std::uint16_t kFirstReservedIndex = 0xFF00;

// Reads unsigned fields of either byte order from a decoded header.
class FieldReader {
 public:
  FieldReader(std::span<const std::uint8_t> bytes, bool bigEndian) : bytes_(bytes), bigEndian_(bigEndian) {}

  std::uint64_t Read(std::size_t offset, std::size_t width) const {
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < width; ++k) {
      const std::size_t index = bigEndian_ ? offset + k : offset + width - 1 - k;
      value = (value << 8) | bytes_[index];
    }
    return value;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  bool bigEndian_;
};

// Field offsets and widths of the two ELF classes.
struct ElfLayout {
  std::size_t headerSize;
  std::size_t shoffAt, shoffWidth, shentsizeAt, shnumAt, shstrndxAt;
  std::size_t sectionHeaderSize;
  std::size_t nameAt, typeAt, offsetAt, sizeAt, wordWidth;
};

constexpr ElfLayout kLayout32{52, 32, 4, 46, 48, 50, 40, 0, 4, 16, 20, 4};
constexpr ElfLayout kLayout64{64, 40, 8, 58, 60, 62, 64, 0, 4, 24, 32, 8};

struct SectionHeader {
  std::uint32_t name = 0;
  std::uint32_t type = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

bool FitsInFile(const ByteSource& file, std::uint64_t offset, std::uint64_t size) {
  return offset <= file.Size() && size <= file.Size() - offset;
}

}  // namespace

std::optional<ElfSectionExtent> FindElfSection(const ByteSource& file, std::string_view name) {
  std::array<std::uint8_t, 64> header{};
  if (file.Size() < 16 || !file.ReadAt(0, std::span(header).first(16))) return std::nullopt;
  if (header[0] != 0x7F || header[1] != 'E' || header[2] != 'L' || header[3] != 'F') return std::nullopt;
  const std::uint8_t elfClass = header[4];
  const std::uint8_t data = header[5];
  if ((elfClass != kClass32 && elfClass != kClass64) || (data != kDataLittle && data != kDataBig)) {
    return std::nullopt;
  }
  const ElfLayout& layout = elfClass == kClass64 ? kLayout64 : kLayout32;
  if (!file.ReadAt(0, std::span(header).first(layout.headerSize))) return std::nullopt;
  const FieldReader fields(header, data == kDataBig);

  const std::uint64_t tableOffset = fields.Read(layout.shoffAt, layout.shoffWidth);
  const auto entrySize = static_cast<std::uint16_t>(fields.Read(layout.shentsizeAt, 2));
  const auto count = static_cast<std::uint16_t>(fields.Read(layout.shnumAt, 2));
  const auto namesIndex = static_cast<std::uint16_t>(fields.Read(layout.shstrndxAt, 2));
  // A count of 0 with a nonzero table offset, and a reserved names index, mean
  // the extended numbering of files with more than 65279 sections; we refuse
  // those rather than follow a second level of indirection.
  if (tableOffset == 0 || count == 0 || entrySize < layout.sectionHeaderSize) return std::nullopt;
  if (namesIndex == 0 || namesIndex >= count || namesIndex >= kFirstReservedIndex) return std::nullopt;
  // count and entrySize are 16-bit, so their product cannot overflow.
  if (!FitsInFile(file, tableOffset, std::uint64_t{count} * entrySize)) return std::nullopt;

  std::array<std::uint8_t, 64> entry{};
  const auto readSection = [&](std::uint16_t index) -> std::optional<SectionHeader> {
    const auto bytes = std::span(entry).first(layout.sectionHeaderSize);
    if (!file.ReadAt(tableOffset + std::uint64_t{index} * entrySize, bytes)) return std::nullopt;
    const FieldReader sectionFields(bytes, data == kDataBig);
    SectionHeader section;
    section.name = static_cast<std::uint32_t>(sectionFields.Read(layout.nameAt, 4));
    section.type = static_cast<std::uint32_t>(sectionFields.Read(layout.typeAt, 4));
    section.offset = sectionFields.Read(layout.offsetAt, layout.wordWidth);
    section.size = sectionFields.Read(layout.sizeAt, layout.wordWidth);
    return section;
  };
  const auto hasFileBytes = [&](const SectionHeader& section) {
    return section.type != kSectionNoBits && FitsInFile(file, section.offset, section.size);
  };

  const auto names = readSection(namesIndex);
  if (!names || !hasFileBytes(*names)) return std::nullopt;

  // Only the wanted name's length plus its terminator is read for each
  // section, so a long or unterminated name table costs nothing.
  std::vector<std::uint8_t> candidate(name.size() + 1);
  for (std::uint16_t index = 1; index < count; ++index) {
    const auto section = readSection(index);
    if (!section) return std::nullopt;
    if (section->name >= names->size || candidate.size() > names->size - section->name) continue;
    if (!file.ReadAt(names->offset + section->name, candidate)) return std::nullopt;
    const auto sameByte = [](char wanted, std::uint8_t got) { return static_cast<std::uint8_t>(wanted) == got; };
    if (candidate.back() != 0 || !std::equal(name.begin(), name.end(), candidate.begin(), sameByte)) continue;
    if (!hasFileBytes(*section)) return std::nullopt;
    return ElfSectionExtent{section->offset, section->size};
  }
  return std::nullopt;
}

}  // namespace vitrine
