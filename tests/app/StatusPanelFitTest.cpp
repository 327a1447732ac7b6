#include "app/StatusPanelFit.h"

#include <gtest/gtest.h>

namespace vitrine {
namespace {

struct FitCase {
  const char* name;
  int textWidth;
  int verticalBorder;
  int barWidth;
  int width;
  bool cut;
};

class StatusPanelFitTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(StatusPanelFitTest, WidthAndCut) {
  const FitCase& c = GetParam();
  const StatusPanelFit fit = FitStatusPanelWidth(c.textWidth, c.verticalBorder, c.barWidth);
  EXPECT_EQ(fit.widthPx, c.width);
  EXPECT_EQ(fit.cut, c.cut);
}

INSTANTIATE_TEST_SUITE_P(Cases, StatusPanelFitTest,
                         ::testing::Values(FitCase{"ShortTextTakesTextPlusBordersPlusTwo", 100, 2, 1294, 106, false},
                                           FitCase{"NoBorderAnswerCountsZero", 100, 0, 1294, 102, false},
                                           FitCase{"LongTextCutAtThreeQuartersOf1294", 2000, 2, 1294, 969, true},
                                           FitCase{"LongTextCutAtThreeQuartersOf1001", 2000, 2, 1001, 750, true},
                                           FitCase{"NeededEqualToLimitFits", 963, 2, 1294, 969, false},
                                           FitCase{"OnePixelOverTheLimitIsCut", 964, 2, 1294, 969, true},
                                           FitCase{"EmptyTextStillHasItsBorders", 0, 2, 1294, 6, false},
                                           FitCase{"TinyBarCutsEverything", 10, 2, 3, 0, true}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(StatusPanelLimit, DropsTheRemainderBeforeMultiplying) {
  EXPECT_EQ(StatusPanelLimit(1294), 969);
  EXPECT_EQ(StatusPanelLimit(1001), 750);
  EXPECT_EQ(StatusPanelLimit(1003), 750);
  EXPECT_EQ(StatusPanelLimit(1004), 753);
}

}  // namespace
}  // namespace vitrine
