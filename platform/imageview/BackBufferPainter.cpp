#include "platform/imageview/BackBufferPainter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vitrine {
namespace {

// For each view position of [visibleStart, visibleEnd) the bitmap index it
// shows (ShownBitmapIndex).
void BuildMap(std::vector<int>& map, int visibleStart, int visibleEnd, int pictureStart, int displayed,
              int bitmapSize) {
  map.resize(static_cast<std::size_t>(std::max(visibleEnd - visibleStart, 0)));
  for (int v = visibleStart; v < visibleEnd; ++v) {
    map[static_cast<std::size_t>(v - visibleStart)] = ShownBitmapIndex(v, pictureStart, displayed, bitmapSize);
  }
}

void Fill(std::uint32_t* row, int from, int to, std::uint32_t color) {
  if (to > from) std::fill(row + from, row + to, color);
}

// The step between successive entries of `map` when it is the same whole
// number of at least 2 everywhere, else 0.
int WholeStep(const std::vector<int>& map) {
  if (map.size() < 2) return 0;
  const int step = map[1] - map[0];
  if (step < 2) return 0;
  for (std::size_t i = 2; i < map.size(); ++i) {
    if (map[i] - map[i - 1] != step) return 0;
  }
  return step;
}

using Four = std::uint32_t __attribute__((vector_size(16)));

// Stores four pixels past the cache where the target is aligned for it: a
// shrunk picture is larger than the cache, and a plain store would first
// read every line it fills.
void StreamFour(std::uint32_t* out, Four pixels) {
#if defined(__SSE2__)
  if ((reinterpret_cast<std::uintptr_t>(out) & 15) == 0) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(out), reinterpret_cast<__m128i>(pixels));
    return;
  }
#endif
  std::memcpy(out, &pixels, sizeof pixels);
}

// Orders the streamed stores before whatever follows the paint.
void EndStreaming() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

// out[x] = in[2x]: two loads and one shuffle per four pixels. The loads
// reach one pixel beyond the last one taken, so the last four go one by one.
// `next`, the row to be taken after this one (or null), is fetched into the
// cache on the way: a shrink skips rows, which the hardware does not foresee.
void TakeEverySecond(std::uint32_t* out, const std::uint32_t* in, int count, const std::uint32_t* next) {
  int x = 0;
  for (; x + 4 < count; x += 4) {
    if (next != nullptr && x % 8 == 0) __builtin_prefetch(next + 2 * x);
    Four a;
    Four b;
    std::memcpy(&a, in + 2 * x, sizeof a);
    std::memcpy(&b, in + 2 * x + 4, sizeof b);
    StreamFour(out + x, __builtin_shufflevector(a, b, 0, 2, 4, 6));
  }
  for (; x < count; ++x) out[x] = in[2 * x];
}

void TakeEvery(std::uint32_t* out, const std::uint32_t* in, int count, int step, const std::uint32_t* next) {
  if (step == 2) return TakeEverySecond(out, in, count, next);
  const auto n = static_cast<std::size_t>(step);
  for (int x = 0; x < count; ++x) out[x] = in[n * static_cast<std::size_t>(x)];
}

}  // namespace

int ShownBitmapIndex(int v, int pictureStart, int displayed, int bitmapSize) {
  const float ratio = static_cast<float>(bitmapSize) / static_cast<float>(displayed);
  const int index =
      displayed == 1 ? (bitmapSize - 1) / 2 : static_cast<int>(static_cast<float>(v - pictureStart) * ratio);
  // Float rounding must never step past the last pixel.
  return std::clamp(index, 0, bitmapSize - 1);
}

std::optional<BitmapPoint> PaintedBitmapPixel(const ImageViewLayout& layout, ViewPoint p) {
  const ClipRect picture = layout.PictureRect();
  if (layout.BitmapWidth() <= 0 || layout.BitmapHeight() <= 0 || !layout.Viewport().Contains(p.x, p.y) ||
      !picture.Contains(p.x, p.y)) {
    return std::nullopt;
  }
  return BitmapPoint{ShownBitmapIndex(p.x, picture.left, picture.Width(), layout.BitmapWidth()),
                     ShownBitmapIndex(p.y, picture.top, picture.Height(), layout.BitmapHeight())};
}

void BackBufferPainter::UpdateMaps(const MapKey& key) {
  if (haveMaps_ && key == key_) return;
  key_ = key;
  haveMaps_ = true;
  BuildMap(columns_, key.visible.left, key.visible.right, key.picture.left, key.picture.Width(), key.bitmapWidth);
  BuildMap(rows_, key.visible.top, key.visible.bottom, key.picture.top, key.picture.Height(), key.bitmapHeight);
  columnsIdentity_ = key.picture.Width() == key.bitmapWidth;
  columnsStep_ = columnsIdentity_ ? 0 : WholeStep(columns_);
}

void BackBufferPainter::Paint(const ImageViewLayout& layout, const Bitmap32& picture, Bitmap32& buffer,
                              LayerCollection* layers) {
  const ClipRect clip = layout.Viewport();
  if (buffer.Width() < clip.right || buffer.Height() < clip.bottom) {
    buffer.SetSize(std::max(buffer.Width(), clip.right), std::max(buffer.Height(), clip.bottom));
  }
  const std::uint32_t background = layout.Settings().backgroundColor;

  // The layout and the picture must agree; a picture resized behind the
  // layout's back is painted as empty rather than read out of bounds.
  const bool sizesAgree = picture.Width() == layout.BitmapWidth() && picture.Height() == layout.BitmapHeight();
  const ClipRect pictureRect = layout.PictureRect();
  ClipRect visible{std::max(pictureRect.left, clip.left), std::max(pictureRect.top, clip.top),
                   std::min(pictureRect.right, clip.right), std::min(pictureRect.bottom, clip.bottom)};
  if (!sizesAgree || picture.Empty() || visible.Empty()) visible = {};

  if (visible.Empty()) {
    for (int y = clip.top; y < clip.bottom; ++y) Fill(buffer.ScanLine(y), clip.left, clip.right, background);
  } else {
    UpdateMaps({pictureRect, visible, picture.Width(), picture.Height()});
    const std::size_t rowBytes = static_cast<std::size_t>(visible.Width()) * sizeof(std::uint32_t);
    const int* columns = columns_.data();
    const int count = visible.Width();
    for (int y = clip.top; y < clip.bottom; ++y) {
      std::uint32_t* row = buffer.ScanLine(y);
      if (y < visible.top || y >= visible.bottom) {
        Fill(row, clip.left, clip.right, background);
        continue;
      }
      Fill(row, clip.left, visible.left, background);
      Fill(row, visible.right, clip.right, background);
      std::uint32_t* out = row + visible.left;
      const int sourceRow = rows_[static_cast<std::size_t>(y - visible.top)];
      if (y > visible.top && rows_[static_cast<std::size_t>(y - 1 - visible.top)] == sourceRow) {
        // A magnified row repeats the one above it.
        std::memcpy(out, buffer.ScanLine(y - 1) + visible.left, rowBytes);
        continue;
      }
      const std::uint32_t* source = picture.ScanLine(sourceRow);
      if (columnsIdentity_) {
        std::memcpy(out, source + columns[0], rowBytes);
      } else if (columnsStep_ != 0) {
        const std::size_t nextRow = static_cast<std::size_t>(y + 1 - visible.top);
        const std::uint32_t* next = y + 1 < visible.bottom ? picture.ScanLine(rows_[nextRow]) + columns[0] : nullptr;
        TakeEvery(out, source + columns[0], count, columnsStep_, next);
      } else {
        for (int x = 0; x < count; ++x) out[x] = source[columns[x]];
      }
    }
  }

  EndStreaming();
  if (layers != nullptr) layers->Paint(buffer, clip);
}

}  // namespace vitrine
