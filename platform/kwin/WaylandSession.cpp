#include "platform/kwin/WaylandSession.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/base/OwnedDescriptor.h"
#include "platform/module/Module.h"

extern char** environ;

namespace vitrine::kwin {

SessionDesktop ChooseSessionDesktop(std::string_view waylandDisplay, std::string_view sessionType,
                                    const std::function<bool()>& kwinOnSessionBus) {
  if (waylandDisplay.empty()) {
    // A Wayland session whose compositor this process is not told of: only
    // the X display is known, and the session's own windows are missing
    // from it. The bus is not asked without a Wayland display.
    return sessionType == "wayland" ? SessionDesktop::OtherWayland : SessionDesktop::X11;
  }
  // An X11 session with a Wayland display in it (a nested compositor, a
  // name left over): the X display is the desktop, and KWin on the bus is
  // the X11 session's window manager.
  if (sessionType == "x11") return SessionDesktop::X11;
  return kwinOnSessionBus() ? SessionDesktop::KWinWayland : SessionDesktop::OtherWayland;
}

namespace {

using Clock = std::chrono::steady_clock;

std::string_view Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string_view(value) : std::string_view();
}

// Reads the probe's one byte from `fd` until `deadline`; -1 when none came.
int ReadAnswer(int fd, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return -1;
    pollfd ready{fd, POLLIN, 0};
    const int polled = poll(&ready, 1, static_cast<int>(left));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return -1;
    char answer = 0;
    const ssize_t n = read(fd, &answer, 1);
    if (n < 0 && errno == EINTR) continue;
    return n == 1 ? answer : -1;
  }
}

}  // namespace

SessionDesktop SessionDesktopOfEnvironment(const std::function<bool()>& kwinOnSessionBus) {
  return ChooseSessionDesktop(Environment("WAYLAND_DISPLAY"), Environment("XDG_SESSION_TYPE"), kwinOnSessionBus);
}

bool AskKWinOnSessionBus(const std::string& probe, std::chrono::milliseconds bound) {
  const Clock::time_point deadline = Clock::now() + bound;
  if (probe.empty() || probe.front() != '/') return false;
  std::array<int, 2> ends{-1, -1};
  if (pipe2(ends.data(), O_CLOEXEC) != 0) return false;
  const OwnedDescriptor answer(ends[0]);
  OwnedDescriptor told(ends[1]);
  const OwnedDescriptor nothing(open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!nothing) return false;

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  // The probe gets the pipe for its answer and nothing else of ours; what
  // it might say on its own goes nowhere.
  const bool arranged = posix_spawn_file_actions_adddup2(&actions, nothing.Get(), STDIN_FILENO) == 0 &&
                        posix_spawn_file_actions_adddup2(&actions, told.Get(), STDOUT_FILENO) == 0 &&
                        posix_spawn_file_actions_adddup2(&actions, nothing.Get(), STDERR_FILENO) == 0 &&
                        posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1) == 0;
  posix_spawnattr_t attributes;
  if (!arranged || posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return false;
  }
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signal : {SIGPIPE, SIGCHLD, SIGXFSZ, SIGINT, SIGTERM}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::string name = probe;
  std::array<char*, 2> argv{name.data(), nullptr};
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, probe.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return false;
  // Ours closes, so that the probe's end is the pipe's.
  told.Reset();
  const int said = ReadAnswer(answer.Get(), deadline);
  // Done with it either way: a probe still waiting for the bus is ended.
  kill(pid, SIGKILL);
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return said == '1';
}

bool AskKWinOnSessionBus(std::chrono::milliseconds bound) {
  for (const std::string& folder : ProgramFolders()) {
    if (folder.empty() || folder.front() != '/') continue;
    const std::string path = folder + "/" + kSessionProbeProgram;
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return AskKWinOnSessionBus(path, bound);
  }
  return false;
}

SessionDesktop DetectSessionDesktop(std::chrono::milliseconds bound) {
  return SessionDesktopOfEnvironment([bound] { return AskKWinOnSessionBus(bound); });
}

}  // namespace vitrine::kwin
