// How the two writers fail on a real file system: the messages the user
// sees, and that a failed save leaves the old file and no other file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "export/BmpWriter.h"
#include "export/JpegWriter.h"
#include "platform/base/Exceptions.h"
#include "tests/support/ExportFiles.h"

namespace vitrine {
namespace {

using testing::InChild;
using testing::Names;
using testing::ReadBytes;
using testing::ScratchFolder;
using testing::WriteBytes;

struct Writer {
  const char* name;
  void (*write)(const std::string&, const Bitmap32&);
};
const Writer kWriters[] = {{"bmp", &WriteBmpFile}, {"jpeg", &WriteJpegFile}};

// Runs `write` as a user whom permissions bind: the tests run as root in
// CI, and root may write anywhere. Returns the failure's kind and message.
std::string FailureAsUser(const std::function<void()>& write) {
  return InChild([&](std::string& out) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
      out = "cannot drop root";
      return;
    }
    try {
      write();
      out = "written";
    } catch (const EFCreateError& e) {
      out = std::string("EFCreateError: ") + e.what();
    } catch (const Exception& e) {
      out = std::string("other failure: ") + e.what();
    }
  });
}

class SaveFailure : public ::testing::TestWithParam<Writer> {
 protected:
  void SetUp() override {
    // Everyone may pass through the scratch folder; what may be written in
    // it is set folder by folder.
    chmod(folder_.Path().c_str(), 0755);
    mkdir((folder_ / "closed").c_str(), 0555);
    mkdir((folder_ / "open").c_str(), 0777);
    chmod((folder_ / "open").c_str(), 0777);
    mkdir((folder_ / "folder.x").c_str(), 0777);
    WriteBytes(folder_ / "open/locked.x", "locked", 0444);
    // A file one may write in a folder that takes no new file.
    chmod((folder_ / "closed").c_str(), 0777);
    WriteBytes(folder_ / "closed/writable.x", "writable", 0666);
    chmod((folder_ / "closed").c_str(), 0555);
  }

  ScratchFolder folder_;
  const Bitmap32 picture_ = testing::SmoothPicture(40, 30);
};

TEST_P(SaveFailure, MessagesNameTheAbsolutePathAndTheSystemsReason) {
  const auto write = GetParam().write;
  struct FailureCase {
    const char* path;  // inside the scratch folder
    const char* reason;
  };
  for (const FailureCase c :
       {FailureCase{"missing/shot.x", "No such file or directory"}, FailureCase{"closed/shot.x", "Permission denied"},
        FailureCase{"open/locked.x", "Permission denied"}, FailureCase{"folder.x", "Is a directory"},
        FailureCase{"open/locked.x/inside.x", "Not a directory"}}) {
    SCOPED_TRACE(c.path);
    const std::string path = folder_ / c.path;
    EXPECT_EQ(FailureAsUser([&] { write(path, picture_); }),
              "EFCreateError: Cannot create file \"" + path + "\". " + c.reason);
  }
  // A relative name is shown in its absolute form, its "." and ".." gone.
  EXPECT_EQ(FailureAsUser([&] {
              if (chdir((folder_ / "open").c_str()) != 0) throw Exception("chdir");
              write("./../missing/../missing/shot.x", picture_);
            }),
            "EFCreateError: Cannot create file \"" + (folder_ / "missing/shot.x") + "\". No such file or directory");

  EXPECT_EQ(ReadBytes(folder_ / "open/locked.x"), testing::Hex("6C6F636B6564"));
  EXPECT_EQ(Names(folder_ / "open"), std::vector<std::string>{"locked.x"});
  EXPECT_EQ(Names(folder_ / "closed"), std::vector<std::string>{"writable.x"});
}

TEST_P(SaveFailure, AFileThatMayBeWrittenInAClosedFolderIsWrittenInPlace) {
  const std::string path = folder_ / "closed/writable.x";
  EXPECT_EQ(FailureAsUser([&] { GetParam().write(path, picture_); }), "written");
  EXPECT_GT(ReadBytes(path).size(), 54u);
  EXPECT_EQ(Names(folder_ / "closed"), std::vector<std::string>{"writable.x"});
}

TEST_P(SaveFailure, AShortWriteOnAFullDiskKeepsTheOldFileAndLeavesNoOther) {
  const std::string path = folder_ / "open/old.x";
  WriteBytes(path, std::string(3000, 'o'), 0644);
  const Bitmap32 noise = testing::NoisePicture(200, 200);
  // A file-size limit below the new file's length: the system stores part
  // of a write and refuses the rest, as a full disk does.
  const std::string out = InChild([&](std::string& result) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
      result = "setrlimit failed";
      return;
    }
    try {
      GetParam().write(path, noise);
      result = "written";
    } catch (const EWriteError& e) {
      result = std::string("EWriteError: ") + e.what();
    }
  });
  EXPECT_EQ(out, "EWriteError: Stream write error");
  EXPECT_EQ(ReadBytes(path), std::vector<std::uint8_t>(3000, 'o'));
  EXPECT_EQ(Names(folder_ / "open"), (std::vector<std::string>{"locked.x", "old.x"}));
}

TEST_P(SaveFailure, ALinkedFileIsReplacedBehindItsLink) {
  const std::string file = folder_ / "open/real.x";
  const std::string link = folder_ / "link.x";
  WriteBytes(file, "old", 0600);
  ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
  GetParam().write(link, picture_);
  struct stat info {};
  ASSERT_EQ(lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_GT(ReadBytes(file).size(), 54u);
  EXPECT_EQ(testing::Mode(file), 0600u);
}

INSTANTIATE_TEST_SUITE_P(Writers, SaveFailure, ::testing::ValuesIn(kWriters),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace vitrine
