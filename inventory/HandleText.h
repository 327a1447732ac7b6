#pragma once

#include <string>

#include "platform/base/WindowHandle.h"

namespace vitrine {

// Decimal digits, no sign, no separators: 4294967295 for the largest handle.
std::string HandleDecimal(HWND handle);

// Capital hexadecimal digits, at least 4, no prefix: 18 gives 0012.
std::string HandleHex(HWND handle);

// The texts of the two handle labels: the decimal form, and "$" before the
// hexadecimal form. A desktop's own name for the handle (`name` not empty)
// stands in the first in place of both, the second then empty.
struct HandleLabelTexts {
  std::string decimal;
  std::string hex;
};
HandleLabelTexts HandleLabels(HWND handle, const std::string& name = {});

}  // namespace vitrine
