// How the two writers save on a real file system: the messages the user
// sees, and that no save costs the old file or leaves another file, on a
// small disk of its own, as a user whom permissions bind, under a file-size
// limit, into pipes and devices, and when the program is killed mid-save.
// clang-format off
#include <cstdio>  // before the codec's header, which uses FILE
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "export/BmpWriter.h"
#include "export/ExportFailures.h"
#include "export/JpegWriter.h"
#include "export/ReplacingFile.h"
#include "platform/base/Exceptions.h"
#include "tests/support/ExportFiles.h"

namespace vitrine {
namespace {

using testing::InChild;
using testing::Names;
using testing::ReadBytes;
using testing::ScratchFolder;
using testing::WriteBytes;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;
// A save that hangs ends its child, which the test reports.
constexpr unsigned kChildBoundSeconds = 30;

struct Writer {
  const char* name;
  void (*write)(const std::string&, const Bitmap32&);
};
const Writer kWriters[] = {{"bmp", &WriteBmpFile}, {"jpeg", &WriteJpegFile}};
void PrintTo(const Writer& writer, std::ostream* out) { *out << writer.name; }

// Runs `write` as a user whom permissions bind: the tests run as root in
// CI, and root may write anywhere. Returns the failure's kind and message.
std::string FailureAsUser(const std::function<void()>& write) {
  return InChild([&](std::string& out) {
    if (geteuid() == 0 && (setgid(kNoGroup) != 0 || setuid(kNobody) != 0)) {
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
  EXPECT_TRUE(Names(folder_ / "closed").empty());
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

  // A link to nothing makes the file it names, and stays a link.
  const std::string dangling = folder_ / "open/dangling.x";
  ASSERT_EQ(symlink("made.x", dangling.c_str()), 0);
  GetParam().write(dangling, picture_);
  ASSERT_EQ(lstat(dangling.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(ReadBytes(folder_ / "open/made.x"), ReadBytes(file));
  EXPECT_EQ(Names(folder_ / "open"), (std::vector<std::string>{"dangling.x", "locked.x", "made.x", "real.x"}));
}

// The file is written in place there: a codec failure comes before it is
// touched.
TEST(JpegInPlace, ACodecErrorInAFolderThatTakesNoNewFileLeavesTheOldFile) {
  ScratchFolder folder;
  chmod(folder.Path().c_str(), 0755);
  const std::string closed = folder / "closed";
  mkdir(closed.c_str(), 0777);
  WriteBytes(closed + "/kept.jpg", "old", 0666);
  chmod(closed.c_str(), 0555);
  // Wider than any JPEG may be.
  const Bitmap32 tooWide(JPEG_MAX_DIMENSION + 1, 2);
  EXPECT_EQ(FailureAsUser([&] { WriteJpegFile(closed + "/kept.jpg", tooWide); }),
            "other failure: JPEG error #" + std::to_string(JERR_IMAGE_TOO_BIG));
  EXPECT_EQ(ReadBytes(closed + "/kept.jpg"), testing::Hex("6F6C64"));
  EXPECT_EQ(Names(closed), std::vector<std::string>{"kept.jpg"});
}

INSTANTIATE_TEST_SUITE_P(Writers, SaveFailure, ::testing::ValuesIn(kWriters),
                         [](const auto& row) { return std::string(row.param.name); });

// ---------------------------------------------------------------------------
// Every way a save reaches its file, on a tmpfs of a size the case chooses.

struct stat StatOf(const std::string& path) {
  struct stat info {};
  lstat(path.c_str(), &info);
  return info;
}

constexpr std::size_t kPage = 4096;
std::size_t Pages(std::size_t bytes) { return (bytes + kPage - 1) / kPage * kPage; }

// A tmpfs of `bytes` mounted on `at` while this lives.
class SmallDisk {
 public:
  SmallDisk(const std::string& at, std::size_t bytes) : at_(at) {
    mkdir(at.c_str(), 0755);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    mounted_ = mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
    EXPECT_TRUE(mounted_) << "cannot mount a tmpfs on " << at << " (the tests run as root): " << strerror(errno);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  ~SmallDisk() {
    // With whatever a case mounted inside it.
    if (mounted_ && umount2(at_.c_str(), MNT_DETACH) != 0)
      ADD_FAILURE() << "cannot unmount " << at_ << ": " << strerror(errno);
  }
  bool Mounted() const { return mounted_; }

 private:
  std::string at_;
  bool mounted_ = false;
};

// Reads a pipe from another thread until its writer closes it, or leaves it
// after `leaveAfter` bytes.
class PipeReader {
 public:
  explicit PipeReader(const std::string& path, std::size_t leaveAfter = SIZE_MAX) {
    // Open at once, before any writer: the save finds a reader.
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(fd_, 0);
    thread_ = std::thread([this, leaveAfter] {
      char buffer[65536];
      while (bytes_.size() < leaveAfter) {
        // POLLHUP comes only once a writer has come and gone.
        pollfd wait{fd_, POLLIN, 0};
        if (poll(&wait, 1, kChildBoundSeconds * 1000) <= 0) break;
        const ssize_t n = read(fd_, buffer, std::min(sizeof buffer, leaveAfter - bytes_.size()));
        if (n < 0 && errno == EAGAIN) continue;
        if (n <= 0) break;
        bytes_.insert(bytes_.end(), buffer, buffer + n);
      }
      close(fd_);
    });
  }
  // The saving child closes it: a pipe it read itself would never refuse.
  int Fd() const { return fd_; }
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;
  ~PipeReader() { Finish(); }
  const std::vector<std::uint8_t>& Finish() {
    if (thread_.joinable()) thread_.join();
    return bytes_;
  }

 private:
  int fd_ = -1;
  std::thread thread_;
  std::vector<std::uint8_t> bytes_;
};

// What a case works on: a folder on a small disk of its own, the path it
// saves to, and who saves it how.
struct Scene {
  std::string scratch;                 // where the disk is mounted
  std::string folder;                  // the disk's folder "f", 0777 unless the case changes it
  std::string path;                    // saved to: folder + "/shot.x" unless the case changes it
  std::vector<std::uint8_t> newBytes;  // what the save writes, as to a fresh file
  std::size_t diskBytes = 4 << 20;
  bool asNobody = false;
  rlim_t sizeLimit = RLIM_INFINITY;
  bool withoutFowner = false;  // root that may not act as every file's owner
  std::unique_ptr<PipeReader> reader;
  struct stat before {};
};

std::string Old(std::size_t size) { return std::string(size, 'o'); }

struct SaveCase {
  const char* name;
  // Before the disk is mounted: its size, who saves, how.
  void (*plan)(Scene&);
  // On the mounted disk: the folder and the old file.
  void (*arrange)(Scene&);
  // Empty when the new bytes are written; else the message, "%s" standing
  // for the absolute path, the old bytes kept.
  const char* message;
  // What else the case shows; may be null.
  void (*check)(Scene&);
};

void NoPlan(Scene&) {}
void AsNobody(Scene& s) { s.asNobody = true; }
void Closed(Scene& s) { chmod(s.folder.c_str(), 0555); }
void OldFile(Scene& s, std::size_t size, uid_t owner = 0, mode_t mode = 0644) {
  WriteBytes(s.path, Old(size), mode);
  if (chown(s.path.c_str(), owner, owner == 0 ? 0 : kNoGroup) != 0) ADD_FAILURE() << "chown";
  // A change of owner clears the set-id bits.
  chmod(s.path.c_str(), mode);
}
// The saver's own program file with both set-id bits: the writes clear
// them, as for any user who is not privileged, and the save gives them back.
void SetIdProgramOfTheSaver(Scene& s) { OldFile(s, 3000, kNobody, 06755); }
void KeepsTheSetIdMode(Scene& s) { EXPECT_EQ(testing::Mode(s.path), 06755u); }
void SameFile(Scene& s) {
  const struct stat after = StatOf(s.path);
  EXPECT_EQ(after.st_ino, s.before.st_ino) << "written in place";
  EXPECT_EQ(after.st_uid, s.before.st_uid);
  EXPECT_EQ(after.st_gid, s.before.st_gid);
  EXPECT_EQ(after.st_mode, s.before.st_mode);
}

const SaveCase kSaveCases[] = {
    {"NewFile", NoPlan, [](Scene&) {}, "", nullptr},
    // The new file is the saver's; where the kernel names a file by its
    // descriptor only for a privileged user, it is named through /proc.
    {"NewFileByAnUnprivilegedUser", AsNobody, [](Scene&) {}, "",
     [](Scene& s) { EXPECT_EQ(StatOf(s.path).st_uid, kNobody); }},
    {"ExistingFileKeepsItsMode", NoPlan, [](Scene& s) { OldFile(s, 3000, 0, 0640); }, "",
     [](Scene& s) { EXPECT_EQ(testing::Mode(s.path), 0640u); }},
    // The new file needs room beside the old one; written in place it would
    // fit, but a second failure would then lose both.
    {"NearlyFullDiskKeepsTheOldFile", [](Scene& s) { s.diskBytes = 2 * Pages(s.newBytes.size()) - kPage; },
     [](Scene& s) { OldFile(s, s.newBytes.size()); }, "Not enough space to save \"%s\"", SameFile},
    {"FileSizeLimitKeepsTheOldFile", [](Scene& s) { s.sizeLimit = 4096; }, [](Scene& s) { OldFile(s, 3000); },
     "Stream write error", SameFile},
    {"NewFileOnAFullDiskLeavesNothing", [](Scene& s) { s.diskBytes = kPage; }, [](Scene&) {},
     "Not enough space to save \"%s\"", nullptr},
    // A folder that takes no new file: the file itself is written.
    {"ClosedFolderShrinksInPlace", AsNobody,
     [](Scene& s) {
       OldFile(s, 3 * s.newBytes.size(), 0, 0666);
       Closed(s);
     },
     "", SameFile},
    {"ClosedFolderFileSizeLimitPutsTheOldBytesBack",
     [](Scene& s) {
       s.asNobody = true;
       s.sizeLimit = 4096;
     },
     [](Scene& s) {
       OldFile(s, 3000, 0, 0666);
       Closed(s);
     },
     "Stream write error", SameFile},
    {"ClosedFolderFullDiskKeepsTheOldBytes",
     [](Scene& s) {
       s.asNobody = true;
       s.diskBytes = 3 * kPage;
     },
     [](Scene& s) {
       OldFile(s, 3000, 0, 0666);
       Closed(s);
     },
     "Not enough space to save \"%s\"", SameFile},
    {"ClosedFolderGrowsInPlace", AsNobody,
     [](Scene& s) {
       OldFile(s, 3000, 0, 0666);
       Closed(s);
     },
     "", SameFile},
    // Every name of the file sees the new bytes.
    {"HardLinkedFileWrittenInPlace", NoPlan,
     [](Scene& s) {
       OldFile(s, 3000);
       if (link(s.path.c_str(), (s.folder + "/other.x").c_str()) != 0) ADD_FAILURE() << "link";
     },
     "",
     [](Scene& s) {
       SameFile(s);
       EXPECT_EQ(ReadBytes(s.folder + "/other.x"), s.newBytes);
     }},
    {"SetIdFileOfAnUnprivilegedSaver", AsNobody, SetIdProgramOfTheSaver, "", KeepsTheSetIdMode},
    {"SetUidFileOfAnUnprivilegedSaver", AsNobody, [](Scene& s) { OldFile(s, 3000, kNobody, 04755); }, "",
     [](Scene& s) { EXPECT_EQ(testing::Mode(s.path), 04755u); }},
    {"SetGidFileOfAnUnprivilegedSaver", AsNobody, [](Scene& s) { OldFile(s, 3000, kNobody, 02755); }, "",
     [](Scene& s) { EXPECT_EQ(testing::Mode(s.path), 02755u); }},
    {"SetIdFileOfAnotherUserGivenToItsOwner", NoPlan, SetIdProgramOfTheSaver, "", KeepsTheSetIdMode},
    {"HardLinkedSetIdFileOfAnUnprivilegedSaver", AsNobody,
     [](Scene& s) {
       SetIdProgramOfTheSaver(s);
       if (link(s.path.c_str(), (s.folder + "/other.x").c_str()) != 0) ADD_FAILURE() << "link";
     },
     "", SameFile},
    {"ClosedFolderSetIdFileWhoseSaveFailsKeepsItsMode",
     [](Scene& s) {
       s.asNobody = true;
       s.sizeLimit = 4096;
     },
     [](Scene& s) {
       SetIdProgramOfTheSaver(s);
       Closed(s);
     },
     "Stream write error", SameFile},
    // Who may write another user's program but not own it makes it no
    // program of that user: the system's rule stands.
    {"AnotherUsersSetIdFileWrittenInPlaceLosesTheSetIdBits", AsNobody, [](Scene& s) { OldFile(s, 3000, 0, 06777); }, "",
     [](Scene& s) {
       EXPECT_EQ(StatOf(s.path).st_ino, s.before.st_ino) << "written in place";
       EXPECT_EQ(testing::Mode(s.path), 0777u);
     }},
    // A new file would be the saver's.
    {"AnotherUsersFileKeepsItsOwner", AsNobody, [](Scene& s) { OldFile(s, 3000, 0, 0666); }, "", SameFile},
    {"StickyFolderAnotherUsersFile", AsNobody,
     [](Scene& s) {
       chmod(s.folder.c_str(), 01777);
       OldFile(s, 3000, 0, 0666);
     },
     "", SameFile},
    // The owner could be given, the rename is still refused.
    {"StickyFolderRefusesTheRename", [](Scene& s) { s.withoutFowner = true; },
     [](Scene& s) {
       if (chown(s.folder.c_str(), kNobody, kNoGroup) != 0) ADD_FAILURE() << "chown";
       chmod(s.folder.c_str(), 01777);
       OldFile(s, 3000, kNobody, 0644);
     },
     "", SameFile},
    // A rename over a file mounted over is refused.
    {"FileMountedOverWrittenInPlace", NoPlan,
     [](Scene& s) {
       OldFile(s, 3000);
       WriteBytes(s.scratch + "/mounted.x", Old(5000));
       if (mount((s.scratch + "/mounted.x").c_str(), s.path.c_str(), nullptr, MS_BIND, nullptr) != 0)
         ADD_FAILURE() << "bind mount: " << strerror(errno);
     },
     "",
     [](Scene& s) {
       EXPECT_EQ(umount(s.path.c_str()), 0);
       EXPECT_EQ(ReadBytes(s.scratch + "/mounted.x"), s.newBytes);
     }},
    {"PipeWithAReader", NoPlan,
     [](Scene& s) {
       mkfifo(s.path.c_str(), 0666);
       s.reader = std::make_unique<PipeReader>(s.path);
     },
     "",
     [](Scene& s) {
       EXPECT_EQ(s.reader->Finish(), s.newBytes);
       EXPECT_TRUE(S_ISFIFO(StatOf(s.path).st_mode));
     }},
    {"PipeWithoutAReaderFailsAtOnce", NoPlan, [](Scene& s) { mkfifo(s.path.c_str(), 0666); },
     "Cannot create file \"%s\". No program reads from the pipe",
     [](Scene& s) { EXPECT_TRUE(S_ISFIFO(StatOf(s.path).st_mode)); }},
    // More than the pipe holds: the save waits for the reader, which leaves.
    {"PipeWhoseReaderLeaves", NoPlan,
     [](Scene& s) {
       mkfifo(s.path.c_str(), 0666);
       s.reader = std::make_unique<PipeReader>(s.path, 1000);
     },
     "Stream write error", [](Scene& s) { EXPECT_EQ(s.reader->Finish().size(), 1000u); }},
    {"DeviceWrittenInto", NoPlan, [](Scene& s) { mknod(s.path.c_str(), S_IFCHR | 0666, makedev(1, 3)); }, "",
     [](Scene& s) { EXPECT_TRUE(S_ISCHR(StatOf(s.path).st_mode)); }},
    {"FullDevice", NoPlan, [](Scene& s) { mknod(s.path.c_str(), S_IFCHR | 0666, makedev(1, 7)); },
     "Not enough space to save \"%s\"", [](Scene& s) { EXPECT_TRUE(S_ISCHR(StatOf(s.path).st_mode)); }},
};

void PrintTo(const SaveCase& c, std::ostream* out) { *out << c.name; }

// Root without the right to act as every file's owner: a sticky folder then
// binds it as it binds anyone.
bool DropFowner() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  data[0].effective &= ~(1u << CAP_FOWNER);
  data[0].permitted &= ~(1u << CAP_FOWNER);
  return syscall(SYS_capset, &header, data) == 0;
}

std::string Replace(std::string text, const std::string& path) {
  const std::size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, path);
  return text;
}

class SavePaths : public ::testing::TestWithParam<std::tuple<Writer, SaveCase>> {};

TEST_P(SavePaths, OldBytesKeptOrNewBytesWholeAndNoOtherFile) {
  // Named, not bound: lambdas below take them.
  const Writer& writer = std::get<0>(GetParam());
  const SaveCase& c = std::get<1>(GetParam());
  const Bitmap32 picture = testing::NoisePicture(400, 400);
  ScratchFolder scratch;
  chmod(scratch.Path().c_str(), 0755);
  Scene s;
  {
    // What a save to a fresh file on a roomy disk writes.
    writer.write(scratch / "fresh.x", picture);
    s.newBytes = ReadBytes(scratch / "fresh.x");
    ASSERT_GT(s.newBytes.size(), 64u << 10) << "more than a pipe holds";
  }
  s.scratch = scratch / "disk";
  c.plan(s);
  SmallDisk disk(s.scratch, s.diskBytes);
  ASSERT_TRUE(disk.Mounted());
  s.folder = s.scratch + "/f";
  s.path = s.folder + "/shot.x";
  mkdir(s.folder.c_str(), 0777);
  chmod(s.folder.c_str(), 0777);
  c.arrange(s);
  s.before = StatOf(s.path);
  const bool existed = s.before.st_ino != 0;
  const std::vector<std::uint8_t> oldBytes =
      S_ISREG(s.before.st_mode) ? ReadBytes(s.path) : std::vector<std::uint8_t>{};
  const std::vector<std::string> namesBefore = Names(s.folder);

  const std::string out = InChild([&](std::string& result) {
    alarm(kChildBoundSeconds);
    if (s.reader) close(s.reader->Fd());
    const rlimit limit{s.sizeLimit, s.sizeLimit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0 || (s.withoutFowner && !DropFowner()) ||
        (s.asNobody && (setgid(kNoGroup) != 0 || setuid(kNobody) != 0))) {
      result = "cannot take the case's user or limits";
      return;
    }
    try {
      writer.write(s.path, picture);
      result = "written";
    } catch (const Exception& e) {
      result = e.what();
    }
  });

  std::vector<std::string> namesAfter = namesBefore;
  if (std::string(c.message).empty()) {
    EXPECT_EQ(out, "written");
    if (S_ISREG(StatOf(s.path).st_mode)) {
      EXPECT_EQ(ReadBytes(s.path), s.newBytes);
    }
    if (!existed) namesAfter.push_back("shot.x");
    std::sort(namesAfter.begin(), namesAfter.end());
  } else {
    EXPECT_EQ(out, Replace(c.message, s.path));
    // A device or a pipe keeps nothing to compare (and reading one would
    // not end).
    if (!existed || S_ISREG(s.before.st_mode)) {
      EXPECT_EQ(ReadBytes(s.path), oldBytes) << "the old bytes kept";
    }
  }
  EXPECT_EQ(Names(s.folder), namesAfter) << "no other file";
  if (c.check != nullptr) c.check(s);
  chmod(s.folder.c_str(), 0777);
}

INSTANTIATE_TEST_SUITE_P(Cases, SavePaths,
                         ::testing::Combine(::testing::ValuesIn(kWriters), ::testing::ValuesIn(kSaveCases)),
                         [](const auto& row) {
                           return std::string(std::get<0>(row.param).name) + "_" + std::get<1>(row.param).name;
                         });

// ---------------------------------------------------------------------------
// ReplacingFile on its own: a pipe whose reader stalls, and a kill mid-save.

TEST(ReplacingFilePipe, AReaderThatTakesNothingFailsTheSaveAfterTheBound) {
  ScratchFolder scratch;
  const std::string fifo = scratch / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opened and never read.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const std::string out = InChild([&](std::string& result) {
    alarm(kChildBoundSeconds);
    const std::vector<std::uint8_t> bytes(1 << 20, 'n');
    try {
      ReplacingFile file(fifo, std::chrono::milliseconds(200));
      file.Replace(bytes);
      result = "written";
    } catch (const Exception& e) {
      result = e.what();
    }
  });
  close(reader);
  EXPECT_EQ(out, "The program reading the pipe \"" + fifo + "\" stopped taking data");
}

// The child opens the save, says so and waits to be killed, as a program
// killed while it encodes.
class KilledMidSave : public ::testing::TestWithParam<bool> {};

TEST_P(KilledMidSave, LeavesNoFileBehind) {
  ScratchFolder scratch;
  SmallDisk disk(scratch / "disk", 1 << 20);
  ASSERT_TRUE(disk.Mounted());
  const std::string path = scratch / "disk/shot.x";
  if (GetParam()) WriteBytes(path, Old(3000));
  const std::vector<std::string> before = Names(scratch / "disk");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    alarm(kChildBoundSeconds);
    ReplacingFile file(path);
    const std::vector<std::uint8_t> bytes(100000, 'n');
    if (write(ready[1], "r", 1) != 1) _exit(1);
    pause();
    file.Replace(bytes);
    _exit(0);
  }
  close(ready[1]);
  char said = 0;
  ASSERT_EQ(read(ready[0], &said, 1), 1);
  close(ready[0]);
  EXPECT_EQ(Names(scratch / "disk"), before) << "the new file has no name while it is made";
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ(Names(scratch / "disk"), before);
  if (GetParam()) {
    EXPECT_EQ(ReadBytes(path), std::vector<std::uint8_t>(3000, 'o'));
  }
}

INSTANTIATE_TEST_SUITE_P(OldFile, KilledMidSave, ::testing::Bool(),
                         [](const auto& row) { return row.param ? "Existing" : "New"; });

}  // namespace
}  // namespace vitrine
