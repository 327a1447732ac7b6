#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vitrine {

// The ELF section that holds an executable's version information; the build
// puts it there with vitrine_embed_version (cmake/VitrineVersionInfo.cmake).
inline constexpr std::string_view kVersionSectionName = ".vitrine.version";

// Version information larger than this is refused unread: block lengths are
// 16-bit, so real information never comes near it, and a lying section header
// cannot make us allocate more.
inline constexpr std::uint32_t kMaxVersionInfoSize = 64 * 1024;

inline constexpr std::uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
inline constexpr std::size_t kFixedFileInfoSize = 13 * 4;

// The value of the "\" query, stored as thirteen little-endian 32-bit numbers
// in this order. Versions are split as most significant = first part << 16 |
// second part, least significant = third part << 16 | fourth part.
struct FixedFileInfo {
  std::uint32_t signature = kFixedFileInfoSignature;
  std::uint32_t structVersion = 0x00010000;
  std::uint32_t fileVersionMS = 0;
  std::uint32_t fileVersionLS = 0;
  std::uint32_t productVersionMS = 0;
  std::uint32_t productVersionLS = 0;
  std::uint32_t fileFlagsMask = 0;
  std::uint32_t fileFlags = 0;
  std::uint32_t fileOS = 0;
  std::uint32_t fileType = 0;
  std::uint32_t fileSubtype = 0;
  std::uint32_t fileDateMS = 0;
  std::uint32_t fileDateLS = 0;
};

// Size in bytes of the version information of the executable at `path`; 0
// when it has none, cannot be read, or the information is malformed. `handle`
// is set to 0 and only exists to be passed on to GetFileVersionInfoA.
std::uint32_t GetFileVersionInfoSizeA(const std::string& path, std::uint32_t& handle);

// Reads the file's version information afresh into the first `size` bytes of
// `buffer` (which must hold at least that many); information shorter than
// `size` is followed by zeros, longer is cut. False when the file has no
// well-formed information (any more) or the buffer is too small.
bool GetFileVersionInfoA(const std::string& path, std::uint32_t handle, std::uint32_t size,
                         std::span<std::uint8_t> buffer);

// Looks up `subBlock` in version information filled by GetFileVersionInfoA:
//   "\"                                  the fixed file information (FixedFileInfo bytes)
//   "\VarFileInfo\Translation"           little-endian 32-bit entries, language in the
//                                        low 16 bits, code page in the high 16 bits
//   "\StringFileInfo\<8 hex digits>\<name>"  a text, zero-terminated within `length`
// Keys compare without regard to ASCII case. True when the path exists and
// holds a value; then `value` points into `block` and `length` is the value's
// size in bytes (a text's terminating zero included). Any bytes may be passed:
// the lookup never reads outside `block`.
bool VerQueryValueA(std::span<const std::uint8_t> block, std::string_view subBlock, const std::uint8_t*& value,
                    std::uint32_t& length);

// Decodes the value of the "\" query; nullopt unless it is a whole fixed file
// information with its signature.
std::optional<FixedFileInfo> DecodeFixedFileInfo(std::span<const std::uint8_t> value);

// Decodes the value of the "\VarFileInfo\Translation" query (a trailing
// partial entry is ignored).
std::vector<std::uint32_t> DecodeTranslations(std::span<const std::uint8_t> value);

// True when `blob` holds a version information tree whose every block lies
// inside its parent; what GetFileVersionInfoSizeA demands of a section.
bool IsWellFormedVersionInfo(std::span<const std::uint8_t> blob);

}  // namespace vitrine
