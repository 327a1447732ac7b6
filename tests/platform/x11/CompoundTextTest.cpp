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
      {"Greek in GR", "xterm \x1B-F\xE1\xE2\xE3", 254, "xterm αβγ"},
      {"Latin-2 and Latin-1 in turn",
       "\x1B-B\xA3\x1B-A\xF3"
       "d\x1B-B\xBC",
       254, "Łódź"},
      {"Latin-9, Latin-8 and the Baltic set", "\x1B-b\xA4\x1B-_\xB8\x1B-Y\xB4", 254, "€ẁ“"},
      {"JIS X 0208 in GL, then ASCII again", "\x1B$(BF|K\\8l\x1B(B!", 254, "日本語!"},
      {"its older designation", "\x1B$BF|", 254, "日"},
      {"KS C 5601 in GL and in GR", "\x1B$(CGQ\x1B$)C\xC7\xD1", 254, "한한"},
      {"GB 2312 then JIS X 0208", "\x1B$(A<r\x1B$(BBN", 254, "简体"},
      {"JIS X 0212", "\x1B$(D\x30\x21", 254, "丂"},
      {"CNS 11643 plane 2", "\x1B$(H\x21\x21", 254, "乂"},
      {"a JIS X 0213 character of two code points", "\x1B$(Q\x24\x77", 254, "\xE3\x81\x8B\xE3\x82\x9A"},
      {"JIS X 0201: katakana in GR, Roman in GL", "\x1B)I\xB1\xB2\x1B(J\\", 254, "ｱｲ¥"},
      {"two-byte set with no decoder: one replacement a character", "\x1B$(E\x30\x21\x30\x22\x1B(B!", 254,
       kFffd + kFffd + "!"},
      {"a character cut short by an escape", "\x1B$(B\x46\x1B(Bx", 254, kFffd + "x"},
      {"a character cut short by the end", "\x1B$(BF|F", 254, "日" + kFffd},
      {"a code with no character in its set", "\x1B$(B\x7E\x7E", 254, kFffd},
      {"unknown 96-character set in GR", "\x1B-~\xA1z", 254, kFffd + "z"},
      {"direction sequences dropped", "\x9B\x32]abc\x9B]", 254, "abc"},
      {"extended segment, two bytes a character",
       "\x1B%/2\x80\x89"
       "big5-0\x02\xA4\xA4"
       "ok",
       254, "中ok"},
      {"extended segment, one byte a character",
       "\x1B%/1\x80\x8A"
       "koi8-r\x02\xF0\xD2\xC9",
       254, "При"},
      {"extended segment of varying width, a bad byte inside",
       "\x1B%/0\x80\x8C"
       "big5-0\x02\xA4\xA4\xFF\xA4\xA4",
       254, "中" + kFffd + "中"},
      {"extended segment of an unknown encoding",
       "\x1B%/2\x80\x8B"
       "nosuch\x02\xA4\xA4\xA4\xA4"
       "ok",
       254, kFffd + kFffd + "ok"},
      {"extended segment whose name is a path",
       "\x1B%/1\x80\x86"
       "../x\x02\xA4"
       "ok",
       254, kFffd + "ok"},
      {"extended segment longer than the text",
       "\x1B%/1\x80\xFF"
       "koi8-r\x02\xF0",
       254, "П"},
      {"escape cut short", "ab\x1B$", 254, "ab"},
      {"stops at a null byte", std::string("ab\0cd", 5), 254, "ab"},
      {"cut counts characters", "Gr\xFC\xDF", 3, "Gr\xC3\xBC"},
      {"cut inside a UTF-8 segment", "\x1B%G\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xC3\xA9\xC3\xA9"},
      {"cut inside a two-byte set", "\x1B$(BF|K\\8l", 2, "日本"},
      {"cut inside a character of two code points", "a\x1B$(Q\x24\x77", 2, "a\xE3\x81\x8B"},
  };
  for (const auto& c : cases) EXPECT_EQ(CompoundTextToUtf8(c.bytes, c.maxChars), c.expected) << c.name;
}

// A title is another program's: a long run of designations, segments and
// characters cut short is read once through, each piece as on its own.
TEST(CompoundTextToUtf8, ALongHostileRunReadsEachPieceAsOnItsOwn) {
  const std::string piece =
      "\x1B$(B\x46"                    // a character cut short
      "\x1B-F\xE1"                     // Greek
      "\x1B%/1\x80\x88koi8-r\x02\xF0"  // an extended segment
      "\x1B%G\xFF\x1B%@"               // a bad UTF-8 segment
      "\x9B]";                         // direction
  const std::string shown = kFffd + "α" + "П" + kFffd;
  std::string bytes;
  std::string expected;
  for (int k = 0; k < 20000; ++k) {
    bytes += piece;
    expected += shown;
  }
  EXPECT_EQ(CompoundTextToUtf8(bytes, 1 << 20), expected);
}

}  // namespace
}  // namespace vitrine
