#include "grab/ScaleModes.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/imageview/ImageViewLayout.h"

namespace vitrine {
namespace {

// The real layout behind the interface the radio groups drive.
class LayoutTarget : public ScaleModeTarget {
 public:
  void SetScaleMode(ScaleMode mode) override {
    ++calls;
    layout.SetScaleMode(mode);
  }
  ImageViewLayout layout;
  int calls = 0;
};

TEST(ScaleModeTable, ItemISelectsModeI) {
  const ScaleModeTable table;
  EXPECT_EQ(table.bytes, (std::array<std::uint8_t, 6>{0, 1, 2, 3, 4, 5}));
  const ScaleMode expected[] = {ScaleMode::smNormal, ScaleMode::smStretch, ScaleMode::smScale,
                                ScaleMode::smResize, ScaleMode::smOptimal, ScaleMode::smOptimalScaled};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(table.ModeFor(i), expected[i]) << i;
}

TEST(ScaleModeTable, ChoiceSetsTheModeAndRecentres) {
  const ScaleModeTable table;
  LayoutTarget view;
  view.layout.SetViewSize(545, 585);
  view.layout.SetBitmapSize(1920, 1080);
  ASSERT_TRUE(ApplyScaleModeChoice(table, 3, view));
  EXPECT_EQ(view.layout.Mode(), ScaleMode::smResize);
  ASSERT_TRUE(ApplyScaleModeChoice(table, 0, view));
  view.layout.SetScrollPosition(0, 0);
  // The mode already shown, chosen again, still scrolls back to the middle.
  ASSERT_TRUE(ApplyScaleModeChoice(table, 0, view));
  EXPECT_EQ(view.layout.HorizontalScroll().Position(), 698);
  EXPECT_EQ(view.layout.VerticalScroll().Position(), 258);
}

TEST(ScaleModeTable, IndexWithoutAnEntryLeavesTheViewAlone) {
  const ScaleModeTable table;
  LayoutTarget view;
  for (int index : {-1, 6, 1000}) EXPECT_FALSE(ApplyScaleModeChoice(table, index, view)) << index;
  EXPECT_EQ(view.calls, 0);
  EXPECT_EQ(view.layout.Mode(), ScaleMode::smScale);
}

}  // namespace
}  // namespace vitrine
