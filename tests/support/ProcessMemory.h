#pragma once

// The memory processes have from the system, as /proc shows it: for tests
// that check that memory given up really goes back.

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator keeps blocks the program freed for a while, to
// catch uses after the free; it hands them back to the system on request.
extern "C" void __sanitizer_purge_allocator();
#endif

namespace vitrine::testing {

// Freed blocks that an allocator of the build keeps go back to the system.
inline void PurgeFreedBlocks() {
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_purge_allocator();
#endif
}

// The memory this process has from the system for its own data, in bytes,
// once freed blocks are purged: its resident private pages, and the whole
// of each memory file or System V segment it maps (the X server writes a
// picture into one; its pages exist whether or not this process has
// touched them).
inline std::size_t HeldBytes() {
  PurgeFreedBlocks();
  std::ifstream smaps("/proc/self/smaps");
  std::size_t kb = 0;
  bool shared = false;
  std::string line;
  while (std::getline(smaps, line)) {
    std::istringstream fields(line);
    std::string first;
    fields >> first;
    if (first.empty()) continue;
    if (first.back() != ':') {
      // A mapping's first line: its range, and maybe a name.
      shared = line.find("/memfd:") != std::string::npos || line.find("/SYSV") != std::string::npos;
      continue;
    }
    std::size_t value = 0;
    fields >> value;
    if (shared ? first == "Size:" : first == "Private_Dirty:") kb += value;
  }
  return kb * 1024;
}

// The shared memory the test's X server has resident, in bytes
// (scripts/with-display names its process); 0 when it cannot be read.
inline std::size_t ServerSharedBytes() {
  const char* pid = std::getenv("VITRINE_XSERVER_PID");
  if (pid == nullptr) return 0;
  std::ifstream status(std::string("/proc/") + pid + "/status");
  std::string field;
  while (status >> field) {
    if (field == "RssShmem:") {
      std::size_t kb = 0;
      status >> kb;
      return kb * 1024;
    }
    status.ignore(1 << 16, '\n');
  }
  return 0;
}

}  // namespace vitrine::testing
