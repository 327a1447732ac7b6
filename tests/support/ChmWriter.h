#pragma once

// Writes small compiled help files for the tests: every stored file
// uncompressed (content section 0), one directory chunk, so that a fixture
// of any size is made at once and each field is where a test can reach it.

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace vitrine::testing {

// `files`: paths ("/index.html", "/#SYSTEM") and their bytes.
inline bool WriteChm(const std::string& path, const std::vector<std::pair<std::string, std::string>>& files) {
  const auto le = [](std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  const auto encint = [](std::string& out, std::uint64_t value) {
    std::string groups;
    do {
      groups.insert(groups.begin(), static_cast<char>(value & 0x7F));
      value >>= 7;
    } while (value != 0);
    for (std::size_t i = 0; i + 1 < groups.size(); ++i) groups[i] = static_cast<char>(groups[i] | 0x80);
    out += groups;
  };
  std::string entries;
  std::string content;
  for (const auto& [name, bytes] : files) {
    encint(entries, name.size());
    entries += name;
    encint(entries, 0);  // section 0: stored as it is
    encint(entries, content.size());
    encint(entries, bytes.size());
    content += bytes;
  }
  constexpr std::uint64_t kItsf = 0x60, kSection0 = 0x18, kItsp = 0x54, kChunkHeader = 0x14;
  std::uint64_t chunk = 4096;
  while (chunk < kChunkHeader + entries.size() + 2) chunk *= 2;
  const std::string guid(16, '\x11');

  std::string out;
  out += "ITSF";
  le(out, 3, 4);
  le(out, kItsf, 4);
  le(out, 1, 4);
  le(out, 0, 4);
  le(out, 0x409, 4);
  out += guid + guid;
  le(out, kItsf, 8);
  le(out, kSection0, 8);
  le(out, kItsf + kSection0, 8);
  le(out, kItsp + chunk, 8);
  const std::uint64_t data = kItsf + kSection0 + kItsp + chunk;
  le(out, data, 8);
  // Header section 0.
  le(out, 0x01FE, 4);
  le(out, 0, 4);
  le(out, data + content.size(), 8);
  le(out, 0, 8);
  // The directory header, then its one chunk.
  out += "ITSP";
  le(out, 1, 4);
  le(out, kItsp, 4);
  le(out, 10, 4);
  le(out, chunk, 4);
  le(out, 2, 4);
  le(out, 1, 4);
  le(out, 0xFFFFFFFF, 4);  // no index chunk
  le(out, 0, 4);
  le(out, 0, 4);
  le(out, 0xFFFFFFFF, 4);
  le(out, 1, 4);
  le(out, 0x409, 4);
  out += guid;
  le(out, kItsp, 4);
  for (int i = 0; i < 3; ++i) le(out, 0xFFFFFFFF, 4);
  out += "PMGL";
  le(out, chunk - kChunkHeader - entries.size(), 4);
  le(out, 0, 4);
  le(out, 0xFFFFFFFF, 4);
  le(out, 0xFFFFFFFF, 4);
  out += entries;
  out.append(chunk - kChunkHeader - entries.size(), '\0');
  out += content;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(out.data(), static_cast<std::streamsize>(out.size()));
  return static_cast<bool>(file.flush());
}

// A #SYSTEM file naming the contents file, the index file, the first page
// and the title.
inline std::string SystemFile(const std::string& contents, const std::string& index, const std::string& topic,
                              const std::string& title) {
  std::string out("\x03\x00\x00\x00", 4);
  const auto record = [&](int code, const std::string& text) {
    const std::string value = text + '\0';
    out += static_cast<char>(code);
    out += '\0';
    out += static_cast<char>(value.size() & 0xFF);
    out += static_cast<char>(value.size() >> 8);
    out += value;
  };
  record(0, contents);
  record(1, index);
  record(2, topic);
  record(3, title);
  return out;
}

}  // namespace vitrine::testing
