#pragma once

// The one way the program starts another program: posix_spawn of an
// absolute path, never through a shell, with nothing of this process but
// what the caller hands over, and the child owned until it is reaped.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace vitrine {

// A descriptor of this process (`descriptor`) that the started program
// gets as its descriptor `number`.
struct HandedDescriptor {
  int descriptor = -1;
  int number = -1;
};

struct SpawnRequest {
  // An absolute path: nothing is looked for in PATH or the current folder.
  std::string program;
  // The arguments after the program's own name, passed as they are.
  std::vector<std::string> arguments;
  // What the program gets besides this process's standard input, output
  // and error; handing one of those three numbers replaces it. Every other
  // descriptor is closed in the child, close-on-exec or not.
  std::vector<HandedDescriptor> handed;
};

struct Spawned;

// A started program, reaped by its owner. The child starts with every
// signal's disposition at its default (but for the two the C library keeps
// for itself) and no signal blocked, whatever this process ignores or
// blocks (it ignores SIGPIPE and SIGXFSZ so that its writes report them; a
// child gets the usual ones).
class ChildProcess {
 public:
  ChildProcess() noexcept = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  // Ends (End) a child still owned.
  ~ChildProcess();

  // The child's process id while it is owned, else -1.
  pid_t Id() const noexcept { return pid_; }
  explicit operator bool() const noexcept { return pid_ > 0; }

  // Waits for the child to end and reaps it: its wait status (as waitpid
  // gives it), or nothing when the system reaped it already (SIGCHLD
  // ignored) or none is owned. It is no longer owned afterwards.
  std::optional<int> Wait() noexcept;

  // Kills the child (SIGKILL) and reaps it; nothing when none is owned.
  void End() noexcept;

  // Lets the child run on its own: it is reaped whenever it ends, by a
  // SIGCHLD handler installed at the first detach, which passes every
  // signal on to the handler it found. Returns its process id; it is no
  // longer owned afterwards.
  pid_t Detach() noexcept;

 private:
  friend Spawned Spawn(const SpawnRequest& request);
  explicit ChildProcess(pid_t pid) noexcept : pid_(pid) {}

  pid_t pid_ = -1;
};

// What Spawn did: the child, or why there is none.
struct Spawned {
  ChildProcess child;
  // 0 when the child runs the program, else the errno: EINVAL for a path
  // that is not absolute or a descriptor that cannot be handed, and what
  // the exec said (ENOENT for a missing program, EACCES for one that may
  // not be run, ...).
  int error = 0;
};

// Starts `request.program`. Returns once the child runs the program or the
// exec has failed; it never waits for the program itself.
[[nodiscard]] Spawned Spawn(const SpawnRequest& request);

}  // namespace vitrine
