// The opener layer: the desktop's opener started with the target as its
// one argument, never through a shell, not waited for, and reaped.
#include "platform/shell/ShellExecute.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/OpenerProbe.h"

namespace vitrine {
namespace {

namespace fs = std::filesystem;

class Probe : public testing::OpenerProbe {
 public:
  Probe() : OpenerProbe(VITRINE_OPENER_PROBE) {}
  std::vector<std::string> Arguments() { return Next().arguments; }
};

// A descriptor that becomes readable when the process ends.
int PidFd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

bool Running(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

// Waits until the ended child is reaped (no longer waitable). The reaping
// follows the child's SIGCHLD at once; the bound only ends a miss.
bool Reaped(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    sched_yield();
  }
  return errno == ECHILD;
}

void WaitForEnd(pid_t pid, int pidfd) {
  pollfd fd{pidfd, POLLIN, 0};
  ASSERT_EQ(poll(&fd, 1, 10000), 1) << "process " << pid << " did not end";
}

TEST(ShellExecute, TheTargetIsTheOpenersOneArgumentWithoutAShell) {
  const fs::path marker = fs::temp_directory_path() / ("vitrine-shell-" + std::to_string(getpid()));
  fs::remove(marker);
  const std::vector<std::string> targets = {
      "https://vitrine.example.org/a page?x=1&y=2",
      "https://example.org/$(touch " + marker.string() + ")",
      "a;touch " + marker.string() + " | cat `id` \"quoted\" 'single' *",
  };
  for (const std::string& target : targets) {
    Probe probe;
    probe.Release();
    EXPECT_EQ(ShellExecuteA(0, "open", target.c_str(), nullptr, nullptr, SW_SHOW), kShellExecuteOk);
    EXPECT_EQ(probe.Arguments(), std::vector<std::string>{target});
  }
  EXPECT_FALSE(fs::exists(marker));
}

TEST(ShellExecute, TheOpenerGetsNoDescriptorOfOursBeyondTheStandardThree) {
  // Descriptors a library may leave open across exec: a file, a pipe, a
  // duplicate of standard output, a high number.
  const int file = open("/proc/self/exe", O_RDONLY);
  std::array<int, 2> ends{-1, -1};
  ASSERT_EQ(pipe(ends.data()), 0);
  const int duplicate = dup(STDOUT_FILENO);
  const int high = fcntl(file, F_DUPFD, 900);
  for (const int fd : {file, ends[0], ends[1], duplicate, high}) {
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  }
  Probe probe;
  probe.Release();
  EXPECT_EQ(ShellExecuteA(0, "open", "https://vitrine.example.org", nullptr, nullptr, SW_SHOW), kShellExecuteOk);
  EXPECT_EQ(probe.Next().descriptors, "0 1 2");
  for (const int fd : {file, ends[0], ends[1], duplicate, high}) close(fd);
}

TEST(ShellExecute, TheOpenerGetsTheUsualSignalDispositionsBack) {
  // The program ignores these two so that a save reports them.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction oldPipe {};
  struct sigaction oldSize {};
  sigaction(SIGPIPE, &ignore, &oldPipe);
  sigaction(SIGXFSZ, &ignore, &oldSize);
  Probe probe;
  probe.Release();
  EXPECT_EQ(ShellExecuteA(0, "open", "https://vitrine.example.org", nullptr, nullptr, SW_SHOW), kShellExecuteOk);
  const std::string ignored = probe.Next().ignored;
  sigaction(SIGPIPE, &oldPipe, nullptr);
  sigaction(SIGXFSZ, &oldSize, nullptr);
  ASSERT_FALSE(ignored.empty());
  const unsigned long long mask = std::stoull(ignored, nullptr, 16);
  EXPECT_EQ(mask & (1ull << (SIGPIPE - 1)), 0u) << ignored;
  EXPECT_EQ(mask & (1ull << (SIGXFSZ - 1)), 0u) << ignored;
}

TEST(ShellExecute, ReturnsWhileTheOpenerRunsAndTheEndedOpenerIsReaped) {
  Probe probe;
  const pid_t pid = SpawnDetached(DesktopOpener(), "https://vitrine.example.org");
  ASSERT_GT(pid, 0);
  EXPECT_EQ(probe.Arguments(), std::vector<std::string>{"https://vitrine.example.org"});
  // Back here while the opener still waits to be let go.
  EXPECT_TRUE(Running(pid));
  const int pidfd = PidFd(pid);
  ASSERT_GE(pidfd, 0);
  probe.Release();
  WaitForEnd(pid, pidfd);
  close(pidfd);
  EXPECT_TRUE(Reaped(pid));
}

std::atomic<int> g_earlierHandlerCalls{0};
void EarlierHandler(int) { ++g_earlierHandlerCalls; }

TEST(ShellExecute, AChildHandlerInstalledBeforeStillHearsOfEveryChild) {
  struct sigaction earlier {};
  earlier.sa_handler = EarlierHandler;
  sigemptyset(&earlier.sa_mask);
  earlier.sa_flags = SA_RESTART;
  ASSERT_EQ(sigaction(SIGCHLD, &earlier, nullptr), 0);
  Probe probe;
  const pid_t pid = SpawnDetached(DesktopOpener(), "x");
  ASSERT_GT(pid, 0);
  // Taken while the probe is held: an ended child is reaped at once, and
  // then there is no process left to take it of.
  const int pidfd = PidFd(pid);
  ASSERT_GE(pidfd, 0);
  probe.Release();
  probe.Arguments();
  WaitForEnd(pid, pidfd);
  close(pidfd);
  EXPECT_TRUE(Reaped(pid));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (g_earlierHandlerCalls == 0 && std::chrono::steady_clock::now() < deadline) sched_yield();
  EXPECT_GE(g_earlierHandlerCalls, 1);
}

TEST(ShellExecute, OtherVerbsAndAMissingOpenerAreFailures) {
  Probe probe;
  EXPECT_EQ(ShellExecuteA(0, "print", "file.txt", nullptr, nullptr, SW_SHOW), SE_ERR_NOASSOC);
  EXPECT_EQ(ShellExecuteA(0, "open", "", nullptr, nullptr, SW_SHOW), SE_ERR_FNF);
  SetDesktopOpener("/nonexistent/vitrine-opener");
  EXPECT_LE(ShellExecuteA(0, "open", "https://vitrine.example.org", nullptr, nullptr, SW_SHOW), 32);
  EXPECT_EQ(SpawnDetached("relative/opener", "x"), -1);
}

TEST(ShellExecute, TheDefaultOpenerIsLookedForInAbsoluteFoldersOfThePathOnly) {
  const fs::path base = fs::temp_directory_path() / ("vitrine-path-" + std::to_string(getpid()));
  const fs::path relative = "vitrine-relative-" + std::to_string(getpid());
  for (const fs::path& folder : {base, fs::current_path() / relative}) {
    fs::create_directories(folder);
    const fs::path opener = folder / "xdg-open";
    {
      std::FILE* f = std::fopen(opener.c_str(), "w");
      std::fclose(f);
    }
    fs::permissions(opener, fs::perms::owner_all);
  }
  const std::string savedPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  setenv("PATH", (relative.string() + "::" + base.string()).c_str(), 1);
  EXPECT_EQ(DesktopOpener(), (base / "xdg-open").string());
  setenv("PATH", relative.string().c_str(), 1);
  EXPECT_EQ(DesktopOpener(), "");
  setenv("PATH", savedPath.c_str(), 1);
  fs::remove_all(base);
  fs::remove_all(fs::current_path() / relative);
}

}  // namespace
}  // namespace vitrine
