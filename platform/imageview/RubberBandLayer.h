#pragma once

#include <cstdint>
#include <functional>

#include "platform/imageview/LayerCollection.h"

namespace vitrine {

// What a drag on a rubber band does, by where it started.
enum class RubberBandDrag : std::uint8_t {
  None = 0,
  Move = 1,  // inside the frame: all four edges together
  Left = 2,
  Top = 3,
  Right = 4,
  Bottom = 5,
  TopLeft = 6,
  TopRight = 7,
  BottomLeft = 8,
  BottomRight = 9,
};

// A sizing frame around one child layer: a drag inside moves it, a drag on
// one of the square handles (corners and side midpoints) resizes it, and the
// child follows every new location. On attaching, the band takes the
// child's location and scaled flag.
class RubberBandLayer final : public PositionedLayer {
 public:
  // Side of a handle, in view pixels.
  static constexpr int kHandleSize = 7;

  // Called at every drag step with the location at the press (`start`), the
  // proposed new location with the minimum size applied, which the hook may
  // change, the kind of drag and the keyboard and mouse state. The band then
  // takes `proposed`. Locations in the band's own units (bitmap pixels when
  // scaled).
  using ResizingHook = std::function<void(RubberBandLayer& band, const FloatRect& start, FloatRect& proposed,
                                          RubberBandDrag drag, const LayerMouseEvent& state)>;

  // The no-update bit never sticks: the band's changes always repaint.
  void SetOptions(std::uint32_t options) override;
  // Passes the location on to the child.
  void SetLocation(const FloatRect& location) override;

  PositionedLayer* ChildLayer() const { return child_; }
  // Attaches `child` (null detaches); ends a drag in progress.
  void SetChildLayer(PositionedLayer* child);

  // In the band's own units; 10 until set.
  float MinWidth() const { return minWidth_; }
  void SetMinWidth(float width) { minWidth_ = width; }
  float MinHeight() const { return minHeight_; }
  void SetMinHeight(float height) { minHeight_ = height; }

  ResizingHook OnResizing;

  // The drag that a press at `p` (view pixels) would start.
  RubberBandDrag DragAt(ViewPointF p) const;
  // The drag in progress, None between drags.
  RubberBandDrag Dragging() const { return drag_; }

  void Paint(Bitmap32& buffer, const ClipRect& clip) override;
  bool HitTest(ViewPointF p) const override;
  LayerCursor CursorAt(ViewPointF p) const override;
  void MouseDown(const LayerMouseEvent& event) override;
  void MouseMove(const LayerMouseEvent& event) override;
  void MouseUp(const LayerMouseEvent& event) override;
  void LayerRemoved(const Layer& removed) override;

 private:
  FloatRect Proposed(const LayerMouseEvent& event) const;

  PositionedLayer* child_ = nullptr;
  float minWidth_ = 10.0f;
  float minHeight_ = 10.0f;
  RubberBandDrag drag_ = RubberBandDrag::None;
  FloatRect start_;
  ViewPoint pressedAt_;
};

}  // namespace vitrine
