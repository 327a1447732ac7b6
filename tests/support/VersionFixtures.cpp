#include "tests/support/VersionFixtures.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace vitrine::testing {
namespace {

void Pad(Bytes& out, std::size_t alignment) {
  while (out.size() % alignment != 0) out.push_back(0);
}

void Append32(Bytes& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void Put16(Bytes& out, std::size_t at, std::size_t value) {
  out[at] = static_cast<std::uint8_t>(value & 0xFF);
  out[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

void WriteBlock(Blob& blob, const VersionBlock& block) {
  Bytes& out = blob.bytes;
  const std::size_t begin = out.size();
  out.resize(begin + 6);
  out.insert(out.end(), block.key.begin(), block.key.end());
  out.push_back(0);
  Pad(out, 4);
  out.insert(out.end(), block.value.begin(), block.value.end());
  blob.lengthFields.push_back(begin);
  blob.lengthFields.push_back(begin + 2);
  for (const VersionBlock& child : block.children) {
    Pad(out, 4);
    WriteBlock(blob, child);
  }
  Put16(out, begin, out.size() - begin);
  Put16(out, begin + 2, block.value.size());
  Put16(out, begin + 4, block.type);
}

std::uint32_t Split(std::uint16_t high, std::uint16_t low) { return std::uint32_t{high} << 16 | low; }

}  // namespace

VersionBlock TextBlock(const std::string& key, const std::string& text) {
  VersionBlock block{key, 1, Bytes(text.begin(), text.end()), {}};
  block.value.push_back(0);
  return block;
}

VersionBlock VersionTree(const VersionContent& content) {
  VersionBlock root{"VS_VERSION_INFO", 0, {}, {}};
  if (content.fixedFileVersion) {
    const auto& file = *content.fixedFileVersion;
    const auto& product = content.fixedProductVersion;
    const std::uint32_t fields[13] = {0xFEEF04BD,
                                      0x00010000,
                                      Split(file[0], file[1]),
                                      Split(file[2], file[3]),
                                      Split(product[0], product[1]),
                                      Split(product[2], product[3])};
    for (const std::uint32_t field : fields) Append32(root.value, field);
  }
  if (!content.tables.empty()) {
    VersionBlock stringInfo{"StringFileInfo", 1, {}, {}};
    for (const auto& table : content.tables) {
      VersionBlock tableBlock{table.key, 1, {}, {}};
      for (const auto& [name, text] : table.strings) tableBlock.children.push_back(TextBlock(name, text));
      stringInfo.children.push_back(tableBlock);
    }
    root.children.push_back(stringInfo);
  }
  if (content.translations) {
    VersionBlock translation{"Translation", 0, {}, {}};
    for (const std::uint32_t entry : *content.translations) Append32(translation.value, entry);
    root.children.push_back(VersionBlock{"VarFileInfo", 1, {}, {translation}});
  }
  return root;
}

Blob WriteBlob(const VersionBlock& root) {
  Blob blob;
  WriteBlock(blob, root);
  return blob;
}

void ElfFile::Patch(std::size_t at, std::size_t width, std::uint64_t value) {
  for (std::size_t k = 0; k < width; ++k) {
    const std::size_t index = format.bigEndian ? at + width - 1 - k : at + k;
    bytes[index] = static_cast<std::uint8_t>(value >> (8 * k));
  }
}

ElfFile WriteElf(const std::vector<ElfSectionSpec>& sections, ElfFormat format) {
  ElfFile elf;
  elf.format = format;
  const std::size_t headerSize = format.is64 ? 64 : 52;
  const std::size_t entrySize = format.is64 ? 64 : 40;
  const std::size_t word = format.is64 ? 8 : 4;
  elf.shoffAt = format.is64 ? 40 : 32;
  elf.shentsizeAt = format.is64 ? 58 : 46;
  elf.shnumAt = format.is64 ? 60 : 48;
  elf.shstrndxAt = format.is64 ? 62 : 50;
  elf.nameAt = 0;
  elf.offsetAt = format.is64 ? 24 : 16;
  elf.sizeAt = format.is64 ? 32 : 20;

  Bytes& out = elf.bytes;
  out.assign(headerSize, 0);
  const std::uint8_t ident[] = {0x7F,
                                'E',
                                'L',
                                'F',
                                static_cast<std::uint8_t>(format.is64 ? 2 : 1),
                                static_cast<std::uint8_t>(format.bigEndian ? 2 : 1),
                                1};
  std::copy(std::begin(ident), std::end(ident), out.begin());

  struct Placed {
    std::uint32_t name, type;
    std::uint64_t offset, size;
  };
  std::vector<Placed> placed{{0, 0, 0, 0}};
  Bytes names{0};
  const auto addName = [&](const std::string& name) {
    const auto at = static_cast<std::uint32_t>(names.size());
    names.insert(names.end(), name.begin(), name.end());
    names.push_back(0);
    return at;
  };
  for (const auto& section : sections) {
    Pad(out, 4);
    placed.push_back({addName(section.name), section.type, out.size(), section.bytes.size()});
    if (section.type != 8) out.insert(out.end(), section.bytes.begin(), section.bytes.end());
  }
  const std::uint32_t namesName = addName(".shstrtab");
  placed.push_back({namesName, 3, out.size(), names.size()});
  out.insert(out.end(), names.begin(), names.end());
  Pad(out, 8);

  const std::size_t tableAt = out.size();
  out.resize(tableAt + placed.size() * entrySize, 0);
  elf.Patch(16, 2, 2);  // ET_EXEC
  elf.Patch(18, 2, format.is64 ? 62 : 3);
  elf.Patch(20, 4, 1);
  elf.Patch(elf.shoffAt, word, tableAt);
  elf.Patch(format.is64 ? 52 : 40, 2, headerSize);
  elf.Patch(elf.shentsizeAt, 2, entrySize);
  elf.Patch(elf.shnumAt, 2, placed.size());
  elf.Patch(elf.shstrndxAt, 2, placed.size() - 1);
  for (std::size_t i = 0; i < placed.size(); ++i) {
    const std::size_t at = tableAt + i * entrySize;
    elf.sectionHeaderAt.push_back(at);
    elf.Patch(at + elf.nameAt, 4, placed[i].name);
    elf.Patch(at + 4, 4, placed[i].type);
    elf.Patch(at + elf.offsetAt, word, placed[i].offset);
    elf.Patch(at + elf.sizeAt, word, placed[i].size);
  }
  return elf;
}

ElfFile ElfWithVersion(const Bytes& blob, ElfFormat format) { return WriteElf({{".vitrine.version", blob}}, format); }

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vitrine-version-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Write(const std::string& name, const Bytes& bytes) const {
  const std::string path = path_ + "/" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
  return path;
}

}  // namespace vitrine::testing
