#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/WindowHandle.h"

namespace vitrine {

// Decimal digits, no sign, no separators: 4294967295 for the largest handle.
std::string HandleDecimal(HWND handle);

// Capital hexadecimal digits, at least 4, no prefix: 18 gives 0012.
std::string HandleHex(HWND handle);

// A handle as a user writes it: decimal digits, or hexadecimal digits
// after "$" (as the selection display shows them) or "0x"/"0X". None for
// anything else, for 0 and for a value past the largest handle.
std::optional<HWND> ParseHandle(std::string_view text);

}  // namespace vitrine
