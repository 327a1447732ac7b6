#include "export/ReplacingFile.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <new>
#include <random>
#include <vector>

#include "export/ExportFailures.h"

namespace vitrine {

namespace {

// The new file's hidden name beside the target, short enough for the folder
// to take it wherever the target's name fits.
std::string TemporaryName(const std::string& targetName) {
  static std::mt19937_64 random{std::random_device{}()};
  constexpr std::size_t kKeptNameBytes = 200;
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string name(1, '.');
  name += targetName.substr(0, kKeptNameBytes);
  name += '.';
  for (int i = 0; i < 8; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
  return name;
}

// The file `path` names once its symbolic links are followed, even when the
// last one leads to nothing (the file is then made there). Raises ELOOP's
// create failure for a loop, as an open would.
std::string FollowLinks(const std::string& path) {
  constexpr int kMostLinks = 40;  // the kernel's own bound
  std::filesystem::path current = path;
  for (int hop = 0; hop < kMostLinks; ++hop) {
    struct stat info {};
    if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current.string();
    std::error_code error;
    const std::filesystem::path leadsTo = std::filesystem::read_symlink(current, error);
    if (error) throw CreateFailure(path, error.value());
    current = leadsTo.is_absolute() ? leadsTo : current.parent_path() / leadsTo;
  }
  throw CreateFailure(path, ELOOP);
}

std::uint64_t TotalSize(std::span<const ByteBlock> content) {
  std::uint64_t total = 0;
  for (const ByteBlock& block : content) total += block.size();
  return total;
}

// Writes bytes [from, to) of the content at the same offsets of the file.
// Returns 0, or the errno of the write that stored nothing.
int WriteRange(int fd, std::span<const ByteBlock> content, std::uint64_t from, std::uint64_t to) {
  std::uint64_t blockStart = 0;
  for (const ByteBlock& block : content) {
    const std::uint64_t blockEnd = blockStart + block.size();
    std::uint64_t at = std::max(from, blockStart);
    const std::uint64_t end = std::min(to, blockEnd);
    while (at < end) {
      const ssize_t n =
          pwrite(fd, block.data() + (at - blockStart), static_cast<std::size_t>(end - at), static_cast<off_t>(at));
      if (n < 0 && errno == EINTR) continue;
      // A write may store part of the block (the system's cap per call, a
      // limit reached); the next one says why it stores nothing.
      if (n < 0) return errno;
      if (n == 0) return EIO;
      at += static_cast<std::uint64_t>(n);
    }
    blockStart = blockEnd;
  }
  return 0;
}

int ReadAll(int fd, std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;  // shorter than it said: changed under us
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

[[noreturn]] void RaiseWriteFailure(const std::string& path, int error) {
  if (error == ENOSPC || error == EDQUOT) throw NoSpaceFailure(path);
  throw WriteFailure(error);
}

// Holds back SIGPIPE and SIGXFSZ on this thread while bytes are written, so
// that a write into a pipe without a reader or past the file-size limit
// fails with EPIPE or EFBIG, then takes back what the writes raised. Both
// signals go to the thread that wrote.
class WriteSignalsHeld {
 public:
  WriteSignalsHeld() {
    sigemptyset(&held_);
    sigaddset(&held_, SIGPIPE);
    sigaddset(&held_, SIGXFSZ);
    pthread_sigmask(SIG_BLOCK, &held_, &before_);
    sigpending(&pendingBefore_);
  }
  WriteSignalsHeld(const WriteSignalsHeld&) = delete;
  WriteSignalsHeld& operator=(const WriteSignalsHeld&) = delete;
  ~WriteSignalsHeld() {
    sigset_t pending;
    sigpending(&pending);
    for (const int signal : {SIGPIPE, SIGXFSZ}) {
      if (sigismember(&pending, signal) == 1 && sigismember(&pendingBefore_, signal) == 0) {
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, signal);
        const timespec now{0, 0};
        sigtimedwait(&one, nullptr, &now);
      }
    }
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }

 private:
  sigset_t held_{};
  sigset_t before_{};
  sigset_t pendingBefore_{};
};

// The replaced files kept open until their release, at most this many: a
// program that never releases them keeps no more descriptors than that.
constexpr std::size_t kMostKeptReplacedFiles = 64;

struct ReplacedFiles {
  std::mutex lock;
  std::vector<OwnedDescriptor> descriptors;
  std::function<void()> whenKept;
};

ReplacedFiles& Replaced() {
  static ReplacedFiles files;
  return files;
}

}  // namespace

ReplacingFile::ReplacingFile(const std::string& path, std::chrono::milliseconds pipeStallLimit)
    : path_(path), pipeStallLimit_(pipeStallLimit) {
  // A pipe or a device is opened by the path itself: the system follows its
  // links, also those to a descriptor of this process (/dev/stdout), which
  // lead nowhere when read as names.
  struct stat followed {};
  if (stat(path_.c_str(), &followed) == 0 && !S_ISREG(followed.st_mode) && !S_ISDIR(followed.st_mode)) {
    OpenStream(path_, S_ISFIFO(followed.st_mode) ? Way::Pipe : Way::Device);
    return;
  }
  target_ = FollowLinks(path_);
  struct stat info {};
  if (lstat(target_.c_str(), &info) == 0) {
    exists_ = true;
  } else if (errno != ENOENT) {
    throw CreateFailure(path_, errno);
  }

  if (exists_) {
    if (S_ISDIR(info.st_mode)) throw CreateFailure(path_, EISDIR);
    // A pipe or a device made there since the look above.
    if (!S_ISREG(info.st_mode)) {
      OpenStream(target_, S_ISFIFO(info.st_mode) ? Way::Pipe : Way::Device);
      return;
    }
    // A file that could not be opened for reading and writing is not
    // replaced either, though its folder would let the rename through.
    if (faccessat(AT_FDCWD, target_.c_str(), R_OK | W_OK, AT_EACCESS) != 0) throw CreateFailure(path_, errno);
    oldOwner_ = info.st_uid;
    oldGroup_ = info.st_gid;
    oldMode_ = info.st_mode & 07777;
    // A new file would leave the other names with the old bytes.
    if (info.st_nlink > 1) {
      OpenInPlace();
      return;
    }
  }

  const std::filesystem::path target(target_);
  name_ = target.filename().string();
  const std::string folder = target.has_parent_path() ? target.parent_path().string() : std::string(".");
  folder_.Reset(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  folderSyncable_ = static_cast<bool>(folder_);
  // A folder one may enter and write but not list: usable, not syncable.
  if (!folder_ && errno == EACCES) folder_.Reset(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder_) throw CreateFailure(path_, errno);

  // A sticky folder lets only the owner of the folder or of the file replace
  // the file (or a user with the right to act as any owner, who is not told
  // apart here); what a new file there would be left with could not be
  // removed either.
  struct stat folderInfo {};
  if (exists_ && fstat(folder_.Get(), &folderInfo) == 0 && (folderInfo.st_mode & S_ISVTX) != 0 &&
      folderInfo.st_uid != geteuid() && oldOwner_ != geteuid()) {
    OpenInPlace();
    return;
  }

  if (!OpenTemporary()) {
    const int error = errno;
    // The folder takes no new file, yet the file itself may be written.
    if (exists_ && (error == EACCES || error == EPERM)) {
      OpenInPlace();
      return;
    }
    if (error == ENOSPC || error == EDQUOT) throw NoSpaceFailure(path_);
    throw CreateFailure(path_, error);
  }
  if (exists_ && !TakeOverOwnerAndMode()) {
    // Only a privileged user may give a file away: a new file would change
    // whose the file is, or its mode.
    DiscardTemporary();
    OpenInPlace();
  }
}

ReplacingFile::~ReplacingFile() { DiscardTemporary(); }

void ReplacingFile::OpenStream(const std::string& at, Way way) {
  way_ = way;
  if (way == Way::Pipe) {
    // For writing only: with the program as its own reader a pipe would
    // never refuse. Without blocking, so that a pipe nobody reads fails at
    // once instead of waiting for a reader.
    fd_.Reset(open(at.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd_ && errno == ENXIO) throw NoPipeReaderFailure(path_);
  } else {
    // A device is written into, never replaced.
    fd_.Reset(open(at.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
  }
  if (!fd_) throw CreateFailure(path_, errno);
}

bool ReplacingFile::OpenTemporary() {
  // 0666 and the umask, as for any new file; an existing file's own mode is
  // given after.
  fd_.Reset(openat(folder_.Get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
  if (fd_) {
    nameless_ = true;
    return true;
  }
  // Not every file system makes a file without a name.
  return OpenNamedTemporary();
}

bool ReplacingFile::OpenNamedTemporary() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = TemporaryName(name_);
    fd_.Reset(openat(folder_.Get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd_) {
      temporary_ = std::move(name);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool ReplacingFile::TakeOverOwnerAndMode() {
  // The mode while the file is still ours, the owner next. The set-id bits
  // come once the bytes are written (KeepSetIdBits): a change of owner
  // clears them, and so does a write by a user without the right to keep
  // them.
  const mode_t withoutSetId = oldMode_ & ~mode_t{S_ISUID | S_ISGID};
  if (fchmod(fd_.Get(), withoutSetId) != 0) return false;
  struct stat made {};
  if (fstat(fd_.Get(), &made) != 0) return false;
  if (made.st_uid == oldOwner_ && made.st_gid == oldGroup_) return true;
  if (fchown(fd_.Get(), oldOwner_, oldGroup_) != 0) return false;
  // Whether the mode may still be set once the file is the owner's.
  if (withoutSetId != oldMode_ && fchmod(fd_.Get(), withoutSetId) != 0) return false;
  return true;
}

bool ReplacingFile::KeepSetIdBits() {
  if ((oldMode_ & (S_ISUID | S_ISGID)) == 0) return true;
  struct stat now {};
  if (fstat(fd_.Get(), &now) != 0) return false;
  if ((now.st_mode & 07777) == oldMode_) return true;
  return fchmod(fd_.Get(), oldMode_) == 0;
}

void ReplacingFile::OpenInPlace() {
  way_ = Way::InPlace;
  fd_.Reset(open(target_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!fd_) throw CreateFailure(path_, errno);
}

void ReplacingFile::DiscardTemporary() {
  fd_.Reset();
  nameless_ = false;
  if (!temporary_.empty()) unlinkat(folder_.Get(), temporary_.c_str(), 0);
  temporary_.clear();
}

void ReplacingFile::Replace(std::span<const ByteBlock> content) {
  switch (way_) {
    case Way::NewFile:
      PutInPlace(content);
      break;
    case Way::InPlace:
      WriteInPlace(content);
      break;
    case Way::Pipe:
    case Way::Device:
      WriteStream(content);
      break;
  }
}

void ReplacingFile::WriteTemporary(std::span<const ByteBlock> content) {
  int error = 0;
  {
    const WriteSignalsHeld held;
    // The disk is set to work on each stretch while the next one is
    // copied, so that the sync below waits for less. Only a start: the
    // sync still decides.
    constexpr std::uint64_t kStretchBytes = 4 * 1024 * 1024;
    const std::uint64_t total = TotalSize(content);
    for (std::uint64_t from = 0; error == 0 && from < total; from += kStretchBytes) {
      const std::uint64_t to = std::min(total, from + kStretchBytes);
      error = WriteRange(fd_.Get(), content, from, to);
      if (error == 0) {
        sync_file_range(fd_.Get(), static_cast<off_t>(from), static_cast<off_t>(to - from), SYNC_FILE_RANGE_WRITE);
      }
    }
  }
  // After the last write, which cleared them.
  if (error == 0 && !KeepSetIdBits()) error = errno;
  // On the disk before it has a name: a crash leaves the old file or the
  // whole new one, never a name with a part of the bytes.
  // EINVAL: a file system that cannot sync; the bytes are written.
  if (error == 0 && fsync(fd_.Get()) != 0 && errno != EINVAL) error = errno;
  if (error == 0) return;
  // A full disk is said as such, and the old file stays: written in place it
  // would be lost on the next failure.
  DiscardTemporary();
  RaiseWriteFailure(path_, error);
}

bool ReplacingFile::NameTemporary() {
  const std::string byDescriptor = "/proc/self/fd/" + std::to_string(fd_.Get());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = TemporaryName(name_);
    // By the descriptor itself (a privilege), else through /proc.
    if (linkat(fd_.Get(), "", folder_.Get(), name.c_str(), AT_EMPTY_PATH) == 0 ||
        (errno != EEXIST &&
         linkat(AT_FDCWD, byDescriptor.c_str(), folder_.Get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0)) {
      temporary_ = std::move(name);
      nameless_ = false;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

void ReleaseReplacedFiles() {
  std::vector<OwnedDescriptor> descriptors;
  {
    const std::lock_guard<std::mutex> held(Replaced().lock);
    descriptors.swap(Replaced().descriptors);
  }
  // Closed here, outside the lock: the system frees the files now.
}

void OnReplacedFileKept(std::function<void()> whenKept) {
  const std::lock_guard<std::mutex> held(Replaced().lock);
  Replaced().whenKept = std::move(whenKept);
}

// A descriptor of the file the rename is about to replace, so that the
// rename does not free it. O_PATH: it opens a file of any mode and can
// neither read nor write it.
void ReplacingFile::KeepReplacedFile() {
  if (!exists_) return;
  OwnedDescriptor replaced(openat(folder_.Get(), name_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!replaced) return;  // nothing to keep: the rename frees it, as it would
  std::function<void()> whenKept;
  {
    const std::lock_guard<std::mutex> held(Replaced().lock);
    std::vector<OwnedDescriptor>& kept = Replaced().descriptors;
    // Past the bound, or without room to keep it: closed on return.
    if (kept.size() >= kMostKeptReplacedFiles) return;
    try {
      kept.push_back(std::move(replaced));
    } catch (const std::bad_alloc&) {
      return;
    }
    if (kept.size() == 1) whenKept = Replaced().whenKept;
  }
  if (whenKept) whenKept();
}

// The old file's cached pages go back to the system before the new bytes
// take as many: its bytes stay on the disk, and the new file's pages are
// then the ones just freed. Fresh memory costs more than the copy into it
// (the system clears it, and a virtual machine may first have to be given
// it back), and until the rename both files would be held in memory. Only
// a hint: a file that cannot be opened for reading keeps its pages.
void ReplacingFile::LetGoOfOldPages() {
  if (!exists_) return;
  // Looked at first without opening it for reading: what the name holds by
  // now may be a device, which an open could set to work.
  const OwnedDescriptor at(openat(folder_.Get(), name_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (!at || fstat(at.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  std::string byDescriptor = "/proc/self/fd/";
  byDescriptor += std::to_string(at.Get());
  // Without waiting on another program's lease of the file.
  const OwnedDescriptor old(open(byDescriptor.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (old) posix_fadvise(old.Get(), 0, 0, POSIX_FADV_DONTNEED);
}

void ReplacingFile::PutInPlace(std::span<const ByteBlock> content) {
  LetGoOfOldPages();
  WriteTemporary(content);
  if (nameless_ && !NameTemporary()) {
    // No way to name it (no /proc): the content again, into a named file.
    DiscardTemporary();
    if (!OpenNamedTemporary()) {
      const int error = errno;
      if (error == ENOSPC || error == EDQUOT) throw NoSpaceFailure(path_);
      throw CreateFailure(path_, error);
    }
    if (exists_ && !TakeOverOwnerAndMode()) {
      DiscardTemporary();
      OpenInPlace();
      WriteInPlace(content);
      return;
    }
    WriteTemporary(content);
  }
  KeepReplacedFile();
  if (renameat(folder_.Get(), temporary_.c_str(), folder_.Get(), name_.c_str()) != 0) {
    const int error = errno;
    DiscardTemporary();
    // A file mounted over cannot be replaced, nor one the folder guards in
    // other ways; each may still be written.
    if (exists_ && (error == EPERM || error == EACCES || error == EBUSY)) {
      OpenInPlace();
      WriteInPlace(content);
      return;
    }
    throw CreateFailure(path_, error);
  }
  temporary_.clear();
  if (const int error = fd_.Close(); error != 0 && error != EINTR) throw WriteFailure(error);
  // The rename itself on the disk, so that a crash after a reported success
  // keeps the new file under its name.
  if (folderSyncable_ && fsync(folder_.Get()) != 0 && errno != EINVAL) throw WriteFailure(errno);
}

void ReplacingFile::WriteInPlace(std::span<const ByteBlock> content) {
  struct stat info {};
  if (fstat(fd_.Get(), &info) != 0) throw CreateFailure(path_, errno);
  const auto oldSize = static_cast<std::uint64_t>(info.st_size);
  const std::uint64_t newSize = TotalSize(content);
  std::vector<std::uint8_t> old;
  try {
    old.resize(static_cast<std::size_t>(oldSize));
  } catch (const std::bad_alloc&) {
    throw EStreamError(std::string(kOutOfMemoryExpanding));
  }
  if (const int error = ReadAll(fd_.Get(), old); error != 0) throw CreateFailure(path_, error);

  const WriteSignalsHeld held;
  // Past the old end first: when that fails, the old bytes are untouched.
  if (newSize > oldSize) {
    if (const int error = WriteRange(fd_.Get(), content, oldSize, newSize); error != 0) {
      // Whether or not the cut succeeds, the old bytes are whole; at worst
      // the end stays longer.
      static_cast<void>(fd_.Truncate(static_cast<off_t>(oldSize)));
      // Given back as far as the system lets this user; what is raised is
      // the write's failure either way.
      static_cast<void>(KeepSetIdBits());
      RaiseWriteFailure(path_, error);
    }
  }
  int error = WriteRange(fd_.Get(), content, 0, std::min(oldSize, newSize));
  if (error == 0 && newSize < oldSize) error = fd_.Truncate(static_cast<off_t>(newSize));
  // After the last write and the cut, which cleared them. Only the owner
  // may give them back: for anyone else the system's rule stands (a file
  // that others can write to runs as nobody's program).
  if (error == 0) static_cast<void>(KeepSetIdBits());
  if (error == 0 && fsync(fd_.Get()) != 0 && errno != EINVAL) error = errno;
  if (error == 0) return;
  // The old bytes back, as far as they go: they fit where they were. What
  // is raised is the write's failure either way.
  const ByteBlock oldBlock(old);
  if (WriteRange(fd_.Get(), std::span<const ByteBlock>(&oldBlock, 1), 0, oldSize) == 0 &&
      fd_.Truncate(static_cast<off_t>(oldSize)) == 0 && KeepSetIdBits()) {
    static_cast<void>(fd_.Sync());
  }
  RaiseWriteFailure(path_, error);
}

void ReplacingFile::WriteStream(std::span<const ByteBlock> content) {
  using Clock = std::chrono::steady_clock;
  const WriteSignalsHeld held;
  for (const ByteBlock& block : content) {
    std::size_t done = 0;
    Clock::time_point giveUp = Clock::now() + pipeStallLimit_;
    while (done < block.size()) {
      const ssize_t n = write(fd_.Get(), block.data() + done, block.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        giveUp = Clock::now() + pipeStallLimit_;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN && way_ == Way::Pipe) {
        // The pipe is full: wait for its reader, but not for ever. A reader
        // that left wakes the poll, and the next write says EPIPE.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - Clock::now());
        if (left.count() <= 0) throw PipeStalledFailure(path_);
        pollfd wait{fd_.Get(), POLLOUT, 0};
        if (poll(&wait, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) RaiseWriteFailure(path_, errno);
        continue;
      }
      RaiseWriteFailure(path_, n < 0 ? errno : EIO);
    }
  }
  // A device may hold bytes of its own to flush; a pipe, a terminal and most
  // devices cannot be synced (EINVAL) and have nothing to lose.
  if (way_ == Way::Device && fsync(fd_.Get()) != 0 && errno != EINVAL) RaiseWriteFailure(path_, errno);
}

}  // namespace vitrine
