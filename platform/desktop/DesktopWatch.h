#pragma once

#include <memory>

#include "platform/desktop/WindowHierarchy.h"

namespace vitrine {

// Listens to the desktop for windows that appear, vanish, are mapped,
// unmapped, restacked, reparented or renamed, for as long as it exists; the
// server stops telling once it is gone.
class DesktopWatch {
 public:
  virtual ~DesktopWatch() = default;

  // The descriptor to wait on for readability between calls of Drain; -1
  // when the watch has lost its server.
  virtual int Descriptor() const = 0;
  // Reads what has arrived, without waiting long: the events, then one
  // round of the reads they ask for. True when the tree may have changed
  // since the last call.
  virtual bool Drain() = 0;
  // Reads are still owed for what was heard: call Drain again soon, even
  // though the descriptor may not wake (what came during its reads is
  // taken already).
  virtual bool Pending() const = 0;
  // Forgets what was heard and reads the whole desktop from the server
  // again, for a walk that must show the server's own state.
  virtual void Reread() = 0;
  // The desktop as the watch has heard it, for a walk, without asking the
  // server; valid until the next call of Drain. Null when the watch has
  // lost track of it: the caller then takes a fresh snapshot instead.
  virtual std::unique_ptr<WindowHierarchy> Heard() { return nullptr; }
};

}  // namespace vitrine
