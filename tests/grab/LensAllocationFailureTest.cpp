// The lens when its picture is within the size bound but the memory for it
// cannot be had: the allocation really fails, through a replaced global
// operator new that refuses large blocks while a test asks it to. A binary
// of its own, so no other test runs on that allocator.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "grab/ImageAreaLens.h"
#include "platform/base/Exceptions.h"
#include "tests/support/ImageViewTestSupport.h"
#include "tests/support/PlainView.h"

namespace {

// Blocks of this many bytes or more are refused.
std::atomic<std::size_t> gRefuseFrom{std::numeric_limits<std::size_t>::max()};

void* Allocate(std::size_t size) {
  if (size >= gRefuseFrom.load()) throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace vitrine {
namespace {

class RefusedLargeBlocks {
 public:
  explicit RefusedLargeBlocks(std::size_t from) { gRefuseFrom = from; }
  RefusedLargeBlocks(const RefusedLargeBlocks&) = delete;
  RefusedLargeBlocks& operator=(const RefusedLargeBlocks&) = delete;
  ~RefusedLargeBlocks() { gRefuseFrom = std::numeric_limits<std::size_t>::max(); }
};

TEST(LensAllocationFailure, ALensPictureThatCannotBeAllocatedEmptiesThePartialImageAndSaysWhy) {
  testing::PlainView view(testing::kViewWidth, testing::kViewHeight);
  std::vector<std::string> status;
  ImageAreaLens lens(ImageAreaLensParts{
      .view = view, .zoom = [] { return 1.0; }, .showSize = [&](const std::string& text) { status.push_back(text); }});
  // 64 × 64 stretched over the viewport: the 128-pixel lens is about a
  // thousand view pixels square, a few MiB, far within the size bound.
  view.SetPicture(testing::TaggedPicture(64, 64));
  view.SetScaleMode(ScaleMode::smNormal);
  lens.ImageArea1Click();
  view.Compose();
  ASSERT_EQ(lens.PartialImage().Width(), 128);
  view.SetScaleMode(ScaleMode::smStretch);
  {
    const RefusedLargeBlocks refused(std::size_t{1} << 20);
    view.Compose();
  }
  ASSERT_FALSE(status.empty());
  const std::string size = status.back();  // "Width 1048  Height 1135"
  EXPECT_TRUE(lens.AreaBitmap().Empty());
  try {
    lens.PartialImage();
    ADD_FAILURE() << "the partial image of a lens that could not be made";
  } catch (const Exception& e) {
    const std::string width = size.substr(6, size.find("  Height") - 6);
    const std::string height = size.substr(size.find("Height ") + 7);
    EXPECT_EQ(e.what(), "The lens picture is too large to make: " + std::to_string(std::stoi(width)) + " x " +
                            std::to_string(std::stoi(height)))
        << size;
  }
  // With the memory there, the same lens makes its picture.
  view.Compose();
  EXPECT_EQ(lens.PartialImage().Width(), std::stoi(size.substr(6)));
  EXPECT_GT(lens.PartialImage().Width() * lens.PartialImage().Height() * 4, 1 << 20);
}

}  // namespace
}  // namespace vitrine
