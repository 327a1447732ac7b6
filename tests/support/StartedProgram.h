#pragma once

// Other programs started by a test or a benchmark: the program under test
// started as a person starts it, and tools run to their end. Plain POSIX,
// so the benchmarks use it too.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace vitrine::testing {

// Runs `argv` (argv[0] found on PATH) with this process's environment and
// waits for its end; true when it exited with status 0.
inline bool RunToEnd(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (std::string& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// What a program run to its end printed, and how it ended.
struct CapturedRun {
  int status = -1;  // the exit status; -1 when it did not start or was killed
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs `program` with `arguments` (this process's environment) to its end,
// reading its standard output and error. While it runs, `onReadable` is
// called at the start and after each wake-up, which `watch` (a descriptor of
// the caller's, -1 for none) becoming readable also causes: an X client can
// serve its windows meanwhile.
inline CapturedRun RunCapturing(std::string program, std::vector<std::string> arguments, int watch = -1,
                                const std::function<void()>& onReadable = {}) {
  std::vector<char*> argv{program.data()};
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  int out[2];
  int err[2];
  CapturedRun run;
  if (pipe(out) != 0) return run;
  if (pipe(err) != 0) {
    close(out[0]);
    close(out[1]);
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);
  pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {watch, POLLIN, 0}};
  int open = 2;
  if (onReadable) onReadable();
  // Both pipes are read as they fill, so neither can block the program.
  while (spawned == 0 && open > 0) {
    // Bounded: a program that hangs fails the test's time-out, not this.
    if (poll(fds, watch >= 0 ? 3 : 2, 60000) <= 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
      char buffer[65536];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? run.out : run.err).append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
    if (onReadable) onReadable();
  }
  for (int i = 0; i < 2; ++i) {
    if (fds[i].fd >= 0) close(fds[i].fd);
  }
  int status = 0;
  if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

// Runs `program` with `arguments` in the folder `folder`, its standard
// output and error a new terminal of their own (a pseudo-terminal), as in
// a person's shell, to its end. `out` holds what the terminal showed (both
// streams, line ends as "\r\n"); `err` stays empty. `watch` and
// `onReadable` as for RunCapturing.
inline CapturedRun RunOnTerminal(std::string program, std::vector<std::string> arguments, const std::string& folder,
                                 int watch = -1, const std::function<void()>& onReadable = {}) {
  CapturedRun run;
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0) return run;
  const char* name = grantpt(terminal) == 0 && unlockpt(terminal) == 0 ? ptsname(terminal) : nullptr;
  const int side = name != nullptr ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
  if (side < 0) {
    close(terminal);
    return run;
  }
  std::vector<char*> argv{program.data()};
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, side, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, side, STDERR_FILENO);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Once the program's copies are its last, the terminal reads as ended
  // when it ends.
  close(side);
  pollfd fds[2] = {{terminal, POLLIN, 0}, {watch, POLLIN, 0}};
  if (onReadable) onReadable();
  while (spawned == 0) {
    if (poll(fds, watch >= 0 ? 2 : 1, 60000) <= 0) break;
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      char buffer[4096];
      const ssize_t n = read(terminal, buffer, sizeof buffer);
      if (n <= 0) break;
      run.out.append(buffer, static_cast<std::size_t>(n));
    }
    if (onReadable) onReadable();
  }
  close(terminal);
  int status = 0;
  if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

// A program started with `arguments` and this process's environment plus
// `extraEnvironment` ("NAME=value" each), its standard output read by this
// process when `readOutput` (otherwise it shares this one's). It is ended
// (SIGTERM) and reaped when this goes, unless it was seen to end before.
class StartedProgram {
 public:
  explicit StartedProgram(std::string path, std::vector<std::string> extraEnvironment = {}, bool readOutput = false,
                          std::vector<std::string> arguments = {}) {
    int out[2] = {-1, -1};
    if (readOutput && pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (readOutput) {
      posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
      posix_spawn_file_actions_addclose(&actions, out[0]);
    }
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    env.insert(env.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv{path.data()};
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawnp(&pid_, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (readOutput) close(out[1]);
    if (spawned != 0) {
      if (readOutput) close(out[0]);
      pid_ = 0;
      return;
    }
    if (readOutput) out_ = fdopen(out[0], "r");
  }
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;
  ~StartedProgram() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ != nullptr) std::fclose(out_);
  }

  // 0 when it could not be started.
  pid_t Pid() const { return pid_; }

  // Reads its output up to the next line that starts with `prefix` and
  // gives that line; none when its output ended first (or is not read).
  std::optional<std::string> NextLineStartingWith(std::string_view prefix) {
    char* line = nullptr;
    std::size_t capacity = 0;
    std::optional<std::string> found;
    while (out_ != nullptr && getline(&line, &capacity, out_) >= 0) {
      if (std::string_view(line).substr(0, prefix.size()) == prefix) {
        found = line;
        break;
      }
    }
    std::free(line);
    return found;
  }

  // The next line starting with `prefix`, waiting at most `bound` for it;
  // none when the program ended or the bound passed first. Reads the
  // output itself, not through the stream NextLineStartingWith reads, so a
  // test uses one of the two on a program.
  std::optional<std::string> NextLineStartingWithin(std::string_view prefix, std::chrono::milliseconds bound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    for (;;) {
      for (std::size_t end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
        std::string line = pending_.substr(0, end + 1);
        pending_.erase(0, end + 1);
        if (std::string_view(line).substr(0, prefix.size()) == prefix) return line;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
      if (out_ == nullptr || left <= 0) return std::nullopt;
      pollfd ready{fileno(out_), POLLIN, 0};
      const int polled = poll(&ready, 1, static_cast<int>(left));
      if (polled < 0 && errno == EINTR) continue;
      if (polled <= 0) return std::nullopt;
      char bytes[4096];
      const ssize_t got = read(fileno(out_), bytes, sizeof bytes);
      if (got <= 0) return std::nullopt;
      pending_.append(bytes, static_cast<std::size_t>(got));
    }
  }

  // Whether it has ended, without waiting; its wait status is then in
  // `status`.
  bool Ended(int& status) {
    if (pid_ > 0 && !reaped_) reaped_ = waitpid(pid_, &status_, WNOHANG) == pid_;
    if (reaped_) status = status_;
    return reaped_;
  }

  // Waits for its end, at most `timeoutMs`, on the process itself (a pidfd
  // that becomes readable when it ends); its wait status is then in
  // `status`. False when it is still running.
  bool WaitForEnd(int& status, int timeoutMs) {
    if (pid_ > 0 && !reaped_) {
      // glibc 2.36 declares pidfd_open without C linkage, so the call goes
      // direct.
      const int ended = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
      if (ended >= 0) {
        pollfd fd{ended, POLLIN, 0};
        poll(&fd, 1, timeoutMs);
        close(ended);
      }
    }
    return Ended(status);
  }

 private:
  pid_t pid_ = 0;
  bool reaped_ = false;
  int status_ = 0;
  FILE* out_ = nullptr;
  std::string pending_;
};

}  // namespace vitrine::testing
