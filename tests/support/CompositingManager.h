#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include "tests/support/TestClient.h"

namespace vitrine::testing {

// Runs xcompmgr for as long as it lives; it counts as running once it owns
// the compositing manager selection of screen 0. Reads the events of
// `client`'s connection while it starts and stops, so make it before the
// test's windows and end it after them.
class CompositingManager {
 public:
  explicit CompositingManager(TestClient& client);
  CompositingManager(const CompositingManager&) = delete;
  CompositingManager& operator=(const CompositingManager&) = delete;
  // Stops xcompmgr and waits until the server has let go of its selection,
  // so that the next test can start one of its own.
  ~CompositingManager();

  bool Running() const { return running_; }

 private:
  bool SelectionOwned();
  // Handles the connection's events until the selection is owned (or free),
  // xcompmgr died or a bound passed; true when it came to pass.
  bool WaitUntilOwned(bool owned);
  // Waits, boundedly, until the server keeps a new window's pixmap.
  bool WaitUntilRedirecting();

  TestClient& client_;
  xcb_atom_t selection_ = XCB_ATOM_NONE;
  int selectionEvent_ = -1;
  pid_t pid_ = -1;
  int exited_ = -1;  // a pidfd: readable once xcompmgr has ended
  bool running_ = false;
};

}  // namespace vitrine::testing
