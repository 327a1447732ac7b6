#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/WindowProperties.h"

namespace vitrine {

// The values of a property as unsigned numbers of its format's size; a
// trailing part too short for a value is left out, and a format other than
// 8, 16 or 32 gives none.
inline std::vector<std::uint32_t> UnsignedValues(const WindowProperty& property) {
  std::vector<std::uint32_t> values;
  const std::string& bytes = property.bytes;
  switch (property.format) {
    case 8:
      values.reserve(bytes.size());
      for (const char byte : bytes) values.push_back(static_cast<unsigned char>(byte));
      break;
    case 16:
      values.reserve(bytes.size() / 2);
      for (std::size_t at = 0; at + 2 <= bytes.size(); at += 2) {
        std::uint16_t v = 0;
        std::memcpy(&v, bytes.data() + at, 2);
        values.push_back(v);
      }
      break;
    case 32:
      values.reserve(bytes.size() / 4);
      for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
        std::uint32_t v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        values.push_back(v);
      }
      break;
    default:
      break;
  }
  return values;
}

// A value read as a signed number of `format` bits.
inline std::int32_t SignedValue(std::uint32_t value, int format) {
  if (format == 8) return static_cast<std::int8_t>(static_cast<std::uint8_t>(value));
  if (format == 16) return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
  return static_cast<std::int32_t>(value);
}

// The null-separated texts of a property of 8-bit values: a null at the
// very end closes the last text and starts none.
inline std::vector<std::string_view> NullSeparated(std::string_view bytes) {
  std::vector<std::string_view> parts;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\0');
    parts.push_back(bytes.substr(0, end));
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
  return parts;
}

}  // namespace vitrine
