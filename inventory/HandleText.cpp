#include "inventory/HandleText.h"

#include <cstdint>
#include <cstdio>

namespace vitrine {

std::string HandleDecimal(HWND handle) { return std::to_string(handle); }

std::string HandleHex(HWND handle) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(handle));
  return text;
}

std::optional<HWND> ParseHandle(std::string_view text) {
  int base = 10;
  if (text.starts_with('$')) {
    text.remove_prefix(1);
    base = 16;
  } else if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    base = 16;
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  if (value == 0) return std::nullopt;
  return static_cast<HWND>(value);
}

}  // namespace vitrine
