// Stands in for the desktop's opener in the tests: writes its arguments,
// each followed by a NUL byte, to the descriptor VITRINE_PROBE_FD names,
// then waits until the descriptor VITRINE_PROBE_HOLD_FD names reaches its
// end (the test lets it go), and exits.
#include <unistd.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  const char* out = std::getenv("VITRINE_PROBE_FD");
  const char* hold = std::getenv("VITRINE_PROBE_HOLD_FD");
  if (out == nullptr) return 2;
  const int fd = std::atoi(out);
  for (int i = 1; i < argc; ++i) {
    if (write(fd, argv[i], std::strlen(argv[i]) + 1) < 0) return 3;
  }
  close(fd);
  if (hold != nullptr) {
    char byte;
    while (read(std::atoi(hold), &byte, 1) > 0) {
    }
  }
  return 0;
}
