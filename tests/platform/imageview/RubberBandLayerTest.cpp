#include "platform/imageview/RubberBandLayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vitrine {
namespace {

using Drag = RubberBandDrag;

LayerMouseEvent Mouse(int x, int y, bool ctrl = false, LayerMouseEvent::Button button = LayerMouseEvent::Button::Left) {
  LayerMouseEvent e;
  e.button = button;
  e.position = {x, y};
  e.ctrl = ctrl;
  e.leftDown = button == LayerMouseEvent::Button::Left;
  return e;
}

// A band framing a child whose view rectangle is (100, 100, 200, 160): in
// view pixels when unscaled, or bitmap (60, 48, 110, 78) at scale 2 with
// offsets (-20, 4).
class RubberBand : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    child_ = &layers_.Add();
    band_ = &layers_.Add<RubberBandLayer>();
    if (Scaled()) {
      layers_.SetMapping({2, 2, -20, 4});
      child_->SetScaled(true);
      child_->SetLocation({60, 48, 110, 78});
    } else {
      child_->SetLocation({100, 100, 200, 160});
    }
    band_->SetOptions(0xB0000000u);
    band_->SetChildLayer(child_);
    band_->SetMinWidth(1);
    band_->SetMinHeight(1);
  }
  bool Scaled() const { return GetParam(); }
  // `view` (view pixels) in the band's units.
  FloatRect Units(const FloatRect& view) const {
    if (!Scaled()) return view;
    return {(view.left + 20) / 2, (view.top - 4) / 2, (view.right + 20) / 2, (view.bottom - 4) / 2};
  }
  void Pull(ViewPoint from, ViewPoint to, bool ctrl = false) {
    ASSERT_TRUE(layers_.MouseDown(Mouse(from.x, from.y, ctrl)));
    LayerMouseEvent move = Mouse(to.x, to.y, ctrl);
    move.button = LayerMouseEvent::Button::None;
    ASSERT_TRUE(layers_.MouseMove(move));
    LayerMouseEvent up = Mouse(to.x, to.y, ctrl);
    up.leftDown = false;
    ASSERT_TRUE(layers_.MouseUp(up));
  }

  LayerCollection layers_;
  PositionedLayer* child_ = nullptr;
  RubberBandLayer* band_ = nullptr;
};

TEST_P(RubberBand, TakesTheChildOnAttachAndPassesEveryLocationOn) {
  EXPECT_EQ(band_->Scaled(), Scaled());
  EXPECT_EQ(band_->ViewRect(), (FloatRect{100, 100, 200, 160}));
  band_->SetLocation(Units({0, 0, 50, 50}));
  EXPECT_EQ(child_->Location(), Units({0, 0, 50, 50}));
  band_->SetChildLayer(nullptr);
  band_->SetLocation(Units({10, 10, 50, 50}));
  EXPECT_EQ(child_->Location(), Units({0, 0, 50, 50}));
}

struct DragCase {
  const char* name;
  ViewPoint press;
  Drag kind;
  FloatRect after;  // view pixels, after a drag by (+10, +6)
};

TEST_P(RubberBand, NineDragKindsMoveTheirEdges) {
  const DragCase cases[] = {
      {"inside", {150, 130}, Drag::Move, {110, 106, 210, 166}},
      {"left", {100, 130}, Drag::Left, {110, 100, 200, 160}},
      {"top", {150, 100}, Drag::Top, {100, 106, 200, 160}},
      {"right", {202, 131}, Drag::Right, {100, 100, 210, 160}},
      {"bottom", {150, 163}, Drag::Bottom, {100, 100, 200, 166}},
      {"top-left", {97, 97}, Drag::TopLeft, {110, 106, 200, 160}},
      {"top-right", {200, 100}, Drag::TopRight, {100, 106, 210, 160}},
      {"bottom-left", {100, 160}, Drag::BottomLeft, {110, 100, 200, 166}},
      {"bottom-right", {203, 163}, Drag::BottomRight, {100, 100, 210, 166}},
  };
  for (const DragCase& c : cases) {
    SCOPED_TRACE(c.name);
    const FloatRect start = Units({100, 100, 200, 160});
    band_->SetLocation(start);
    std::vector<std::string> calls;
    band_->OnResizing = [&](RubberBandLayer& band, const FloatRect& s, FloatRect& proposed, Drag kind,
                            const LayerMouseEvent& state) {
      EXPECT_EQ(&band, band_);
      EXPECT_EQ(s, start);
      EXPECT_EQ(kind, c.kind);
      EXPECT_TRUE(state.ctrl);
      EXPECT_TRUE(state.leftDown);
      EXPECT_EQ(proposed, Units(c.after));
      // Not yet set when the hook runs.
      EXPECT_EQ(band.Location(), start);
      calls.push_back("resizing");
    };
    EXPECT_EQ(band_->DragAt({static_cast<float>(c.press.x), static_cast<float>(c.press.y)}), c.kind);
    Pull({c.press.x, c.press.y}, {c.press.x + 10, c.press.y + 6}, /*ctrl=*/true);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(band_->Location(), Units(c.after));
    EXPECT_EQ(child_->Location(), Units(c.after));
    EXPECT_EQ(band_->Dragging(), Drag::None);
  }
  EXPECT_EQ(band_->DragAt({300, 300}), Drag::None);
  EXPECT_EQ(layers_.LayerAt({300, 300}), nullptr);
}

TEST_P(RubberBand, TheHookHasTheLastWordAndTheMinimumHolds) {
  // Without a hook: the left handle dragged past the right edge stops one
  // unit short of it.
  Pull({100, 130}, {400, 130});
  EXPECT_EQ(band_->Location().Width(), 1.0f);
  EXPECT_EQ(band_->Location().right, Units({100, 100, 200, 160}).right);
  band_->SetLocation(Units({100, 100, 200, 160}));
  Pull({150, 160}, {150, -300});  // bottom handle above the top
  EXPECT_EQ(band_->Location().Height(), 1.0f);

  band_->SetLocation(Units({100, 100, 200, 160}));
  band_->OnResizing = [](RubberBandLayer&, const FloatRect&, FloatRect& proposed, Drag, const LayerMouseEvent&) {
    proposed = {1, 2, 3, 4};
  };
  Pull({150, 130}, {151, 131});
  EXPECT_EQ(band_->Location(), (FloatRect{1, 2, 3, 4}));
  EXPECT_EQ(child_->Location(), (FloatRect{1, 2, 3, 4}));
}

TEST_P(RubberBand, OnlyTheLeftButtonDrags) {
  ASSERT_TRUE(layers_.MouseDown(Mouse(150, 130, false, LayerMouseEvent::Button::Right)));
  layers_.MouseMove(Mouse(170, 150));
  layers_.MouseUp(Mouse(170, 150));
  EXPECT_EQ(band_->ViewRect(), (FloatRect{100, 100, 200, 160}));
}

std::string UnitsName(const ::testing::TestParamInfo<bool>& param) { return param.param ? "Scaled" : "ViewPixels"; }
INSTANTIATE_TEST_SUITE_P(, RubberBand, ::testing::Bool(), UnitsName);

TEST(RubberBandLayer, OptionsNeverKeepTheNoUpdateBit) {
  LayerCollection layers;
  auto& band = layers.Add<RubberBandLayer>();
  int changes = 0;
  layers.OnChange = [&] { ++changes; };
  band.SetOptions(0x10000000u);
  EXPECT_EQ(band.Options(), 0u);
  EXPECT_FALSE(band.Visible());
  EXPECT_FALSE(band.MouseEvents());
  band.SetOptions(0xB0000000u);
  EXPECT_EQ(band.Options(), 0xA0000000u);
  band.SetLocation({1, 1, 5, 5});  // its own changes repaint
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(band.MinWidth(), 10.0f);
  EXPECT_EQ(band.MinHeight(), 10.0f);
}

TEST(RubberBandLayer, LetsGoOfARemovedChild) {
  LayerCollection layers;
  auto& child = layers.Add();
  auto& band = layers.Add<RubberBandLayer>();
  band.SetChildLayer(&child);
  layers.Remove(&child);
  EXPECT_EQ(band.ChildLayer(), nullptr);
  band.SetLocation({1, 2, 3, 4});  // would reach the destroyed child
  EXPECT_EQ(band.Location(), (FloatRect{1, 2, 3, 4}));
}

TEST(RubberBandLayer, PaintsAFrameAndEightHandlesInsideTheClipOnly) {
  LayerCollection layers;
  auto& band = layers.Add<RubberBandLayer>();
  band.SetLocation({10, 10, 40, 30});
  constexpr std::uint32_t kPicture = 0xFF123456u;
  Bitmap32 buffer(60, 50);
  std::fill(buffer.Bits(), buffer.Bits() + buffer.PixelCount(), kPicture);
  const ClipRect clip{0, 0, 39, 50};  // cuts off the right edge
  layers.Paint(buffer, clip);
  const auto painted = [&](int x, int y) { return buffer.Pixel(x, y) != kPicture; };
  // The frame just outside the rectangle, the inside untouched.
  EXPECT_TRUE(painted(20, 9));
  EXPECT_TRUE(painted(9, 20));
  EXPECT_TRUE(painted(20, 30));
  EXPECT_FALSE(painted(20, 10));
  EXPECT_FALSE(painted(20, 20));
  EXPECT_FALSE(painted(11, 15));
  // Handles: white squares with a black edge at the corners and midpoints.
  EXPECT_EQ(buffer.Pixel(9, 9), 0xFFFFFFFFu);
  EXPECT_EQ(buffer.Pixel(12, 12), 0xFF000000u);
  EXPECT_EQ(buffer.Pixel(24, 10), 0xFFFFFFFFu);
  EXPECT_EQ(buffer.Pixel(9, 19), 0xFFFFFFFFu);
  EXPECT_TRUE(painted(9, 15));  // between two handles: the frame alone
  EXPECT_FALSE(painted(8, 15));
  // Nothing at or beyond the clip's right edge.
  for (int y = 0; y < 50; ++y) {
    for (int x = 39; x < 60; ++x) ASSERT_FALSE(painted(x, y)) << x << "," << y;
  }
}

}  // namespace
}  // namespace vitrine
