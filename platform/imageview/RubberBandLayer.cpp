#include "platform/imageview/RubberBandLayer.h"

#include <algorithm>
#include <cmath>

namespace vitrine {
namespace {

constexpr std::uint32_t kBlack = 0xFF000000u;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

}  // namespace

void RubberBandLayer::SetOptions(std::uint32_t options) { PositionedLayer::SetOptions(options & ~kNoUpdate); }

void RubberBandLayer::SetLocation(const FloatRect& location) {
  PositionedLayer::SetLocation(location);
  if (child_ != nullptr) child_->SetLocation(location);
}

void RubberBandLayer::SetChildLayer(PositionedLayer* child) {
  drag_ = RubberBandDrag::None;
  child_ = child;
  if (child_ == nullptr) return;
  SetScaled(child_->Scaled());
  SetLocation(child_->Location());
}

RubberBandDrag RubberBandLayer::DragAt(ViewPointF p) const {
  const FloatRect r = ViewRect();
  const float midX = (r.left + r.right) / 2;
  const float midY = (r.top + r.bottom) / 2;
  constexpr float kHalf = static_cast<float>(kHandleSize) / 2;
  const auto on = [&](float x, float y) { return std::fabs(p.x - x) <= kHalf && std::fabs(p.y - y) <= kHalf; };
  // Corners before sides before the inside: on a small band the handles
  // overlap, and a corner resizes in both directions.
  if (on(r.left, r.top)) return RubberBandDrag::TopLeft;
  if (on(r.right, r.top)) return RubberBandDrag::TopRight;
  if (on(r.left, r.bottom)) return RubberBandDrag::BottomLeft;
  if (on(r.right, r.bottom)) return RubberBandDrag::BottomRight;
  if (on(r.left, midY)) return RubberBandDrag::Left;
  if (on(r.right, midY)) return RubberBandDrag::Right;
  if (on(midX, r.top)) return RubberBandDrag::Top;
  if (on(midX, r.bottom)) return RubberBandDrag::Bottom;
  if (r.Contains(p.x, p.y)) return RubberBandDrag::Move;
  return RubberBandDrag::None;
}

bool RubberBandLayer::HitTest(ViewPointF p) const { return DragAt(p) != RubberBandDrag::None; }

LayerCursor RubberBandLayer::CursorAt(ViewPointF p) const {
  switch (drag_ != RubberBandDrag::None ? drag_ : DragAt(p)) {
    case RubberBandDrag::Move:
      return LayerCursor::SizeAll;
    case RubberBandDrag::Left:
    case RubberBandDrag::Right:
      return LayerCursor::SizeHorizontal;
    case RubberBandDrag::Top:
    case RubberBandDrag::Bottom:
      return LayerCursor::SizeVertical;
    case RubberBandDrag::TopLeft:
    case RubberBandDrag::BottomRight:
      return LayerCursor::SizeTopLeft;
    case RubberBandDrag::TopRight:
    case RubberBandDrag::BottomLeft:
      return LayerCursor::SizeTopRight;
    case RubberBandDrag::None:
      break;
  }
  return LayerCursor::Default;
}

void RubberBandLayer::MouseDown(const LayerMouseEvent& event) {
  if (event.button != LayerMouseEvent::Button::Left) return;
  drag_ = DragAt({static_cast<float>(event.position.x), static_cast<float>(event.position.y)});
  start_ = Location();
  pressedAt_ = event.position;
}

FloatRect RubberBandLayer::Proposed(const LayerMouseEvent& event) const {
  // The mouse's way since the press, in the band's units.
  float dx = static_cast<float>(event.position.x - pressedAt_.x);
  float dy = static_cast<float>(event.position.y - pressedAt_.y);
  if (Scaled() && Collection() != nullptr) {
    const ViewMapping& mapping = Collection()->Mapping();
    dx = mapping.scaleX > 0 ? dx / mapping.scaleX : 0;
    dy = mapping.scaleY > 0 ? dy / mapping.scaleY : 0;
  }
  FloatRect r = start_;
  if (drag_ == RubberBandDrag::Move) return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
  const bool left =
      drag_ == RubberBandDrag::Left || drag_ == RubberBandDrag::TopLeft || drag_ == RubberBandDrag::BottomLeft;
  const bool right =
      drag_ == RubberBandDrag::Right || drag_ == RubberBandDrag::TopRight || drag_ == RubberBandDrag::BottomRight;
  const bool top =
      drag_ == RubberBandDrag::Top || drag_ == RubberBandDrag::TopLeft || drag_ == RubberBandDrag::TopRight;
  const bool bottom =
      drag_ == RubberBandDrag::Bottom || drag_ == RubberBandDrag::BottomLeft || drag_ == RubberBandDrag::BottomRight;
  // The dragged edge stops where the band would get smaller than its
  // minimum; it never passes the opposite edge.
  if (left) r.left = std::min(start_.left + dx, start_.right - minWidth_);
  if (right) r.right = std::max(start_.right + dx, start_.left + minWidth_);
  if (top) r.top = std::min(start_.top + dy, start_.bottom - minHeight_);
  if (bottom) r.bottom = std::max(start_.bottom + dy, start_.top + minHeight_);
  return r;
}

void RubberBandLayer::MouseMove(const LayerMouseEvent& event) {
  if (drag_ == RubberBandDrag::None) return;
  FloatRect proposed = Proposed(event);
  if (OnResizing) OnResizing(*this, start_, proposed, drag_, event);
  SetLocation(proposed);
}

void RubberBandLayer::MouseUp(const LayerMouseEvent& /*event*/) { drag_ = RubberBandDrag::None; }

void RubberBandLayer::LayerRemoved(const Layer& removed) {
  if (&removed == child_) SetChildLayer(nullptr);
}

void RubberBandLayer::Paint(Bitmap32& buffer, const ClipRect& clip) {
  const FloatRect r = ViewRect();
  // The frame runs just outside the rectangle, so the child's own edge
  // stays in view. 64-bit: a band far off screen saturates at int's ends.
  const std::int64_t left = std::int64_t{RoundHalfEven(r.left)} - 1;
  const std::int64_t top = std::int64_t{RoundHalfEven(r.top)} - 1;
  const std::int64_t right = RoundHalfEven(r.right);
  const std::int64_t bottom = RoundHalfEven(r.bottom);
  if (right < left || bottom < top) return;
  const ClipRect c{std::max(clip.left, 0), std::max(clip.top, 0), std::min(clip.right, buffer.Width()),
                   std::min(clip.bottom, buffer.Height())};
  const auto set = [&](std::int64_t x, std::int64_t y, std::uint32_t color) {
    if (x >= c.left && x < c.right && y >= c.top && y < c.bottom) {
      buffer.SetPixel(static_cast<int>(x), static_cast<int>(y), color);
    }
  };
  // Dashes of four pixels, black and white, so the frame shows on any
  // picture. Only the part inside the clip is walked.
  const auto dash = [](std::int64_t i) { return ((i >> 2) & 1) != 0 ? kWhite : kBlack; };
  const auto row = [&](std::int64_t y) {
    for (std::int64_t x = std::max<std::int64_t>(left, c.left); x <= std::min<std::int64_t>(right, c.right - 1); ++x) {
      set(x, y, dash(x - left));
    }
  };
  const auto column = [&](std::int64_t x) {
    for (std::int64_t y = std::max<std::int64_t>(top, c.top); y <= std::min<std::int64_t>(bottom, c.bottom - 1); ++y) {
      set(x, y, dash(y - top));
    }
  };
  row(top);
  row(bottom);
  column(left);
  column(right);

  const std::int64_t midX = left + (right - left) / 2;
  const std::int64_t midY = top + (bottom - top) / 2;
  const auto handle = [&](std::int64_t cx, std::int64_t cy) {
    constexpr int kHalf = kHandleSize / 2;
    for (std::int64_t y = cy - kHalf; y <= cy + kHalf; ++y) {
      for (std::int64_t x = cx - kHalf; x <= cx + kHalf; ++x) {
        const bool edge = y == cy - kHalf || y == cy + kHalf || x == cx - kHalf || x == cx + kHalf;
        set(x, y, edge ? kBlack : kWhite);
      }
    }
  };
  for (const std::int64_t x : {left, midX, right}) {
    for (const std::int64_t y : {top, midY, bottom}) {
      if (x != midX || y != midY) handle(x, y);
    }
  }
}

}  // namespace vitrine
