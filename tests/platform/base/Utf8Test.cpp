#include "platform/base/Utf8.h"

#include <gtest/gtest.h>

namespace vitrine {
namespace {

struct Utf8Case {
  const char* name;
  std::string bytes;
  int maxChars;
  std::string expected;
};

const std::string kFffd = "\xEF\xBF\xBD";

TEST(SanitizeUtf8, TableOfCases) {
  const Utf8Case cases[] = {
      {"plain ASCII", "Report", 254, "Report"},
      {"cut counts characters, not bytes", "\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xC3\xA9\xC3\xA9"},
      {"never cuts inside a sequence", "a\xE2\x82\xAC", 2, "a\xE2\x82\xAC"},
      {"four-byte sequence kept", "\xF0\x9F\x98\x80", 1, "\xF0\x9F\x98\x80"},
      {"stray continuation byte",
       "a\x80"
       "b",
       254, "a" + kFffd + "b"},
      {"truncated sequence at the end", "a\xE2\x82", 254, "a" + kFffd + kFffd},
      {"overlong encoding", "\xC0\xAF", 254, kFffd + kFffd},
      {"surrogate", "\xED\xA0\x80", 254, kFffd + kFffd + kFffd},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 254, kFffd + kFffd + kFffd + kFffd},
      {"stops at a null byte", std::string("ab\0cd", 5), 254, "ab"},
      {"replacement counts as one character", "\xFF\xFFxyz", 3, kFffd + kFffd + "x"},
      {"zero characters", "abc", 0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SanitizeUtf8(c.bytes, c.maxChars), c.expected) << c.name;
    // Valid exactly when nothing was replaced.
    EXPECT_EQ(IsValidUtf8(c.bytes, c.maxChars), c.expected.find(kFffd) == std::string::npos) << c.name;
  }
}

TEST(IsValidUtf8, OnlyTheCharactersUsedCount) {
  EXPECT_TRUE(IsValidUtf8("\xC3\xA9\xC3\xA9", 2));
  // A read that stops inside a sequence after the characters used.
  EXPECT_TRUE(IsValidUtf8("ab\xE2\x82", 2));
  EXPECT_FALSE(IsValidUtf8("ab\xE2\x82", 3));
  EXPECT_TRUE(IsValidUtf8(std::string("ok\0\xFF", 4), 254));
  EXPECT_FALSE(IsValidUtf8("\xFF", 254));
}

TEST(Latin1ToUtf8, WidensHighBytes) {
  EXPECT_EQ(Latin1ToUtf8("caf\xE9"), "caf\xC3\xA9");
  EXPECT_EQ(Latin1ToUtf8(std::string("a\0b", 3)), "a");
}

}  // namespace
}  // namespace vitrine
