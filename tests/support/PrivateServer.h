#pragma once

#include <sys/types.h>

#include <string>

namespace vitrine::testing {

// An X server (Xvfb) of the test's own, with no window manager, for as long
// as this object lives; DISPLAY names it meanwhile, so every client the
// test opens afterwards talks to it. For desktops the shared test server
// cannot show: no window manager, or one of the test's own.
class PrivateServer {
 public:
  PrivateServer();
  PrivateServer(const PrivateServer&) = delete;
  PrivateServer& operator=(const PrivateServer&) = delete;
  // Stops the server and gives DISPLAY its old value back.
  ~PrivateServer();

  // False when the server did not start; Error() says why.
  bool Ok() const { return !display_.empty(); }
  const std::string& Error() const { return error_; }
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
  std::string error_;
  std::string oldDisplay_;
  bool hadDisplay_ = false;
};

}  // namespace vitrine::testing
