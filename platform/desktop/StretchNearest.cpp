#include "platform/desktop/StretchNearest.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vitrine {

namespace {

// The source index under the centre of destination index `i` when `destLen`
// pixels cover `srcLen`: floor((i + 1/2) * srcLen / destLen).
std::int64_t SourceIndex(std::int64_t i, std::int64_t srcLen, std::int64_t destLen) {
  return ((2 * i + 1) * srcLen) / (2 * destLen);
}

}  // namespace

void StretchNearest(const Bitmap32& known, int knownX, int knownY, int sw, int sh, Bitmap32& dest, int dx, int dy,
                    int dw, int dh) {
  if (sw <= 0 || sh <= 0 || dest.Empty() || dw <= 0 || dh <= 0) return;
  const int x0 = std::max(dx, 0);
  const int y0 = std::max(dy, 0);
  const int x1 = static_cast<int>(std::min<std::int64_t>(std::int64_t{dx} + dw, dest.Width()));
  const int y1 = static_cast<int>(std::min<std::int64_t>(std::int64_t{dy} + dh, dest.Height()));
  if (x0 >= x1 || y0 >= y1) return;

  // Column of `known` for each destination column, -1 where nothing is known.
  std::vector<int> columns(static_cast<std::size_t>(x1 - x0));
  for (int x = x0; x < x1; ++x) {
    const std::int64_t column = SourceIndex(x - dx, sw, dw) - knownX;
    columns[static_cast<std::size_t>(x - x0)] = column >= 0 && column < known.Width() ? static_cast<int>(column) : -1;
  }
  for (int y = y0; y < y1; ++y) {
    std::uint32_t* to = dest.ScanLine(y) + x0;
    const std::int64_t row = SourceIndex(y - dy, sh, dh) - knownY;
    if (row < 0 || row >= known.Height()) {
      std::fill(to, to + (x1 - x0), 0u);
      continue;
    }
    const std::uint32_t* from = known.ScanLine(static_cast<int>(row));
    for (const int column : columns) *to++ = column >= 0 ? from[column] : 0u;
  }
}

}  // namespace vitrine
