#pragma once

#include <cstdint>

namespace vitrine {

// A window of the desktop: the 32-bit X window id. 0 means none.
using HWND = std::uint32_t;

}  // namespace vitrine
