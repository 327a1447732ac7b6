#include "export/NewPictureFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "export/PngWriter.h"
#include "platform/base/Exceptions.h"
#include "tests/support/ExportFiles.h"
#include "tests/support/Patterns.h"

namespace vitrine {
namespace {

using testing::Names;
using testing::ReadBytes;
using testing::ScratchFolder;

std::vector<std::uint8_t> Png(const Bitmap32& picture) {
  const EncodedPng png = EncodePng(picture, 96);
  return std::vector<std::uint8_t>(png.data.get(), png.data.get() + png.size);
}

// Whatever holds a name, a file, a link to nothing or a folder, keeps it:
// the picture takes the first free number, and the next one the number
// after.
TEST(NewPngFile, TakesTheFirstFreeNameAndLeavesEveryTakenOneAlone) {
  const ScratchFolder folder;
  testing::WriteBytes(folder / "shot.png", "old");
  ASSERT_EQ(symlink((folder / "nowhere").c_str(), (folder / "shot-1.png").c_str()), 0);
  ASSERT_EQ(mkdir((folder / "shot-2.png").c_str(), 0755), 0);
  const Bitmap32 picture = testing::Pattern(37, 21, 5);

  EXPECT_EQ(WriteNewPngFile(folder / "shot", picture, 96), folder / "shot-3.png");
  EXPECT_EQ(WriteNewPngFile(folder / "shot", picture, 96), folder / "shot-4.png");
  EXPECT_EQ(WriteNewPngFile(folder / "other", picture, 96), folder / "other.png");

  EXPECT_EQ(ReadBytes(folder / "shot-3.png"), Png(picture));
  EXPECT_EQ(ReadBytes(folder / "shot-4.png"), Png(picture));
  const std::vector<std::uint8_t> old = ReadBytes(folder / "shot.png");
  EXPECT_EQ(std::string(old.begin(), old.end()), "old");
  EXPECT_EQ(Names(folder.Path()),
            (std::vector<std::string>{"other.png", "shot-1.png", "shot-2.png", "shot-3.png", "shot-4.png", "shot.png"}))
      << "the link's target was made";
  // As any new file: what the user's mask lets through.
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(testing::Mode(folder / "other.png") & 0777, 0666 & ~mask);
}

// A name that cannot be made, and a write that fails on the way, say so;
// neither leaves a file behind.
TEST(NewPngFile, FailuresSayWhyAndLeaveNoFile) {
  const ScratchFolder folder;
  const Bitmap32 picture = testing::Pattern(64, 64, 6);
  try {
    WriteNewPngFile(folder / "missing/shot", picture, 96);
    ADD_FAILURE() << "written into a missing folder";
  } catch (const EFCreateError& failure) {
    EXPECT_EQ(std::string(failure.what()),
              "Cannot create file \"" + folder / "missing/shot.png" + "\". No such file or directory");
  }
  // Past the file-size limit: even root is held to it.
  const std::string out = testing::InChild([&](std::string& result) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100, 100};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
      result = "no limit";
      return;
    }
    try {
      WriteNewPngFile(folder / "shot", picture, 96);
      result = "written";
    } catch (const EWriteError& failure) {
      result = failure.what();
    }
  });
  EXPECT_EQ(out, "Cannot write file \"" + folder / "shot.png" + "\". File too large");
  EXPECT_TRUE(Names(folder.Path()).empty());
}

}  // namespace
}  // namespace vitrine
