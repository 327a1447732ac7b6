#include "platform/x11/PixelFormat.h"

#include <bit>
#include <cstring>

namespace vitrine {

// Bitmap32 pixels are stored as the bytes blue, green, red, alpha; the
// conversions build them as 32-bit values.
static_assert(std::endian::native == std::endian::little);

namespace {

bool Contiguous(std::uint32_t mask) {
  if (mask == 0) return false;
  const std::uint32_t shifted = mask >> std::countr_zero(mask);
  return (shifted & (shifted + 1)) == 0;
}

std::uint32_t Scale(std::uint32_t value, std::uint32_t max) {
  return static_cast<std::uint32_t>((std::uint64_t{value} * 255 + max / 2) / max);
}

}  // namespace

std::optional<PixelDecoder> PixelDecoder::For(const PixelLayout& layout) {
  const int bpp = layout.bitsPerPixel;
  if (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return std::nullopt;
  if (layout.depth < 1 || layout.depth > bpp) return std::nullopt;
  if (layout.scanlinePad < 8 || layout.scanlinePad % 8 != 0) return std::nullopt;
  const std::uint32_t depthBits = layout.depth == 32 ? 0xFFFFFFFFu : (1u << layout.depth) - 1;
  const std::uint32_t masks[] = {layout.redMask, layout.greenMask, layout.blueMask};
  std::uint32_t all = 0;
  for (const std::uint32_t mask : masks) {
    if (!Contiguous(mask) || (mask & ~depthBits) != 0 || (mask & all) != 0) return std::nullopt;
    all |= mask;
  }

  PixelDecoder decoder;
  decoder.layout_ = layout;
  auto channel = [](std::uint32_t mask) {
    const int shift = std::countr_zero(mask);
    return Channel{shift, mask >> shift};
  };
  decoder.red_ = channel(layout.redMask);
  decoder.green_ = channel(layout.greenMask);
  decoder.blue_ = channel(layout.blueMask);
  const std::uint32_t alphaMask = layout.depth == 32 ? ~all : 0;
  if (Contiguous(alphaMask)) decoder.alpha_ = channel(alphaMask);

  const bool standard = bpp == 32 && !layout.msbFirst && layout.redMask == 0xFF0000 && layout.greenMask == 0xFF00 &&
                        layout.blueMask == 0xFF;
  if (standard && decoder.alpha_.shift == 24 && decoder.alpha_.max == 0xFF) {
    decoder.kind_ = Kind::kCopy;
  } else if (standard && layout.depth <= 24) {
    decoder.kind_ = Kind::kOpaqueCopy;
  } else if (bpp <= 16) {
    auto table = std::make_shared<std::vector<std::uint32_t>>(std::size_t{1} << bpp);
    for (std::uint32_t pixel = 0; pixel < table->size(); ++pixel) (*table)[pixel] = decoder.Convert(pixel);
    decoder.table_ = std::move(table);
    decoder.kind_ = Kind::kTable;
  } else {
    decoder.kind_ = Kind::kMasks;
  }
  return decoder;
}

std::size_t PixelDecoder::Stride(int width) const {
  const std::size_t bits = static_cast<std::size_t>(width) * static_cast<std::size_t>(layout_.bitsPerPixel);
  const auto pad = static_cast<std::size_t>(layout_.scanlinePad);
  return (bits + pad - 1) / pad * pad / 8;
}

std::uint32_t PixelDecoder::ReadPixel(const std::uint8_t* at) const {
  switch (layout_.bitsPerPixel) {
    case 8:
      return at[0];
    case 16:
      return layout_.msbFirst ? (std::uint32_t{at[0]} << 8) | at[1] : (std::uint32_t{at[1]} << 8) | at[0];
    case 24:
      return layout_.msbFirst ? (std::uint32_t{at[0]} << 16) | (std::uint32_t{at[1]} << 8) | at[2]
                              : (std::uint32_t{at[2]} << 16) | (std::uint32_t{at[1]} << 8) | at[0];
    default:
      return layout_.msbFirst
                 ? (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) | (std::uint32_t{at[2]} << 8) | at[3]
                 : (std::uint32_t{at[3]} << 24) | (std::uint32_t{at[2]} << 16) | (std::uint32_t{at[1]} << 8) | at[0];
  }
}

std::uint32_t PixelDecoder::Convert(std::uint32_t pixel) const {
  auto take = [pixel](const Channel& c) { return Scale((pixel >> c.shift) & c.max, c.max); };
  const std::uint32_t alpha = alpha_.max != 0 ? take(alpha_) : 255;
  return (alpha << 24) | (take(red_) << 16) | (take(green_) << 8) | take(blue_);
}

void PixelDecoder::DecodeRow(const std::uint8_t* src, std::uint32_t* dest, int count) const {
  if (count <= 0) return;
  const auto n = static_cast<std::size_t>(count);
  switch (kind_) {
    case Kind::kCopy:
      std::memcpy(dest, src, n * 4);
      return;
    case Kind::kOpaqueCopy:
      // Byte-wise loads keep this free of alignment assumptions; the
      // compiler turns the loop into wide moves.
      for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t value;
        std::memcpy(&value, src + 4 * i, 4);
        dest[i] = value | 0xFF000000u;
      }
      return;
    case Kind::kTable: {
      const std::uint32_t* table = table_->data();
      const std::size_t step = static_cast<std::size_t>(layout_.bitsPerPixel) / 8;
      for (std::size_t i = 0; i < n; ++i) dest[i] = table[ReadPixel(src + step * i)];
      return;
    }
    case Kind::kMasks: {
      const std::size_t step = static_cast<std::size_t>(layout_.bitsPerPixel) / 8;
      for (std::size_t i = 0; i < n; ++i) dest[i] = Convert(ReadPixel(src + step * i));
      return;
    }
  }
}

void PixelDecoder::FinishInPlace(std::uint32_t* pixels, std::size_t count) const {
  if (kind_ != Kind::kOpaqueCopy) return;
  for (std::size_t i = 0; i < count; ++i) pixels[i] |= 0xFF000000u;
}

}  // namespace vitrine
