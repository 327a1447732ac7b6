#pragma once

#include <sys/types.h>

#include "tests/support/TestClient.h"

namespace vitrine::testing {

// Runs xcompmgr for as long as it lives; it counts as running once it owns
// the compositing manager selection of screen 0.
class CompositingManager {
 public:
  explicit CompositingManager(TestClient& client);
  CompositingManager(const CompositingManager&) = delete;
  CompositingManager& operator=(const CompositingManager&) = delete;
  ~CompositingManager();

  bool Running() const { return running_; }

 private:
  pid_t pid_ = -1;
  bool running_ = false;
};

}  // namespace vitrine::testing
