#pragma once

// The test's end of the opener probe (tests/platform/shell/OpenerProbe.cpp), set as
// the desktop's opener while this lives: what the probe was started with
// (its arguments, its descriptors), and its release. Plain POSIX.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/shell/ShellExecute.h"

namespace vitrine::testing {

class OpenerProbe {
 public:
  // `program`: the probe's executable.
  explicit OpenerProbe(const std::string& program) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vitrine-probe-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    folder_ = pattern;
    mkfifo((folder_ + "/args").c_str(), 0600);
    mkfifo((folder_ + "/hold").c_str(), 0600);
    // Read and write, both: each opens at once; "args" never reads as
    // ended between two probes, and a probe's wait on "hold" ends when
    // this end closes. Close-on-exec: no child of the test holds them.
    args_ = open((folder_ + "/args").c_str(), O_RDWR | O_CLOEXEC);
    hold_ = open((folder_ + "/hold").c_str(), O_RDWR | O_CLOEXEC);
    setenv("VITRINE_PROBE_DIR", folder_.c_str(), 1);
    SetDesktopOpener(program);
  }
  OpenerProbe(const OpenerProbe&) = delete;
  OpenerProbe& operator=(const OpenerProbe&) = delete;
  ~OpenerProbe() {
    Release();
    if (args_ >= 0) close(args_);
    SetDesktopOpener("");
    unsetenv("VITRINE_PROBE_DIR");
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }

  const std::string& Folder() const { return folder_; }

  struct Report {
    std::vector<std::string> arguments;
    std::string descriptors;  // "0 1 2": the probe's open descriptors
    std::string ignored;      // the signals it ignores, /proc's SigIgn mask
  };
  // What the next started probe wrote; empty arguments and descriptors
  // when none wrote within 10 s.
  Report Next() {
    std::vector<std::string> fields;
    std::size_t wanted = 0;
    std::string partial;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (fields.empty() || fields.size() < wanted) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      pollfd ready{args_, POLLIN, 0};
      // An ended child's SIGCHLD breaks the wait off, and it goes on.
      const int polled = left > 0 ? poll(&ready, 1, static_cast<int>(left)) : 0;
      if (polled < 0 && errno == EINTR) continue;
      if (polled <= 0) return {};
      std::array<char, 4096> buffer;
      const ssize_t n = read(args_, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return {};
      for (ssize_t i = 0; i < n; ++i) {
        if (buffer[static_cast<std::size_t>(i)] != '\0') {
          partial += buffer[static_cast<std::size_t>(i)];
          continue;
        }
        fields.push_back(partial);
        partial.clear();
        if (fields.size() == 1) wanted = 1 + std::stoul(fields[0]) + 2;
      }
    }
    return {std::vector<std::string>(fields.begin() + 1, fields.end() - 2), fields[fields.size() - 2], fields.back()};
  }

  // Lets every probe started so far end.
  void Release() {
    if (hold_ >= 0) close(hold_);
    hold_ = -1;
  }

 private:
  std::string folder_;
  int args_ = -1;
  int hold_ = -1;
};

}  // namespace vitrine::testing
