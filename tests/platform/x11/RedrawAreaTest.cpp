// The area a redraw is waited for, less what has been drawn: checked pixel
// by pixel against the plain set of pixels.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "platform/x11/XcbDrawingWatch.h"

namespace vitrine {
namespace {

using Pixels = std::set<std::pair<int, int>>;

Pixels Of(const std::vector<PixelArea>& area) {
  Pixels pixels;
  for (const PixelArea& a : area) {
    for (int y = a.y; y < a.y + a.height; ++y) {
      for (int x = a.x; x < a.x + a.width; ++x) pixels.emplace(x, y);
    }
  }
  return pixels;
}

struct SubtractCase {
  const char* name;
  std::vector<PixelArea> area;
  std::vector<PixelArea> taken;
};

class RedrawArea : public ::testing::TestWithParam<SubtractCase> {};

TEST_P(RedrawArea, SubtractLeavesExactlyThePixelsNotTaken) {
  const SubtractCase& c = GetParam();
  Pixels expected = Of(c.area);
  for (const auto& pixel : Of(c.taken)) expected.erase(pixel);
  const std::vector<PixelArea> left = Subtract(c.area, c.taken);
  EXPECT_EQ(Of(left), expected);
  for (const PixelArea& piece : left) EXPECT_FALSE(piece.Empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RedrawArea,
    ::testing::Values(SubtractCase{"NothingTaken", {{2, 3, 10, 6}}, {}},
                      SubtractCase{"Disjoint", {{2, 3, 10, 6}}, {{14, 0, 4, 4}}},
                      SubtractCase{"Touching", {{2, 3, 10, 6}}, {{12, 3, 4, 6}}},
                      SubtractCase{"AllTaken", {{2, 3, 10, 6}}, {{0, 0, 20, 20}}},
                      SubtractCase{"AHoleInside", {{2, 3, 10, 6}}, {{5, 5, 2, 2}}},
                      SubtractCase{"ACorner", {{2, 3, 10, 6}}, {{8, 0, 10, 5}}},
                      SubtractCase{"AStripeAcross", {{2, 3, 10, 6}}, {{0, 4, 20, 2}}},
                      SubtractCase{
                          "InBands", {{0, 0, 16, 12}}, {{0, 0, 16, 4}, {0, 4, 8, 4}, {8, 4, 8, 8}, {0, 8, 8, 4}}},
                      SubtractCase{"OverlappingParts", {{0, 0, 10, 10}, {5, 5, 10, 10}}, {{3, 3, 9, 9}}},
                      SubtractCase{"EmptyRectanglesIgnored", {{0, 0, 6, 6}}, {{2, 2, 0, 5}, {1, 1, 3, -1}}}),
    [](const ::testing::TestParamInfo<SubtractCase>& row) { return std::string(row.param.name); });

TEST(RedrawAreaWithin, KeepsThePartsInsideTheBox) {
  const std::vector<PixelArea> area{{0, 0, 10, 10}, {20, 0, 5, 5}, {8, 8, 10, 10}};
  const PixelArea box{5, 5, 10, 10};
  Pixels expected;
  for (const auto& [x, y] : Of(area)) {
    if (x >= 5 && x < 15 && y >= 5 && y < 15) expected.emplace(x, y);
  }
  EXPECT_EQ(Of(Within(area, box)), expected);
  EXPECT_TRUE(Within(area, PixelArea{30, 30, 4, 4}).empty());
}

}  // namespace
}  // namespace vitrine
