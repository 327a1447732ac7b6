#include "export/ReplacingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>

#include "export/ExportFailures.h"

namespace vitrine {

namespace {

// The new file's name: hidden, beside the target, short enough for the
// folder to take it wherever the target's name fits.
std::string TemporaryName(const std::filesystem::path& target, std::mt19937_64& random) {
  constexpr std::size_t kKeptNameBytes = 200;
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string name(1, '.');
  name += target.filename().string().substr(0, kKeptNameBytes);
  name += '.';
  for (int i = 0; i < 8; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
  const std::filesystem::path folder = target.parent_path();
  return (folder.empty() ? std::filesystem::path(name) : folder / name).string();
}

std::mt19937_64& Random() {
  static std::mt19937_64 random{std::random_device{}()};
  return random;
}

}  // namespace

ReplacingFile::ReplacingFile(const std::string& path) : path_(path), target_(path) {
  struct stat info {};
  bool exists = false;
  if (lstat(path.c_str(), &info) == 0) {
    exists = true;
    if (S_ISLNK(info.st_mode)) {
      // The file the link leads to is the one replaced; the link stays.
      const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
      if (!resolved) {
        // A link to nothing: made through the link, as an open makes it.
        OpenDirect(path, O_CREAT | O_TRUNC);
        return;
      }
      target_ = resolved.get();
      if (stat(target_.c_str(), &info) != 0) throw CreateFailure(path_, errno);
    }
  } else if (errno != ENOENT) {
    throw CreateFailure(path_, errno);
  }

  if (exists) {
    if (S_ISDIR(info.st_mode)) throw CreateFailure(path_, EISDIR);
    // A device or a pipe is written into, never replaced.
    if (!S_ISREG(info.st_mode)) {
      OpenDirect(target_, O_TRUNC);
      return;
    }
    // A file that could not be opened for reading and writing is not
    // replaced either, though its folder would let the rename through.
    if (faccessat(AT_FDCWD, target_.c_str(), R_OK | W_OK, AT_EACCESS) != 0) throw CreateFailure(path_, errno);
  }

  int error = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = TemporaryName(target_, Random());
    // 0666 and the umask, as for any new file; an existing file's own mode
    // is set below.
    fd_ = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      temporary_ = std::move(name);
      break;
    }
    error = errno;
    if (error != EEXIST) break;
  }
  if (fd_ < 0) {
    // The folder takes no new file, yet the file itself may be written.
    if (exists && (error == EACCES || error == EPERM)) {
      OpenDirect(target_, O_TRUNC);
      return;
    }
    throw CreateFailure(path_, error);
  }
  if (exists) {
    // The owner first: a change of owner clears the set-id bits.
    if ((info.st_uid != geteuid() || info.st_gid != getegid()) && fchown(fd_, info.st_uid, info.st_gid) != 0) {
      // Only a privileged user may give a file away; the file is then ours.
    }
    if (fchmod(fd_, info.st_mode & 07777) != 0) {
      // Our own new file: this fails only where modes mean nothing.
    }
  }
}

void ReplacingFile::OpenDirect(const std::string& path, int flags) {
  fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC | flags, 0666);
  if (fd_ < 0) throw CreateFailure(path_, errno);
}

ReplacingFile::~ReplacingFile() {
  Close();
  if (!temporary_.empty()) unlink(temporary_.c_str());
}

void ReplacingFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

std::size_t ReplacingFile::Write(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  std::size_t stored = 0;
  // A write may store part of the block (signals, the system's cap per
  // call); only a write that stores nothing ends it.
  while (stored < size) {
    const ssize_t n = write(fd_, bytes + stored, size - stored);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    stored += static_cast<std::size_t>(n);
  }
  return stored;
}

void ReplacingFile::Commit() {
  // On the disk before the name moves: a crash leaves the old file or the
  // new one, never a name with a part of the bytes. Devices and pipes
  // cannot be synced (EINVAL) and have nothing to lose.
  if (fsync(fd_) != 0 && errno != EINVAL) throw EWriteError(std::string(kStreamWriteError));
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0 && errno != EINTR) throw EWriteError(std::string(kStreamWriteError));
  if (temporary_.empty()) return;
  if (rename(temporary_.c_str(), target_.c_str()) != 0) throw CreateFailure(path_, errno);
  temporary_.clear();
}

}  // namespace vitrine
