#include "platform/x11/CompoundText.h"

#include <gtest/gtest.h>

#include <string>

namespace vitrine {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

struct CompoundCase {
  const char* name;
  std::string bytes;
  int maxChars;
  std::string expected;
};

TEST(CompoundTextToUtf8, TableOfCases) {
  const CompoundCase cases[] = {
      {"ASCII as it is", "xterm", 254, "xterm"},
      {"right half is Latin-1 at start", "Gr\xFC\xDF", 254, "Gr\xC3\xBC\xC3\x9F"},
      {"Latin-1 designated again", "\x1B-Acaf\xE9", 254, "caf\xC3\xA9"},
      {"UTF-8 segment",
       "a\x1B%G\xE2\x82\xAC\x1B%@"
       "b",
       254,
       "a\xE2\x82\xAC"
       "b"},
      {"UTF-8 segment to the end", "\x1B%G\xCE\xA9", 254, "\xCE\xA9"},
      {"invalid bytes inside a UTF-8 segment", "\x1B%G\xFF\x1B%@", 254, kFffd},
      {"two-byte set: one replacement a character", "\x1B$(B\x30\x21\x30\x22\x1B(B!", 254, kFffd + kFffd + "!"},
      {"other 96-character set in GR", "\x1B-B\xA1z", 254, kFffd + "z"},
      {"direction sequences dropped", "\x9B\x32]abc\x9B]", 254, "abc"},
      {"extended segment of a named encoding",
       "\x1B%/1\x80\x87"
       "big5\x02\xA4\xA4"
       "ok",
       254, kFffd + "ok"},
      {"escape cut short", "ab\x1B$", 254, "ab"},
      {"stops at a null byte", std::string("ab\0cd", 5), 254, "ab"},
      {"cut counts characters", "Gr\xFC\xDF", 3, "Gr\xC3\xBC"},
      {"cut inside a UTF-8 segment", "\x1B%G\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xC3\xA9\xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(CompoundTextToUtf8(c.bytes, c.maxChars), c.expected) << c.name;
}

}  // namespace
}  // namespace vitrine
