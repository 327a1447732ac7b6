#include "platform/shell/ShellExecute.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

extern char** environ;

namespace vitrine {

namespace {

// Children started here and not reaped yet (0: a free slot). Read and
// cleared from the SIGCHLD handler, so only lock-free atomics.
constexpr std::size_t kChildSlots = 64;
std::array<std::atomic<pid_t>, kChildSlots> g_children{};
static_assert(std::atomic<pid_t>::is_always_lock_free);

struct sigaction g_previousChildAction {};
std::once_flag g_handlerInstalled;
bool g_autoReaped = false;

// Reaps those of our children that have ended; others' children are left
// to whoever waits for them. Async-signal-safe.
void ReapEnded() noexcept {
  for (std::atomic<pid_t>& slot : g_children) {
    pid_t pid = slot.load();
    if (pid <= 0) continue;
    // The child's status, or -1 when it is already gone (reaped elsewhere).
    if (waitpid(pid, nullptr, WNOHANG) != 0) slot.compare_exchange_strong(pid, 0);
  }
}

void OnChildEnded(int signal, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  ReapEnded();
  errno = savedErrno;
  // The handler installed before ours still hears of every child.
  if ((g_previousChildAction.sa_flags & SA_SIGINFO) != 0) {
    if (g_previousChildAction.sa_sigaction != nullptr) g_previousChildAction.sa_sigaction(signal, info, context);
  } else if (g_previousChildAction.sa_handler != SIG_DFL && g_previousChildAction.sa_handler != SIG_IGN) {
    g_previousChildAction.sa_handler(signal);
  }
}

void InstallChildHandler() {
  struct sigaction current {};
  sigaction(SIGCHLD, nullptr, &current);
  // Ignored SIGCHLD: the system reaps every child itself.
  if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN) {
    g_autoReaped = true;
    return;
  }
  struct sigaction action {};
  action.sa_sigaction = OnChildEnded;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_RESTART | SA_NOCLDSTOP;
  sigaction(SIGCHLD, &action, &g_previousChildAction);
}

void Remember(pid_t pid) {
  if (g_autoReaped) return;
  for (std::atomic<pid_t>& slot : g_children) {
    pid_t expected = 0;
    if (slot.compare_exchange_strong(expected, pid)) break;
  }
  // The child may have ended before it was in the table, its signal
  // finding nothing to reap.
  ReapEnded();
}

std::mutex g_openerMutex;
std::string g_opener;

std::string FindInPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!folders.empty()) {
    const std::size_t colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
    if (folder.empty() || folder.front() != '/') continue;
    std::string candidate(folder);
    candidate += '/';
    candidate += name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

}  // namespace

void SetDesktopOpener(std::string program) {
  const std::lock_guard lock(g_openerMutex);
  g_opener = std::move(program);
}

std::string DesktopOpener() {
  {
    const std::lock_guard lock(g_openerMutex);
    if (!g_opener.empty()) return g_opener;
  }
  return FindInPath("xdg-open");
}

pid_t SpawnDetached(const std::string& program, const std::string& argument) {
  if (program.empty() || program.front() != '/') return -1;
  std::call_once(g_handlerInstalled, InstallChildHandler);

  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) return -1;
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGCHLD);
  sigaddset(&defaults, SIGPIPE);
  // The program ignores a file-size limit's signal so that its saves can
  // report it; the browser gets the usual disposition back.
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  // The opener, and the browser after it, get the standard descriptors and
  // nothing else of ours (a file or connection a library left open without
  // close-on-exec).
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    posix_spawnattr_destroy(&attributes);
    return -1;
  }
  if (posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return -1;
  }

  std::string name = program;
  std::string target = argument;
  std::array<char*, 3> argv{name.data(), target.data(), nullptr};
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) return -1;
  Remember(pid);
  return pid;
}

std::intptr_t ShellExecuteA(HWND, const char* verb, const char* file, const char*, const char*, int) {
  if (verb != nullptr && std::strcmp(verb, "open") != 0) return SE_ERR_NOASSOC;
  if (file == nullptr || *file == '\0') return SE_ERR_FNF;
  const std::string opener = DesktopOpener();
  if (opener.empty()) return SE_ERR_FNF;
  return SpawnDetached(opener, file) > 0 ? kShellExecuteOk : SE_ERR_FNF;
}

}  // namespace vitrine
