#include "platform/qt/ShownText.h"

#include <gtest/gtest.h>

#include <string>

namespace vitrine {
namespace {

struct ShownCase {
  const char* name;
  std::u16string text;
  std::u16string shown;
};
void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.name; }

class ShownTextTable : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShownTextTable, ReplacesLayoutControlsOnly) {
  const ShownCase& c = GetParam();
  EXPECT_EQ(ShownText(QStringView(c.text)), QString::fromStdU16String(c.shown));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ShownTextTable,
    ::testing::Values(
        ShownCase{"PlainTextStays", u"xclock  \u00e9t\u00e9 \u65e5\u672c", u"xclock  \u00e9t\u00e9 \u65e5\u672c"},
        ShownCase{"RightToLeftOverrideCannotDisguiseAName", u"E2 invoice\u202egpj.exe", u"E2 invoice\ufffdgpj.exe"},
        ShownCase{"EmbeddingsAndPopDirectional", u"\u202aa\u202bb\u202cc\u202dd", u"\ufffda\ufffdb\ufffdc\ufffdd"},
        ShownCase{"Isolates", u"\u2066a\u2067b\u2068c\u2069", u"\ufffda\ufffdb\ufffdc\ufffd"},
        ShownCase{"LineFeedAndCarriageReturn", u"two\r\nlines", u"two\ufffd\ufffdlines"},
        ShownCase{"TabAndOtherC0",
                  std::u16string(u"a\tb\x01"
                                 u"c\x1f",
                                 6),
                  u"a\ufffdb\ufffdc\ufffd"},
        ShownCase{"NullInside", std::u16string(u"a\0b", 3), u"a\ufffdb"},
        ShownCase{"DeleteAndC1",
                  u"a\x7f"
                  u"b\x80"
                  u"c\x85"
                  u"d\x9f",
                  u"a\ufffdb\ufffdc\ufffdd\ufffd"},
        ShownCase{"LineAndParagraphSeparators", u"one\u2028two\u2029three", u"one\ufffdtwo\ufffdthree"},
        // The marks reorder a title as the embeddings do.
        ShownCase{"DirectionMarks", u"J3 rlm\u200f(1) alm\u061c(2) 123 lrm\u200e.",
                  u"J3 rlm\ufffd(1) alm\ufffd(2) 123 lrm\ufffd."},
        // Combining and joining marks and the neighbours of the replaced
        // characters are text.
        ShownCase{"NeighboursStay", u"\u00a0\u061b\u061d\u200d\u2027\u202f\u2065\u206a e\u0301",
                  u"\u00a0\u061b\u061d\u200d\u2027\u202f\u2065\u206a e\u0301"},
        ShownCase{"SurrogatePairsStay", u"\U0001F600", u"\U0001F600"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ShownText, FromUtf8) { EXPECT_EQ(ShownText(std::string("a\nb\xe2\x80\xae")), QStringLiteral("a\uFFFDb\uFFFD")); }

}  // namespace
}  // namespace vitrine
