#include "grab/LensPaint.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>

#include "platform/imageview/AffineTransformation.h"
#include "platform/imageview/Bitmap32Effects.h"
#include "platform/imageview/NearestSampler.h"

namespace vitrine {
namespace {

constexpr std::uint32_t kOpaqueBlack = 0xFF000000u;
constexpr int kBevelRings = 5;

std::int64_t Ceil(float value) { return -std::int64_t{FloorToInt(-value)}; }

// A rectangle in 64-bit view pixels brought into int range without changing
// what it covers of `clip`: edges beyond the clip by more than two pixels
// move to two pixels beyond it.
ClipRect NearClip(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom, const ClipRect& clip) {
  const auto near = [](std::int64_t v, int from, int to) {
    return static_cast<int>(std::clamp<std::int64_t>(v, std::int64_t{from} - 2, std::int64_t{to} + 2));
  };
  return {near(left, clip.left, clip.right), near(top, clip.top, clip.bottom), near(right, clip.left, clip.right),
          near(bottom, clip.top, clip.bottom)};
}

}  // namespace

LensFrame LensFrameOf(const FloatRect& viewRect) {
  LensFrame frame;
  frame.area = viewRect;
  frame.pixels = {RoundHalfEven(viewRect.left), RoundHalfEven(viewRect.top), RoundHalfEven(viewRect.right),
                  RoundHalfEven(viewRect.bottom)};
  frame.width = std::max<std::int64_t>(std::int64_t{frame.pixels.right} - frame.pixels.left, 0);
  frame.height = std::max<std::int64_t>(std::int64_t{frame.pixels.bottom} - frame.pixels.top, 0);
  return frame;
}

std::string LensStatusText(std::int64_t width, std::int64_t height) {
  char text[64];
  std::snprintf(text, sizeof text, "Width %4lld  Height %4lld", static_cast<long long>(width),
                static_cast<long long>(height));
  return text;
}

std::string LensTooLargeText(std::int64_t width, std::int64_t height) {
  return "The lens picture is too large to make: " + std::to_string(width) + " x " + std::to_string(height);
}

LensSampling LensSamplingOf(const LensFrame& frame, float zoom, const ClipRect& clip) {
  const std::int64_t w = frame.width;
  const std::int64_t h = frame.height;
  const ClipRect& r = frame.pixels;
  const FloatRect& a = frame.area;
  const float hw = static_cast<float>(w) / 2.0f;
  const float hh = static_cast<float>(h) / 2.0f;

  // Buffer points to lens-picture points: the lens centre stays the
  // picture's centre, everything around it is magnified by `zoom`.
  AffineTransformation map;
  map.Translate(-static_cast<float>(r.left), -static_cast<float>(r.top));
  map.Translate(-hw, -hh);
  map.Scale(zoom, zoom);
  map.Translate(hw, hh);

  // Where samples may come from: the lens widened, its left and right edges
  // by half its height and its top and bottom by half its width, within the
  // clip rectangle.
  const FloatRect widened{a.left - hh, a.top - hw, a.right + hh, a.bottom + hw};
  FloatRect sources{std::max(widened.left, static_cast<float>(clip.left)),
                    std::max(widened.top, static_cast<float>(clip.top)),
                    std::min(widened.right, static_cast<float>(clip.right)),
                    std::min(widened.bottom, static_cast<float>(clip.bottom))};
  if (!(sources.right > sources.left && sources.bottom > sources.top)) sources = {};
  // The lens-picture pixels that can receive a sample.
  const FloatRect box = map.TransformedBounds(sources);
  const ClipRect fill{std::max(FloorToInt(box.left), 0), std::max(FloorToInt(box.top), 0),
                      static_cast<int>(std::min(Ceil(box.right), w)), static_cast<int>(std::min(Ceil(box.bottom), h))};
  return {ToFixed(Invert(map.Matrix())), fill};
}

std::optional<ViewPoint> LensSourceAt(const LensFrame& frame, float zoom, const ClipRect& clip, ViewPoint p) {
  const ClipRect& r = frame.pixels;
  if (!r.Contains(p.x, p.y) || !clip.Contains(p.x, p.y)) return std::nullopt;
  const LensSampling sampling = LensSamplingOf(frame, zoom, clip);
  const int x = p.x - r.left;
  const int y = p.y - r.top;
  if (!sampling.fill.Contains(x, y)) return std::nullopt;
  const NearestSource source = NearestSourceOf(sampling.inverse, x, y);
  if (source.x < clip.left || source.x >= clip.right || source.y < clip.top || source.y >= clip.bottom) {
    return std::nullopt;
  }
  return ViewPoint{static_cast<int>(source.x), static_cast<int>(source.y)};
}

namespace {

bool PaintLensPicture(const LensFrame& frame, float zoom, Bitmap32& buffer, const ClipRect& clip,
                      Bitmap32& partialImage) {
  const std::int64_t w = frame.width;
  const std::int64_t h = frame.height;
  if (w > 0 && h > kMaxLensPictureBytes / 4 / w) return false;
  // A lens of no height can still be wider than a bitmap's int width.
  if (w > std::numeric_limits<int>::max() || h > std::numeric_limits<int>::max()) return false;
  const ClipRect& r = frame.pixels;
  const LensSampling sampling = LensSamplingOf(frame, zoom, clip);
  const ClipRect& fill = sampling.fill;

  // The picture is filled in place when the partial image already has its
  // size (a move keeps the size), else in a new bitmap that replaces it.
  Bitmap32 fresh;
  Bitmap32* picture = &partialImage;
  if (partialImage.Width() != w || partialImage.Height() != h) {
    try {
      fresh.SetSizeForOverwrite(static_cast<int>(w), static_cast<int>(h));
    } catch (const std::bad_alloc&) {
      return false;
    }
    picture = &fresh;
  }
  // Sampling first: it takes its working memory before it writes, so a
  // failure leaves the buffer as it was.
  if (!fill.Empty()) {
    try {
      SampleNearest(buffer, clip, sampling.inverse, *picture, fill, kOpaqueBlack);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  // Every other pixel ends opaque black: no buffer pixel falls there.
  for (int y = 0; y < picture->Height(); ++y) {
    std::uint32_t* row = picture->ScanLine(y);
    if (fill.Empty() || y < fill.top || y >= fill.bottom) {
      std::fill(row, row + picture->Width(), kOpaqueBlack);
    } else {
      std::fill(row, row + fill.left, kOpaqueBlack);
      std::fill(row + fill.right, row + picture->Width(), kOpaqueBlack);
    }
  }

  DrawBlend(buffer, r.left, r.top, *picture, clip, SourceAlpha::Opaque);
  if (picture == &fresh) partialImage = std::move(fresh);

  for (int i = 0; i < kBevelRings; ++i) {
    const ClipRect ring = NearClip(std::int64_t{r.left} + i, std::int64_t{r.top} + i, std::int64_t{r.right} - i,
                                   std::int64_t{r.bottom} - i, clip);
    RaiseRectangle(buffer, ring, 35 - 8 * i, clip);
  }
  return true;
}

}  // namespace

bool PaintLens(const LensFrame& frame, float zoom, Bitmap32& buffer, const ClipRect& clip, Bitmap32& partialImage) {
  if (PaintLensPicture(frame, zoom, buffer, clip, partialImage)) return true;
  partialImage = Bitmap32();
  return false;
}

}  // namespace vitrine
