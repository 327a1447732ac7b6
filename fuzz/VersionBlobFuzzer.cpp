// Feeds arbitrary bytes to the version information lookup as if
// GetFileVersionInfoA had filled them in.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/version/VersionInfo.h"

namespace {

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "version_blob_fuzzer: %s\n", what);
    std::abort();
  }
}

// A successful query's value must lie inside the buffer, a text must end in it.
void CheckQuery(const std::vector<std::uint8_t>& info, const std::string& path) {
  const std::uint8_t* value = nullptr;
  std::uint32_t length = 0;
  if (!vitrine::VerQueryValueA(info, path, value, length)) return;
  Require(value >= info.data() && length <= static_cast<std::size_t>(info.data() + info.size() - value),
          "value outside the buffer");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact-size copy so that any read past the end is an ASan report.
  const std::vector<std::uint8_t> info(data, data + size);
  vitrine::IsWellFormedVersionInfo(info);

  CheckQuery(info, "\\");
  CheckQuery(info, "\\StringFileInfo\\040D04E7\\FileVersion");
  CheckQuery(info, "\\StringFileInfo");
  const std::uint8_t* value = nullptr;
  std::uint32_t length = 0;
  if (vitrine::VerQueryValueA(info, "\\VarFileInfo\\Translation", value, length)) {
    Require(value >= info.data() && length <= static_cast<std::size_t>(info.data() + info.size() - value),
            "translations outside the buffer");
    for (const std::uint32_t entry : vitrine::DecodeTranslations({value, length})) {
      char key[9];
      std::snprintf(key, sizeof key, "%04X%04X", static_cast<unsigned>(entry & 0xFFFF),
                    static_cast<unsigned>(entry >> 16));
      CheckQuery(info, std::string("\\StringFileInfo\\") + key + "\\FileVersion");
    }
  }
  return 0;
}
