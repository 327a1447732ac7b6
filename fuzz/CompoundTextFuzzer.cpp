// Feeds arbitrary bytes to the COMPOUND_TEXT reader as if another program
// had set them as its window's title.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/base/Utf8.h"
#include "platform/x11/CompoundText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const int maxChars : {254, 3}) {
    const std::string text = vitrine::CompoundTextToUtf8(bytes, maxChars);
    if (!vitrine::IsValidUtf8(text, 1 << 30) || vitrine::Utf8Length(text) > maxChars ||
        text.find('\0') != std::string::npos) {
      std::fprintf(stderr, "compound_text_fuzzer: not valid UTF-8 of at most %d characters\n", maxChars);
      std::abort();
    }
  }
  return 0;
}
