#include "platform/base/OwnedDescriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <utility>

namespace vitrine {
namespace {

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

// Moves hand the descriptor on; only the last owner closes it, once.
TEST(OwnedDescriptor, TheLastOwnerClosesIt) {
  int fd = -1;
  {
    OwnedDescriptor first(open("/dev/null", O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(first);
    fd = first.Get();
    OwnedDescriptor second(std::move(first));
    EXPECT_FALSE(first);  // a moved-from owner holds nothing
    OwnedDescriptor third;
    third = std::move(second);
    EXPECT_EQ(third.Get(), fd);
    EXPECT_TRUE(IsOpen(fd));
  }
  EXPECT_FALSE(IsOpen(fd));
}

// A failed open leaves its reason in errno for the caller, past the close
// of the descriptor held before.
TEST(OwnedDescriptor, ResetKeepsTheReasonOfAFailedOpen) {
  OwnedDescriptor held(open("/dev/null", O_RDONLY | O_CLOEXEC));
  const int before = held.Get();
  ASSERT_GE(before, 0);
  held.Reset(open("/nonexistent/folder/file", O_RDONLY | O_CLOEXEC));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(held);
  EXPECT_FALSE(IsOpen(before));
}

TEST(OwnedDescriptor, CloseSaysHowItWentAndReleaseKeepsItOpen) {
  OwnedDescriptor written(open("/dev/null", O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(written);
  EXPECT_EQ(written.Close(), 0);
  EXPECT_FALSE(written);
  EXPECT_EQ(written.Close(), 0);  // nothing held: nothing to close

  OwnedDescriptor kept(open("/dev/null", O_RDONLY | O_CLOEXEC));
  const int fd = kept.Release();
  EXPECT_FALSE(kept);
  EXPECT_TRUE(IsOpen(fd));
  OwnedDescriptor again(fd);
}

}  // namespace
}  // namespace vitrine
