#include "platform/desktop/StretchNearest.h"

#include <algorithm>

namespace vitrine {

namespace {

// The source index under the centre of destination index `i` when `destLen`
// pixels cover `srcLen`: floor((i + 1/2) * srcLen / destLen).
std::int64_t SourceIndex(std::int64_t i, std::int64_t srcLen, std::int64_t destLen) {
  return ((2 * i + 1) * srcLen) / (2 * destLen);
}

}  // namespace

NearestRowScaler::NearestRowScaler(int knownX, int knownY, int knownWidth, int sw, int sh, Bitmap32& dest, int dx,
                                   int dy, int dw, int dh)
    : dest_(dest), knownY_(knownY), sh_(sh), dy_(dy), dh_(dh) {
  if (sw <= 0 || sh <= 0 || dest.Empty() || dw <= 0 || dh <= 0) return;
  x0_ = std::max(dx, 0);
  const int x1 = static_cast<int>(std::min<std::int64_t>(std::int64_t{dx} + dw, dest.Width()));
  y_ = std::max(dy, 0);
  y1_ = static_cast<int>(std::min<std::int64_t>(std::int64_t{dy} + dh, dest.Height()));
  if (x0_ >= x1 || y_ >= y1_) {
    y1_ = y_;
    return;
  }
  columns_.resize(static_cast<std::size_t>(x1 - x0_));
  for (int x = x0_; x < x1; ++x) {
    const std::int64_t column = SourceIndex(x - dx, sw, dw) - knownX;
    columns_[static_cast<std::size_t>(x - x0_)] = column >= 0 && column < knownWidth ? static_cast<int>(column) : -1;
  }
}

std::int64_t NearestRowScaler::KnownRowOf(int y) const { return SourceIndex(y - dy_, sh_, dh_) - knownY_; }

void NearestRowScaler::ZeroRow(int y) {
  std::uint32_t* to = dest_.ScanLine(y) + x0_;
  std::fill(to, to + columns_.size(), 0u);
}

void NearestRowScaler::Row(int y, const std::uint32_t* pixels) {
  // Destination rows above the known part.
  for (; y_ < y1_ && KnownRowOf(y_) < y; ++y_) ZeroRow(y_);
  // Those on this row; when enlarging, several.
  for (; y_ < y1_ && KnownRowOf(y_) == y; ++y_) {
    std::uint32_t* to = dest_.ScanLine(y_) + x0_;
    for (const int column : columns_) *to++ = column >= 0 ? pixels[column] : 0u;
  }
}

void NearestRowScaler::Finish() {
  for (; y_ < y1_; ++y_) ZeroRow(y_);
}

void StretchNearest(const Bitmap32& known, int knownX, int knownY, int sw, int sh, Bitmap32& dest, int dx, int dy,
                    int dw, int dh) {
  NearestRowScaler scaler(knownX, knownY, known.Width(), sw, sh, dest, dx, dy, dw, dh);
  for (int y = 0; y < known.Height(); ++y) scaler.Row(y, known.ScanLine(y));
  scaler.Finish();
}

}  // namespace vitrine
