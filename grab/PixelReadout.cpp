#include "grab/PixelReadout.h"

#include <cstdio>

#include "platform/imageview/BackBufferPainter.h"

namespace vitrine {

std::optional<PixelUnderPointer> PixelAt(const ImageViewLayout& layout, const Bitmap32& picture,
                                         const PaintedLens* lens, ViewPoint p) {
  // The lens shows a buffer pixel from elsewhere, which itself shows the
  // picture as the view lays it out.
  ViewPoint shown = p;
  if (lens != nullptr && lens->frame.pixels.Contains(p.x, p.y)) {
    const std::optional<ViewPoint> source = LensSourceAt(lens->frame, lens->zoom, lens->clip, p);
    if (!source) return std::nullopt;
    shown = *source;
  }
  if (picture.Width() != layout.BitmapWidth() || picture.Height() != layout.BitmapHeight()) return std::nullopt;
  const std::optional<BitmapPoint> at = PaintedBitmapPixel(layout, shown);
  if (!at) return std::nullopt;
  return PixelUnderPointer{*at, picture.Pixel(at->x, at->y)};
}

std::string ColourText(std::uint32_t pixel) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(pixel & 0x00FFFFFFu));
  return text;
}

std::string ReadoutText(const PixelUnderPointer& pixel, bool ownAlpha) {
  std::string text = std::to_string(pixel.at.x) + ", " + std::to_string(pixel.at.y) + "  " + ColourText(pixel.pixel);
  if (ownAlpha) text += "  alpha " + std::to_string(pixel.pixel >> 24);
  return text;
}

std::optional<PixelUnderPointer> PixelReadout::Under() const {
  if (!pointer_) return std::nullopt;
  const std::optional<PaintedLens> lens = parts_.lens();
  return PixelAt(parts_.layout(), parts_.picture(), lens ? &*lens : nullptr, *pointer_);
}

void PixelReadout::PointerAt(std::optional<ViewPoint> p) {
  pointer_ = p;
  const std::optional<PixelUnderPointer> under = Under();
  if (!under) {
    parts_.show(std::nullopt);
    return;
  }
  parts_.show(ReadoutText(*under, parts_.ownAlpha()));
}

void PixelReadout::CopyColour() {
  if (const std::optional<PixelUnderPointer> under = Under()) parts_.copyText(ColourText(under->pixel));
}

}  // namespace vitrine
