#pragma once

#include <string>

#include "platform/base/WindowHandle.h"

namespace vitrine {

// Decimal digits, no sign, no separators: 4294967295 for the largest handle.
std::string HandleDecimal(HWND handle);

// Capital hexadecimal digits, at least 4, no prefix: 18 gives 0012.
std::string HandleHex(HWND handle);

}  // namespace vitrine
