#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "export/BmpWriter.h"
#include "export/ReplacingFile.h"
#include "tests/support/ExportFiles.h"
#include "tests/support/Patterns.h"

namespace vitrine {
namespace {

// The inode numbers of the files this process holds open that have no name
// left: the replaced files a save kept.
std::vector<ino_t> NamelessOpenFiles() {
  std::vector<ino_t> inodes;
  DIR* folder = opendir("/proc/self/fd");
  if (folder == nullptr) return inodes;
  while (const dirent* entry = readdir(folder)) {
    struct stat info {};
    if (entry->d_name[0] == '.' || fstatat(dirfd(folder), entry->d_name, &info, 0) != 0) continue;
    if (S_ISREG(info.st_mode) && info.st_nlink == 0) inodes.push_back(info.st_ino);
  }
  closedir(folder);
  return inodes;
}

ino_t Inode(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// A save over a file frees the old one only when the program releases it;
// the program is told when the first is kept, and a save to a new name
// keeps nothing.
TEST(ReplacedFiles, TheOldFileIsFreedOnlyWhenReleased) {
  const testing::ScratchFolder folder;
  const std::string path = folder / "picture.bmp";
  int told = 0;
  OnReplacedFileKept([&told] { ++told; });

  WriteBmpFile(path, testing::Pattern(64, 48, 1));
  EXPECT_EQ(told, 0);
  EXPECT_TRUE(NamelessOpenFiles().empty());

  const ino_t first = Inode(path);
  WriteBmpFile(path, testing::Pattern(64, 48, 2));
  const ino_t second = Inode(path);
  WriteBmpFile(path, testing::Pattern(64, 48, 3));
  EXPECT_NE(Inode(path), first);
  EXPECT_EQ(told, 1);  // once until the release
  EXPECT_EQ(NamelessOpenFiles(), (std::vector<ino_t>{first, second}));

  ReleaseReplacedFiles();
  EXPECT_TRUE(NamelessOpenFiles().empty());
  WriteBmpFile(path, testing::Pattern(64, 48, 4));
  EXPECT_EQ(told, 2);
  ReleaseReplacedFiles();
  OnReplacedFileKept({});
}

}  // namespace
}  // namespace vitrine
