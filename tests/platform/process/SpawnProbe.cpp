// What a program started by Spawn (platform/process/ChildProcess.h) was
// given, written to its standard output: the descriptors it started with,
// the signals it ignores and blocks (/proc's SigIgn and SigBlk masks), then,
// for each argument, a descriptor number, that descriptor's content up to
// its end. A line each: "descriptors: 0 1 2", "ignored: <hex>",
// "blocked: <hex>", "<n>: <content>".
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool WriteAll(const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    const ssize_t n = write(STDOUT_FILENO, text.data() + at, text.size() - at);
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

std::string StatusField(const char* name) {
  std::string value;
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
      if (std::strncmp(line, name, std::strlen(name)) == 0) value = line + std::strlen(name);
    }
    std::fclose(status);
  }
  while (!value.empty() && (value.front() == '\t' || value.front() == ' ')) value.erase(0, 1);
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

}  // namespace

int main(int argc, char** argv) {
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
  // Apart, so that a test knows the probe runs before it reads any of the
  // descriptors it names, which may never end.
  if (!WriteAll("descriptors: " + descriptors + "\nignored: " + StatusField("SigIgn:") +
                "\nblocked: " + StatusField("SigBlk:") + "\n")) {
    return 3;
  }
  for (int i = 1; i < argc; ++i) {
    const int fd = std::atoi(argv[i]);
    std::string content;
    char buffer[256];
    ssize_t n = 0;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) content.append(buffer, static_cast<std::size_t>(n));
    if (!WriteAll(std::string(argv[i]) + ": " + content + "\n")) return 3;
  }
  return 0;
}
