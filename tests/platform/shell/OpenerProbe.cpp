// Stands in for the desktop's opener in the tests (tests/support/
// OpenerProbe.h): writes to the FIFO "args" in the folder VITRINE_PROBE_DIR
// names the number of its arguments, each argument, the descriptors it
// was started with and the mask of signals it ignores (SigIgn), each
// followed by a NUL byte; then waits until the FIFO
// "hold" there has no writer left (the test lets it go), and exits.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  const char* folder = std::getenv("VITRINE_PROBE_DIR");
  if (folder == nullptr) return 2;
  // Listed before this program opens anything of its own.
  std::string descriptors;
  if (DIR* fds = opendir("/proc/self/fd")) {
    while (const dirent* entry = readdir(fds)) {
      if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == dirfd(fds)) continue;
      descriptors += descriptors.empty() ? "" : " ";
      descriptors += entry->d_name;
    }
    closedir(fds);
  }
  std::string report = std::to_string(argc - 1) + '\0';
  for (int i = 1; i < argc; ++i) report += std::string(argv[i]) + '\0';
  report += descriptors + '\0';
  std::string ignored;
  if (FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
      if (std::strncmp(line, "SigIgn:", 7) == 0) ignored = std::string(line + 7);
    }
    std::fclose(status);
  }
  while (!ignored.empty() && (ignored.front() == '\t' || ignored.front() == ' ')) ignored.erase(0, 1);
  while (!ignored.empty() && ignored.back() == '\n') ignored.pop_back();
  report += ignored + '\0';
  const int out = open((std::string(folder) + "/args").c_str(), O_WRONLY | O_CLOEXEC);
  if (out < 0) return 3;
  for (std::size_t at = 0; at < report.size();) {
    const ssize_t n = write(out, report.data() + at, report.size() - at);
    if (n <= 0) return 3;
    at += static_cast<std::size_t>(n);
  }
  close(out);
  // Not blocking at the opening: when the test has let go already there is
  // no writer, and the first read ends the wait.
  const int hold = open((std::string(folder) + "/hold").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (hold < 0) return 4;
  fcntl(hold, F_SETFL, 0);
  char byte;
  while (read(hold, &byte, 1) > 0) {
  }
  return 0;
}
