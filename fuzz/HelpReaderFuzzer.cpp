// Feeds arbitrary bytes to the help reader as a help file (read by the
// reader process, whose faults must stay there), then the contents and
// index it names to the sitemap reader, and the bytes themselves to the
// sitemap reader as well; the bytes and the first page to the page bounds.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/htmlhelp/ChmFile.h"
#include "platform/htmlhelp/PageBounds.h"
#include "platform/htmlhelp/SiteMap.h"

namespace {

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "help_reader_fuzzer: %s\n", what);
    std::abort();
  }
}

// Entries as deep as the reader keeps them, no deeper.
void CheckDepth(const std::vector<vitrine::SiteMapEntry>& entries) {
  std::vector<std::pair<const std::vector<vitrine::SiteMapEntry>*, int>> stack{{&entries, 1}};
  while (!stack.empty()) {
    const auto [list, depth] = stack.back();
    stack.pop_back();
    Require(depth <= vitrine::kMaxSiteMapDepth, "entries nested deeper than kept");
    for (const vitrine::SiteMapEntry& entry : *list) {
      if (!entry.children.empty()) stack.push_back({&entry.children, depth + 1});
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const int file = memfd_create("help", MFD_CLOEXEC);
  Require(file >= 0, "no memory file");
  Require(ftruncate(file, 0) == 0 && (size == 0 || pwrite(file, data, size, 0) == static_cast<ssize_t>(size)),
          "cannot write the memory file");
  const std::string path = "/proc/self/fd/" + std::to_string(file);

  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckDepth(vitrine::ParseSiteMap(bytes));
  // Beyond the size bound, nothing else is looked at.
  const std::optional<std::string> beyond = vitrine::PageBeyondBounds(bytes);
  Require(size <= vitrine::kMaxPageBytes || (beyond && beyond->starts_with("it is larger")), "a large page passed");
  if (const auto chm = vitrine::ChmFile::Open(path, VITRINE_HELP_READER)) {
    const vitrine::ChmFile::Description& description = chm->Describe();
    for (const std::string* sitemap : {&description.contentsFile, &description.indexFile}) {
      if (const auto sitemapBytes = chm->Read(*sitemap)) CheckDepth(vitrine::ParseSiteMap(*sitemapBytes));
    }
    if (const auto page = chm->Read(description.defaultTopic)) vitrine::PageBeyondBounds(*page);
  }
  return 0;
}
