#include "app/StandardStreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vitrine {

namespace {

bool Closed(int fd) { return fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

// Opens something harmless on `fd`, which is closed: /dev/null, else the
// root folder by path only (every read and write on it fails).
bool Hold(int fd) {
  int opened = open("/dev/null", (fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) | O_NOCTTY);
  if (opened < 0) opened = open("/", O_PATH | O_DIRECTORY);
  if (opened < 0) return false;
  // The lowest free number: `fd` itself, as the lower ones are open.
  if (opened == fd) return true;
  const bool moved = dup2(opened, fd) == fd;
  close(opened);
  return moved;
}

}  // namespace

ClosedStandardStreams HoldClosedStandardStreams() {
  ClosedStandardStreams closed{Closed(STDIN_FILENO), Closed(STDOUT_FILENO), Closed(STDERR_FILENO)};
  // In order, so that each open lands on the number it is for.
  if (closed.input) closed.held = Hold(STDIN_FILENO) && closed.held;
  if (closed.output) closed.held = Hold(STDOUT_FILENO) && closed.held;
  if (closed.errors) closed.held = Hold(STDERR_FILENO) && closed.held;
  return closed;
}

}  // namespace vitrine
