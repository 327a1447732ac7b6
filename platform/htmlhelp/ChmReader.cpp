// The help file reader: a process of its own that opens the help file on
// its standard input with chmlib and writes every stored file to its
// standard output (ChmStream.h). chmlib trusts the file's headers (a
// damaged field divides by zero or reads out of bounds); here such a fault
// ends this process only, and the help engine reports a help file that
// cannot be read.
#include <sys/resource.h>
#include <unistd.h>

#include <chm_lib.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/htmlhelp/ChmStream.h"

namespace {

using namespace vitrine::chm_stream;

bool WriteAll(const void* data, std::size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(STDOUT_FILENO, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

template <typename T>
bool WriteLe(T value) {
  unsigned char bytes[sizeof(T)];
  for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
  return WriteAll(bytes, sizeof(T));
}

int Collect(chmFile*, chmUnitInfo* unit, void* context) {
  // Directories and the archive's own storage ("::DataSpace/...") are not
  // files of the help file.
  const std::size_t length = strnlen(unit->path, CHM_MAX_PATHLEN + 1);
  if ((unit->flags & CHM_ENUMERATE_FILES) != 0 && length > 1 && unit->path[0] == '/' && length <= kMaxPathLength) {
    static_cast<std::vector<chmUnitInfo>*>(context)->push_back(*unit);
  }
  return CHM_ENUMERATOR_CONTINUE;
}

}  // namespace

int main() {
  // A fault leaves no core file behind, and a file that makes chmlib spin
  // ends here too (the engine stops waiting well before).
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  const rlimit cpu{20, 20};
  setrlimit(RLIMIT_CPU, &cpu);

  chmFile* file = chm_open("/proc/self/fd/0");
  if (file == nullptr) return 1;
  std::vector<chmUnitInfo> units;
  chm_enumerate(file, CHM_ENUMERATE_ALL, Collect, &units);
  std::uint64_t total = 0;
  std::string bytes;
  for (chmUnitInfo& unit : units) {
    if (unit.length > kMaxObjectSize) continue;
    total += unit.length;
    if (total > kMaxTotalSize) return 1;
    bytes.assign(static_cast<std::size_t>(unit.length), '\0');
    if (unit.length > 0) {
      const LONGINT64 read = chm_retrieve_object(file, &unit, reinterpret_cast<unsigned char*>(bytes.data()), 0,
                                                 static_cast<LONGINT64>(unit.length));
      // A stored file that cannot be read is left out; the others stay.
      if (read != static_cast<LONGINT64>(unit.length)) continue;
    }
    const std::size_t pathLength = strnlen(unit.path, CHM_MAX_PATHLEN + 1);
    if (!WriteLe(static_cast<std::uint32_t>(pathLength)) || !WriteAll(unit.path, pathLength) ||
        !WriteLe(static_cast<std::uint64_t>(bytes.size())) || !WriteAll(bytes.data(), bytes.size())) {
      return 1;
    }
  }
  chm_close(file);
  return WriteLe(kEnd) ? 0 : 1;
}
