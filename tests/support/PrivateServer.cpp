#include "tests/support/PrivateServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace vitrine::testing {
namespace {

// How long Xvfb may take to come up before the test gives up.
constexpr int kStartTimeoutMs = 30000;

}  // namespace

PrivateServer::PrivateServer() {
  if (const char* display = std::getenv("DISPLAY")) {
    hadDisplay_ = true;
    oldDisplay_ = display;
  }
  // -displayfd: the server picks a free display number and writes it to
  // the pipe once it accepts connections.
  // Both ends close on exec; the server keeps the copy that dup2 makes at 3
  // (the write end is never 3 itself: fds 0 to 2 are open and the read end
  // comes first).
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error_ = "no pipe";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = {"Xvfb",      "-displayfd", "3",        "-screen",    "0",        "1280x1024x24",
                                   "-nolisten", "tcp",        "-noreset", "+extension", "Composite"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    pid_ = -1;
    close(fds[0]);
    error_ = "Xvfb could not be started";
    return;
  }
  std::string number;
  for (;;) {
    pollfd fd{fds[0], POLLIN, 0};
    if (poll(&fd, 1, kStartTimeoutMs) <= 0) break;
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    error_ = "Xvfb did not say its display number";
    return;
  }
  display_ = ":" + number;
  setenv("DISPLAY", display_.c_str(), 1);
}

PrivateServer::~PrivateServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  if (hadDisplay_) {
    setenv("DISPLAY", oldDisplay_.c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
}

}  // namespace vitrine::testing
