#include "export/DragOut.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/ExportFiles.h"
#include "tests/support/Patterns.h"

namespace vitrine {
namespace {

using testing::Names;
using testing::ScratchFolder;

// Each drag's file is new, the user's alone whatever the umask, holds the
// stream offered beside it, and replaces the last drag's file; the last
// one goes with the command.
TEST(DragOut, EachDragMakesAFreshPrivateFileAndTheLastGoesAtTheEnd) {
  const ScratchFolder folder;
  const Bitmap32 picture = testing::AlphaPattern(37, 23, 2);
  const mode_t umaskBefore = umask(0);
  std::string first;
  {
    DragOut drag(folder.Path());
    const DraggedPicture one = drag.Prepare(picture, 96, /*keepAlpha=*/true);
    first = one.file;
    ASSERT_EQ(first.rfind(folder.Path() + "/vitrine-", 0), 0u) << first;
    EXPECT_TRUE(first.ends_with(".png"));
    EXPECT_EQ(testing::Mode(first) & 07777, 0600u);
    const std::vector<std::uint8_t> bytes = testing::ReadBytes(first);
    ASSERT_EQ(bytes.size(), one.png.size);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), one.png.data.get()));
    EXPECT_TRUE(testing::DecodedByPillow(first).pixels == picture);

    const DraggedPicture two = drag.Prepare(picture, 96, false);
    EXPECT_NE(two.file, first);
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{two.file.substr(folder.Path().size() + 1)});
  }
  umask(umaskBefore);
  EXPECT_TRUE(Names(folder.Path()).empty());
}

// Without a runtime folder (none, or not an absolute path) only the stream
// is offered. The last drag's file, put in place of a link by someone else
// meanwhile, is taken away as a name, never written through.
TEST(DragOut, NoFileOutsideARuntimeFolderAndNoneFollowsALink) {
  const ScratchFolder folder;
  const ScratchFolder elsewhere;
  const Bitmap32 picture = testing::Pattern(8, 8, 1);
  for (const std::string& runtime : {std::string(), std::string("relative/folder")}) {
    DragOut drag(runtime);
    const DraggedPicture dragged = drag.Prepare(picture, 0, false);
    EXPECT_TRUE(dragged.file.empty()) << runtime;
    EXPECT_GT(dragged.png.size, 0u);
  }
  DragOut drag(folder.Path());
  for (int i = 0; i < 20; ++i) {
    const std::string file = drag.Prepare(picture, 0, false).file;
    ASSERT_FALSE(file.empty());
    ASSERT_EQ(::unlink(file.c_str()), 0);
    ASSERT_EQ(::symlink((elsewhere / "victim").c_str(), file.c_str()), 0);
  }
  EXPECT_TRUE(Names(elsewhere.Path()).empty());
  EXPECT_EQ(Names(folder.Path()).size(), 1u);
}

}  // namespace
}  // namespace vitrine
