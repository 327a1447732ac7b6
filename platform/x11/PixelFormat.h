#pragma once

#include "platform/x11/BackendOnly.h"

// How the X server lays out the pixels of one depth and visual in a ZPixmap
// image, and the conversion of such rows into Bitmap32 pixels. Plain values,
// so the conversions can be checked without a server.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vitrine {

struct PixelLayout {
  int depth = 0;
  int bitsPerPixel = 0;
  int scanlinePad = 32;   // bits; each row is padded to a multiple of this
  bool msbFirst = false;  // the server's image byte order
  std::uint32_t redMask = 0;
  std::uint32_t greenMask = 0;
  std::uint32_t blueMask = 0;
};

class PixelDecoder {
 public:
  // Null when no colour can be read from the layout: a pixel size other than
  // 8, 16, 24 or 32 bits, or masks that are empty, not contiguous, overlap
  // or do not fit the depth.
  static std::optional<PixelDecoder> For(const PixelLayout& layout);

  // Bytes of one image row of `width` pixels.
  std::size_t Stride(int width) const;

  // Converts `count` pixels. Depth 32: the alpha byte is the pixel's own
  // (the bits outside the colour masks). Lesser depths have no alpha and
  // come out opaque (255), so the pad byte that the server leaves in a
  // depth-24 image never leaks into the picture.
  void DecodeRow(const std::uint8_t* src, std::uint32_t* dest, int count) const;

  // Whether rows in this layout are Bitmap32 rows already but for the alpha
  // byte, which FinishInPlace sets: the server can write them straight into
  // a picture's memory.
  // Whether the pixels carry their own alpha (depth 32).
  bool HasAlpha() const { return alpha_.max != 0; }
  bool ReadableInPlace() const { return kind_ == Kind::kCopy || kind_ == Kind::kOpaqueCopy; }
  // Turns `count` pixels of this layout, written by the server into a
  // picture, into what DecodeRow gives. Only for ReadableInPlace layouts.
  void FinishInPlace(std::uint32_t* pixels, std::size_t count) const;

 private:
  enum class Kind { kCopy, kOpaqueCopy, kTable, kMasks };
  struct Channel {
    int shift = 0;
    std::uint32_t max = 0;  // 0: channel absent (alpha of an opaque layout)
  };

  std::uint32_t ReadPixel(const std::uint8_t* at) const;
  std::uint32_t Convert(std::uint32_t pixel) const;

  PixelLayout layout_;
  Kind kind_ = Kind::kMasks;
  Channel red_, green_, blue_, alpha_;
  std::shared_ptr<const std::vector<std::uint32_t>> table_;  // every pixel value, for 8 and 16 bits
};

}  // namespace vitrine
