// Feeds arbitrary bytes as an executable file: the section lookup in memory,
// and ReadFileVersion on the same bytes as a real (memory-backed) file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/FileVersion.h"
#include "platform/version/ElfSection.h"
#include "platform/version/VersionInfo.h"

namespace {

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "version_elf_fuzzer: %s\n", what);
    std::abort();
  }
}

// One memory file for the whole run, rewritten for each input.
int MemoryFile() {
  static const int fd = [] {
    const int created = ::memfd_create("version_elf_fuzzer", MFD_CLOEXEC);
    Require(created >= 0, "memfd_create failed");
    return created;
  }();
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const vitrine::MemoryByteSource bytes({data, size});
  if (const auto extent = vitrine::FindElfSection(bytes, vitrine::kVersionSectionName)) {
    Require(extent->offset <= size && extent->size <= size - extent->offset, "section outside the file");
  }

  const int fd = MemoryFile();
  Require(::ftruncate(fd, 0) == 0, "ftruncate failed");
  Require(::pwrite(fd, data, size, 0) == static_cast<ssize_t>(size), "pwrite failed");
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  std::uint32_t handle = 0;
  Require(vitrine::GetFileVersionInfoSizeA(path, handle) <= vitrine::kMaxVersionInfoSize, "size above the cap");
  vitrine::ReadFileVersion(path);
  return 0;
}
