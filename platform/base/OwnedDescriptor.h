#pragma once

// One open file descriptor, closed when its owner goes: the one type every
// part of the program that holds a descriptor uses.

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace vitrine {

class OwnedDescriptor {
 public:
  OwnedDescriptor() noexcept = default;
  // Takes `fd` over; a negative one (a failed open) owns nothing.
  explicit OwnedDescriptor(int fd) noexcept : fd_(fd) {}
  OwnedDescriptor(const OwnedDescriptor&) = delete;
  OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
  OwnedDescriptor(OwnedDescriptor&& other) noexcept : fd_(other.Release()) {}
  OwnedDescriptor& operator=(OwnedDescriptor&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  ~OwnedDescriptor() { Reset(); }

  int Get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }

  // Gives the descriptor up without closing it.
  int Release() noexcept { return std::exchange(fd_, -1); }

  // Closes the one held, if any, and takes `fd` over. Keeps errno, so that
  // `d.Reset(open(...))` still says why the open failed: a close that fails
  // frees the number all the same, and the caller wanted it gone.
  void Reset(int fd = -1) noexcept {
    if (fd_ >= 0) {
      const int saved = errno;
      close(fd_);
      errno = saved;
    }
    fd_ = fd;
  }

  // Closes it now and says how: 0, or the errno of the close, which for a
  // file just written may be the first word of a failed write.
  [[nodiscard]] int Close() noexcept {
    const int fd = Release();
    if (fd < 0 || close(fd) == 0) return 0;
    return errno;
  }

  // Cuts or extends the file to `length` bytes: 0, or the errno.
  [[nodiscard]] int Truncate(off_t length) const noexcept { return ftruncate(fd_, length) == 0 ? 0 : errno; }
  // Puts the file's bytes on the disk: 0, or the errno (EINVAL: it cannot be
  // synced).
  [[nodiscard]] int Sync() const noexcept { return fsync(fd_) == 0 ? 0 : errno; }

 private:
  int fd_ = -1;
};

}  // namespace vitrine
