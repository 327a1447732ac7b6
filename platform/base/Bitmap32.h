#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vitrine {

namespace detail {
// Leaves new elements uninitialised, so a bitmap that is about to be
// overwritten whole (a grab) does not pay for zeroing it first.
template <typename T>
struct DefaultInitAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };
  using std::allocator<T>::allocator;
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
}  // namespace detail

// A 32-bit bitmap: rows from the top down, each pixel the bytes blue, green,
// red, alpha in memory order (so 0xAARRGGBB as a little-endian 32-bit value).
class Bitmap32 {
 public:
  Bitmap32() = default;
  Bitmap32(int width, int height) { SetSize(width, height); }

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }

  // A negative size becomes 0. New pixels are 0; the content is not kept.
  void SetSize(int width, int height) {
    SetSizeForOverwrite(width, height);
    std::fill(pixels_.begin(), pixels_.end(), 0u);
  }
  // As SetSize, but the pixels are left undefined: for a caller that writes
  // every one of them next.
  void SetSizeForOverwrite(int width, int height) {
    const int w = width > 0 ? width : 0;
    const int h = height > 0 ? height : 0;
    // Resized first: if the memory cannot be had, the bitmap keeps a size
    // that matches its pixels.
    pixels_.resize(w == 0 || h == 0 ? 0 : static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    width_ = w;
    height_ = h;
  }
  // Same size rules as SetSize, one axis at a time.
  void SetWidth(int width) { SetSize(width, height_); }
  void SetHeight(int height) { SetSize(width_, height); }
  void Clear() { SetSize(0, 0); }

  std::uint32_t* ScanLine(int y) {
    return pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
  }
  const std::uint32_t* ScanLine(int y) const {
    return pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
  }
  std::uint32_t Pixel(int x, int y) const { return ScanLine(y)[x]; }
  void SetPixel(int x, int y, std::uint32_t value) { ScanLine(y)[x] = value; }

  std::uint32_t* Bits() { return pixels_.data(); }
  const std::uint32_t* Bits() const { return pixels_.data(); }
  std::size_t PixelCount() const { return pixels_.size(); }

  friend bool operator==(const Bitmap32&, const Bitmap32&) = default;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint32_t, detail::DefaultInitAllocator<std::uint32_t>> pixels_;
};

// Builds a pixel value from its channels.
constexpr std::uint32_t Color32(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha = 255) {
  return (std::uint32_t{alpha} << 24) | (std::uint32_t{red} << 16) | (std::uint32_t{green} << 8) | std::uint32_t{blue};
}

}  // namespace vitrine
