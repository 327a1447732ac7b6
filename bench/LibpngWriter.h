#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/Bitmap32.h"

namespace vitrine::bench {

// The single-threaded writer the PNG benchmark measures against: libpng
// at level 3 with its adaptive filters, one deflate stream, the bitmap's
// bytes handed over as they are. Returns the file's bytes, empty when
// libpng failed.
std::vector<std::uint8_t> LibpngLevel3(const Bitmap32& picture);

}  // namespace vitrine::bench
