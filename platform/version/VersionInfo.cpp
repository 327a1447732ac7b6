#include "platform/version/VersionInfo.h"

#include <algorithm>
#include <iterator>

#include "platform/version/ElfSection.h"

namespace vitrine {
namespace {

// Layout of the version information (all numbers little-endian).
//
// The information is a tree of blocks; the first block of the section is the
// root. Every block starts on a 4-byte boundary, counted from the start of
// the information, and is:
//
//   u16  length        bytes of the whole block from its first byte to the
//                      end of its last child (trailing padding excluded)
//   u16  valueLength   bytes of the value (a text's terminating zero included)
//   u16  type          0 = binary value, 1 = text value
//   key                zero-terminated bytes
//   padding            zeros up to the next 4-byte boundary
//   value              valueLength bytes
//   padding            zeros up to the next 4-byte boundary
//   children           blocks, each padded to a 4-byte boundary, filling
//                      the rest of the block
//
// The tree:
//
//   "VS_VERSION_INFO"      value: FixedFileInfo (52 bytes), or none
//     "StringFileInfo"     no value
//       "040D04E7"         one string table per translation, no value
//         "FileVersion"    text value, and likewise each other string
//     "VarFileInfo"        no value
//       "Translation"      value: u32 entries, language | code page << 16
//
// A query path names the keys below the root, separated by "\". Every block
// read is checked to lie inside its parent (and the root inside the buffer),
// so that a damaged or hostile file can only make a query fail.

constexpr std::string_view kRootKey = "VS_VERSION_INFO";
constexpr std::size_t kBlockHeaderSize = 6;
constexpr std::uint16_t kBinaryType = 0;
constexpr std::uint16_t kTextType = 1;
// The tree above is four levels deep; anything far deeper is not ours.
constexpr int kMaxDepth = 16;

struct Block {
  std::size_t end = 0;  // one past the block's last byte
  std::string_view key;
  std::uint16_t type = 0;
  std::size_t valueBegin = 0;
  std::size_t valueLength = 0;
  std::size_t childrenBegin = 0;
};

constexpr std::size_t Align4(std::size_t offset) { return (offset + 3) & ~std::size_t{3}; }

std::uint16_t Load16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::uint32_t Load32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// The block at `begin`, which must end by `limit`.
std::optional<Block> ParseBlock(std::span<const std::uint8_t> blob, std::size_t begin, std::size_t limit) {
  if (limit > blob.size() || begin > limit || limit - begin < kBlockHeaderSize) return std::nullopt;
  const std::size_t length = Load16(blob, begin);
  if (length < kBlockHeaderSize || length > limit - begin) return std::nullopt;
  Block block;
  block.end = begin + length;
  block.valueLength = Load16(blob, begin + 2);
  block.type = Load16(blob, begin + 4);
  if (block.type != kBinaryType && block.type != kTextType) return std::nullopt;

  const auto* keyBegin = blob.data() + begin + kBlockHeaderSize;
  const auto* keyEnd = std::find(keyBegin, blob.data() + block.end, std::uint8_t{0});
  if (keyEnd == blob.data() + block.end) return std::nullopt;
  block.key = std::string_view(reinterpret_cast<const char*>(keyBegin), static_cast<std::size_t>(keyEnd - keyBegin));

  block.valueBegin = Align4(static_cast<std::size_t>(keyEnd - blob.data()) + 1);
  if (block.valueLength == 0) {
    block.valueBegin = std::min(block.valueBegin, block.end);
  } else if (block.valueBegin > block.end || block.valueLength > block.end - block.valueBegin) {
    return std::nullopt;
  }
  if (block.type == kTextType && block.valueLength > 0) {
    const auto* text = blob.data() + block.valueBegin;
    if (std::find(text, text + block.valueLength, std::uint8_t{0}) == text + block.valueLength) return std::nullopt;
  }
  block.childrenBegin = Align4(block.valueBegin + block.valueLength);
  return block;
}

std::optional<Block> ParseRoot(std::span<const std::uint8_t> blob) {
  auto root = ParseBlock(blob, 0, blob.size());
  if (!root || root->key != kRootKey) return std::nullopt;
  return root;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) { return lower(x) == lower(y); });
}

// Walks the children of `parent`, calling visit(child) until it returns
// true. False when a child is malformed.
template <typename Visit>
bool ForEachChild(std::span<const std::uint8_t> blob, const Block& parent, Visit visit) {
  for (std::size_t offset = parent.childrenBegin; offset < parent.end;) {
    const auto child = ParseBlock(blob, offset, parent.end);
    if (!child) return false;
    if (visit(*child)) return true;
    offset = Align4(child->end);
  }
  return true;
}

bool IsWellFormedBlock(std::span<const std::uint8_t> blob, const Block& block, int depth) {
  if (depth > kMaxDepth) return false;
  bool childrenWellFormed = true;
  const bool parsed = ForEachChild(blob, block, [&](const Block& child) {
    childrenWellFormed = IsWellFormedBlock(blob, child, depth + 1);
    return !childrenWellFormed;
  });
  return parsed && childrenWellFormed;
}

// The section's bytes when it holds well-formed information.
std::optional<std::vector<std::uint8_t>> ReadVersionSection(const std::string& path) {
  const FileByteSource file(path);
  if (!file.IsOpen()) return std::nullopt;
  const auto extent = FindElfSection(file, kVersionSectionName);
  if (!extent || extent->size == 0 || extent->size > kMaxVersionInfoSize) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(extent->size));
  if (!file.ReadAt(extent->offset, bytes) || !IsWellFormedVersionInfo(bytes)) return std::nullopt;
  return bytes;
}

}  // namespace

bool IsWellFormedVersionInfo(std::span<const std::uint8_t> blob) {
  const auto root = ParseRoot(blob);
  return root && IsWellFormedBlock(blob, *root, 0);
}

std::uint32_t GetFileVersionInfoSizeA(const std::string& path, std::uint32_t& handle) {
  handle = 0;
  const auto bytes = ReadVersionSection(path);
  return bytes ? static_cast<std::uint32_t>(bytes->size()) : 0;
}

bool GetFileVersionInfoA(const std::string& path, std::uint32_t /*handle*/, std::uint32_t size,
                         std::span<std::uint8_t> buffer) {
  if (size == 0 || buffer.size() < size) return false;
  const auto bytes = ReadVersionSection(path);
  if (!bytes) return false;
  const std::size_t copied = std::min<std::size_t>(size, bytes->size());
  std::copy_n(bytes->begin(), copied, buffer.begin());
  std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(copied), buffer.begin() + size, std::uint8_t{0});
  return true;
}

bool VerQueryValueA(std::span<const std::uint8_t> block, std::string_view subBlock, const std::uint8_t*& value,
                    std::uint32_t& length) {
  auto current = ParseRoot(block);
  if (!current) return false;
  if (subBlock.starts_with('\\')) subBlock.remove_prefix(1);

  if (subBlock.empty()) {
    const auto fixed = block.subspan(current->valueBegin, current->valueLength);
    if (!DecodeFixedFileInfo(fixed)) return false;
    value = fixed.data();
    length = static_cast<std::uint32_t>(kFixedFileInfoSize);
    return true;
  }

  while (true) {
    const std::size_t separator = subBlock.find('\\');
    const std::string_view key = subBlock.substr(0, separator);
    if (key.empty()) return false;
    std::optional<Block> found;
    ForEachChild(block, *current, [&](const Block& child) {
      if (EqualIgnoringAsciiCase(child.key, key)) found = child;
      return found.has_value();
    });
    if (!found) return false;
    current = found;
    if (separator == std::string_view::npos) break;
    subBlock.remove_prefix(separator + 1);
  }

  if (current->valueLength == 0) return false;
  value = block.data() + current->valueBegin;
  length = static_cast<std::uint32_t>(current->valueLength);
  return true;
}

std::optional<FixedFileInfo> DecodeFixedFileInfo(std::span<const std::uint8_t> value) {
  if (value.size() < kFixedFileInfoSize || Load32(value, 0) != kFixedFileInfoSignature) return std::nullopt;
  FixedFileInfo info;
  std::uint32_t FixedFileInfo::*const fields[] = {
      &FixedFileInfo::signature,     &FixedFileInfo::structVersion,    &FixedFileInfo::fileVersionMS,
      &FixedFileInfo::fileVersionLS, &FixedFileInfo::productVersionMS, &FixedFileInfo::productVersionLS,
      &FixedFileInfo::fileFlagsMask, &FixedFileInfo::fileFlags,        &FixedFileInfo::fileOS,
      &FixedFileInfo::fileType,      &FixedFileInfo::fileSubtype,      &FixedFileInfo::fileDateMS,
      &FixedFileInfo::fileDateLS};
  static_assert(std::size(fields) * 4 == kFixedFileInfoSize);
  for (std::size_t i = 0; i < std::size(fields); ++i) info.*fields[i] = Load32(value, i * 4);
  return info;
}

std::vector<std::uint32_t> DecodeTranslations(std::span<const std::uint8_t> value) {
  std::vector<std::uint32_t> entries;
  for (std::size_t at = 0; at + 4 <= value.size(); at += 4) entries.push_back(Load32(value, at));
  return entries;
}

}  // namespace vitrine
