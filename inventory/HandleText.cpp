#include "inventory/HandleText.h"

#include <cstdio>

namespace vitrine {

std::string HandleDecimal(HWND handle) { return std::to_string(handle); }

std::string HandleHex(HWND handle) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(handle));
  return text;
}

HandleLabelTexts HandleLabels(HWND handle, const std::string& name) {
  if (!name.empty()) return {name, {}};
  std::string hex = "$";
  hex += HandleHex(handle);
  return {HandleDecimal(handle), std::move(hex)};
}

}  // namespace vitrine
