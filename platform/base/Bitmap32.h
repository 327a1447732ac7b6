#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vitrine {

// Memory for a bitmap's pixels. A bitmap allocates its own on the heap; the
// window system can hand it memory that it writes into directly (shared
// with the X server), released by the subclass's destructor.
class PixelMemory {
 public:
  PixelMemory(const PixelMemory&) = delete;
  PixelMemory& operator=(const PixelMemory&) = delete;
  virtual ~PixelMemory() = default;

  // Room for Capacity() pixels, from Pixels() on.
  std::uint32_t* Pixels() const { return pixels_; }
  std::size_t Capacity() const { return capacity_; }

 protected:
  PixelMemory(std::uint32_t* pixels, std::size_t capacity) : pixels_(pixels), capacity_(capacity) {}

 private:
  std::uint32_t* pixels_;
  std::size_t capacity_;
};

// A 32-bit bitmap: rows from the top down, each pixel the bytes blue, green,
// red, alpha in memory order (so 0xAARRGGBB as a little-endian 32-bit value).
//
// A bitmap with pixels holds memory for those pixels and no more. An empty
// one keeps the memory it had until its next size change, so that a grab,
// which clears, sets the width and then the height, makes a picture of the
// last one's size in memory that is already there; ReleaseMemory() gives it
// back once the bitmap is to stay empty.
class Bitmap32 {
 public:
  Bitmap32() = default;
  Bitmap32(int width, int height) { SetSize(width, height); }
  // Copies have memory of their own (never memory shared with the window
  // system), whatever memory the original has.
  Bitmap32(const Bitmap32& other);
  Bitmap32& operator=(const Bitmap32& other);
  Bitmap32(Bitmap32&& other) noexcept;
  Bitmap32& operator=(Bitmap32&& other) noexcept;
  ~Bitmap32() = default;

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }

  // A negative size becomes 0. New pixels are 0; the content is not kept.
  void SetSize(int width, int height);
  // As SetSize, but the pixels are left undefined: for a caller that writes
  // every one of them next. Throws std::length_error for a size no memory
  // can hold, leaving the bitmap as it was, and std::bad_alloc when the
  // memory cannot be had, leaving it empty: the memory of the old size is
  // given back before the new one is asked for, so the two never need room
  // together.
  void SetSizeForOverwrite(int width, int height);
  // Same size rules as SetSize, one axis at a time.
  void SetWidth(int width) { SetSize(width, height_); }
  void SetHeight(int height) { SetSize(width_, height); }
  // Empty; the memory stays for the next size change.
  void Clear() { SetSize(0, 0); }
  // An empty bitmap gives its memory back to the system; one with pixels
  // keeps them.
  void ReleaseMemory();

  // Takes `memory` as the bitmap's memory in place of the one it has, at
  // the same size; the pixels are then undefined. `memory` must hold at
  // least PixelCount() pixels.
  void AdoptMemory(std::unique_ptr<PixelMemory> memory);
  // The memory the pixels live in (null while the bitmap has none).
  const PixelMemory* Memory() const { return memory_.get(); }

  std::uint32_t* ScanLine(int y) { return Bits() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_); }
  const std::uint32_t* ScanLine(int y) const {
    return Bits() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
  }
  std::uint32_t Pixel(int x, int y) const { return ScanLine(y)[x]; }
  void SetPixel(int x, int y, std::uint32_t value) { ScanLine(y)[x] = value; }

  std::uint32_t* Bits() { return pixels_; }
  const std::uint32_t* Bits() const { return pixels_; }
  std::size_t PixelCount() const { return count_; }

  // Same size and the same pixels.
  friend bool operator==(const Bitmap32& a, const Bitmap32& b);

 private:
  int width_ = 0;
  int height_ = 0;
  std::size_t count_ = 0;
  std::unique_ptr<PixelMemory> memory_;
  std::uint32_t* pixels_ = nullptr;  // memory_'s, kept at hand
};

// Builds a pixel value from its channels.
constexpr std::uint32_t Color32(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha = 255) {
  return (std::uint32_t{alpha} << 24) | (std::uint32_t{red} << 16) | (std::uint32_t{green} << 8) | std::uint32_t{blue};
}

}  // namespace vitrine
