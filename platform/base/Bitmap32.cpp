#include "platform/base/Bitmap32.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace vitrine {

namespace {

// Pixels on the heap, left uninitialised: a bitmap about to be overwritten
// whole (a grab) does not pay for zeroing it first.
class HeapPixels final : public PixelMemory {
 public:
  explicit HeapPixels(std::size_t count)
      : PixelMemory(static_cast<std::uint32_t*>(::operator new(count * sizeof(std::uint32_t))), count) {}
  ~HeapPixels() override { ::operator delete(Pixels()); }
};

// Pixels of a large picture in pages of their own, straight from the
// system: they go back to it the moment the bitmap lets go of them. The
// heap's allocator would keep such a block once it has raised its own
// thresholds after earlier frees of large blocks.
//
// Smaller pictures stay on the heap, which hands a freed block to the next
// one without the system zeroing pages again (a lens being resized makes a
// picture of a new size at every paint). Since no block of the large kind
// passes through the heap, its thresholds stay below that size, and so
// does what it keeps.
class MappedPixels final : public PixelMemory {
 public:
  static std::unique_ptr<PixelMemory> Make(std::size_t count) {
    const std::size_t bytes = count * sizeof(std::uint32_t);
    void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) throw std::bad_alloc();
    return std::unique_ptr<PixelMemory>(new MappedPixels(static_cast<std::uint32_t*>(pages), count));
  }
  ~MappedPixels() override { munmap(Pixels(), Capacity() * sizeof(std::uint32_t)); }

 private:
  MappedPixels(std::uint32_t* pixels, std::size_t count) : PixelMemory(pixels, count) {}
};

// From this many pixels (8 MiB) on, a picture has pages of its own.
constexpr std::size_t kMappedFrom = std::size_t{1} << 21;

std::unique_ptr<PixelMemory> NewPixels(std::size_t count) {
  if (count >= kMappedFrom) return MappedPixels::Make(count);
  return std::make_unique<HeapPixels>(count);
}

// As a vector of 32-bit values could hold at most.
constexpr std::size_t kMaxPixels = static_cast<std::size_t>(PTRDIFF_MAX) / sizeof(std::uint32_t);

}  // namespace

Bitmap32::Bitmap32(const Bitmap32& other) { *this = other; }

Bitmap32& Bitmap32::operator=(const Bitmap32& other) {
  if (this == &other) return *this;
  SetSizeForOverwrite(other.width_, other.height_);
  if (count_ != 0) std::memcpy(Bits(), other.Bits(), count_ * sizeof(std::uint32_t));
  return *this;
}

Bitmap32::Bitmap32(Bitmap32&& other) noexcept { *this = std::move(other); }

Bitmap32& Bitmap32::operator=(Bitmap32&& other) noexcept {
  if (this == &other) return *this;
  width_ = other.width_;
  height_ = other.height_;
  count_ = other.count_;
  memory_ = std::move(other.memory_);
  pixels_ = other.pixels_;
  other.width_ = other.height_ = 0;
  other.count_ = 0;
  other.pixels_ = nullptr;
  return *this;
}

void Bitmap32::SetSize(int width, int height) {
  SetSizeForOverwrite(width, height);
  if (count_ != 0) std::memset(Bits(), 0, count_ * sizeof(std::uint32_t));
}

void Bitmap32::SetSizeForOverwrite(int width, int height) {
  const int w = width > 0 ? width : 0;
  const int h = height > 0 ? height : 0;
  const std::size_t count = w == 0 || h == 0 ? 0 : static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  if (count > kMaxPixels) throw std::length_error("Bitmap32: size too large");
  // Pixels keep memory of exactly their count (that of the same size is
  // kept as it is); an empty size keeps what there is for the next one.
  if (count != 0 && (!memory_ || memory_->Capacity() != count)) {
    width_ = height_ = 0;
    count_ = 0;
    pixels_ = nullptr;
    memory_.reset();
    memory_ = NewPixels(count);
    pixels_ = memory_->Pixels();
  }
  width_ = w;
  height_ = h;
  count_ = count;
}

void Bitmap32::ReleaseMemory() {
  if (count_ != 0) return;
  memory_.reset();
  pixels_ = nullptr;
}

void Bitmap32::AdoptMemory(std::unique_ptr<PixelMemory> memory) {
  if (!memory || memory->Capacity() < count_) throw std::logic_error("Bitmap32: adopted memory too small");
  memory_ = std::move(memory);
  pixels_ = memory_->Pixels();
}

bool operator==(const Bitmap32& a, const Bitmap32& b) {
  return a.width_ == b.width_ && a.height_ == b.height_ &&
         (a.count_ == 0 || std::memcmp(a.Bits(), b.Bits(), a.count_ * sizeof(std::uint32_t)) == 0);
}

}  // namespace vitrine
