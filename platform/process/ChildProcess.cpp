#include "platform/process/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <utility>

#include "platform/base/OwnedDescriptor.h"

extern char** environ;

namespace vitrine {

namespace {

// Detached children not reaped yet (0: a free slot). Read and cleared from
// the SIGCHLD handler, so only lock-free atomics.
constexpr std::size_t kChildSlots = 64;
std::array<std::atomic<pid_t>, kChildSlots> g_detached{};
static_assert(std::atomic<pid_t>::is_always_lock_free);

struct sigaction g_previousChildAction {};
std::once_flag g_handlerInstalled;
bool g_autoReaped = false;

// Reaps those detached children that have ended; others' children are left
// to whoever waits for them. Async-signal-safe.
void ReapEnded() noexcept {
  for (std::atomic<pid_t>& slot : g_detached) {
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

// The spawn's two attribute objects, destroyed on every way out.
class SpawnSettings {
 public:
  SpawnSettings() {
    actionsMade_ = posix_spawn_file_actions_init(&actions_) == 0;
    attributesMade_ = posix_spawnattr_init(&attributes_) == 0;
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;
  ~SpawnSettings() {
    if (attributesMade_) posix_spawnattr_destroy(&attributes_);
    if (actionsMade_) posix_spawn_file_actions_destroy(&actions_);
  }
  bool Made() const { return actionsMade_ && attributesMade_; }
  posix_spawn_file_actions_t* Actions() { return &actions_; }
  posix_spawnattr_t* Attributes() { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attributes_{};
  bool actionsMade_ = false;
  bool attributesMade_ = false;
};

}  // namespace

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    End();
    pid_ = std::exchange(other.pid_, -1);
  }
  return *this;
}

ChildProcess::~ChildProcess() { End(); }

std::optional<int> ChildProcess::Wait() noexcept {
  const pid_t pid = std::exchange(pid_, -1);
  if (pid <= 0) return std::nullopt;
  int status = 0;
  pid_t waited = -1;
  do {
    waited = waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  // ECHILD: gone already, the program letting the system reap its children.
  if (waited != pid) return std::nullopt;
  return status;
}

void ChildProcess::End() noexcept {
  if (pid_ <= 0) return;
  // Unreaped, the id is still the child's, even when it has ended.
  kill(pid_, SIGKILL);
  static_cast<void>(Wait());  // killed: its status says nothing
}

pid_t ChildProcess::Detach() noexcept {
  const pid_t pid = std::exchange(pid_, -1);
  if (pid <= 0) return -1;
  std::call_once(g_handlerInstalled, InstallChildHandler);
  if (g_autoReaped) return pid;
  for (std::atomic<pid_t>& slot : g_detached) {
    pid_t expected = 0;
    if (slot.compare_exchange_strong(expected, pid)) break;
  }
  // The child may have ended before it was in the table, its signal
  // finding nothing to reap.
  ReapEnded();
  return pid;
}

Spawned Spawn(const SpawnRequest& request) {
  if (request.program.empty() || request.program.front() != '/') return {{}, EINVAL};

  // Numbers up to the highest one handed are the child's to fill; a source
  // among them is moved above first, so that filling one cannot overwrite
  // a source that is still to be handed.
  int highest = STDERR_FILENO;
  for (const HandedDescriptor& handed : request.handed) {
    if (handed.descriptor < 0 || handed.number < 0) return {{}, EINVAL};
    highest = std::max(highest, handed.number);
  }
  std::vector<OwnedDescriptor> moved;
  std::vector<HandedDescriptor> handed = request.handed;
  for (HandedDescriptor& one : handed) {
    if (std::count_if(request.handed.begin(), request.handed.end(),
                      [&](const HandedDescriptor& other) { return other.number == one.number; }) > 1) {
      return {{}, EINVAL};
    }
    if (one.descriptor > highest) continue;
    OwnedDescriptor copy(fcntl(one.descriptor, F_DUPFD_CLOEXEC, highest + 1));
    if (!copy) return {{}, errno};
    one.descriptor = copy.Get();
    moved.push_back(std::move(copy));
  }

  SpawnSettings settings;
  if (!settings.Made()) return {{}, ENOMEM};
  for (const HandedDescriptor& one : handed) {
    if (const int error = posix_spawn_file_actions_adddup2(settings.Actions(), one.descriptor, one.number))
      return {{}, error};
  }
  // Nothing else of ours: a file or connection a library left open without
  // close-on-exec stays here.
  for (int number = STDERR_FILENO + 1; number <= highest; ++number) {
    if (std::none_of(handed.begin(), handed.end(), [&](const HandedDescriptor& one) { return one.number == number; })) {
      if (const int error = posix_spawn_file_actions_addclose(settings.Actions(), number)) return {{}, error};
    }
  }
  if (const int error = posix_spawn_file_actions_addclosefrom_np(settings.Actions(), highest + 1)) return {{}, error};

  sigset_t none;
  sigemptyset(&none);
  sigset_t every;
  sigfillset(&every);
  posix_spawnattr_setsigmask(settings.Attributes(), &none);
  posix_spawnattr_setsigdefault(settings.Attributes(), &every);
  posix_spawnattr_setflags(settings.Attributes(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> words;
  words.reserve(request.arguments.size() + 1);
  words.push_back(request.program);
  words.insert(words.end(), request.arguments.begin(), request.arguments.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  if (const int error =
          posix_spawn(&pid, request.program.c_str(), settings.Actions(), settings.Attributes(), argv.data(), environ)) {
    return {{}, error};
  }
  return {ChildProcess(pid), 0};
}

}  // namespace vitrine
