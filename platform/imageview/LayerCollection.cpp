#include "platform/imageview/LayerCollection.h"

#include <algorithm>

namespace vitrine {

void Layer::SetOptions(std::uint32_t options) {
  if (options == options_) return;
  options_ = options;
  Changed();
}

int Layer::Index() const { return collection_ != nullptr ? collection_->IndexOf(this) : -1; }

void Layer::BringToFront() {
  if (collection_ != nullptr) collection_->BringToFront(this);
}

void Layer::Changed() {
  if ((options_ & kNoUpdate) == 0 && collection_ != nullptr) collection_->NotifyChange();
}

void Layer::Paint(Bitmap32& buffer, const ClipRect& clip) {
  if (OnPaint) OnPaint(*this, buffer, clip);
}

bool Layer::HitTest(ViewPointF /*p*/) const { return false; }

LayerCursor Layer::CursorAt(ViewPointF /*p*/) const { return LayerCursor::Default; }

void Layer::LayerRemoved(const Layer& /*removed*/) {}

void Layer::MouseDown(const LayerMouseEvent& event) {
  if (OnMouseDown) OnMouseDown(*this, event);
}

void Layer::MouseMove(const LayerMouseEvent& event) {
  if (OnMouseMove) OnMouseMove(*this, event);
}

void Layer::MouseUp(const LayerMouseEvent& event) {
  if (OnMouseUp) OnMouseUp(*this, event);
}

void PositionedLayer::SetLocation(const FloatRect& location) {
  if (location == location_) return;
  location_ = location;
  Changed();
}

void PositionedLayer::SetScaled(bool scaled) {
  if (scaled == scaled_) return;
  scaled_ = scaled;
  Changed();
}

FloatRect PositionedLayer::ViewRect() const {
  if (!scaled_ || Collection() == nullptr) return location_;
  return Collection()->Mapping().BitmapToView(location_);
}

bool PositionedLayer::HitTest(ViewPointF p) const { return ViewRect().Contains(p.x, p.y); }

LayerCollection::Dispatch::~Dispatch() {
  if (--layers_.dispatching_ > 0) return;
  // Destroyed one by one from a local list: a destructor may reach the
  // collection again.
  std::vector<std::unique_ptr<Layer>> removed = std::move(layers_.removed_);
  layers_.removed_.clear();
  removed.clear();
}

LayerCollection::~LayerCollection() {
  // Layers may reach their collection while they are destroyed.
  Clear();
}

void LayerCollection::Insert(std::unique_ptr<Layer> layer) {
  layer->collection_ = this;
  layers_.push_back(std::move(layer));
  NotifyChange();
}

void LayerCollection::TakeOut(std::size_t index) {
  // Taken out before it is destroyed, so its destructor (and the layers told
  // of it) see a consistent collection.
  std::unique_ptr<Layer> owned = std::move(layers_[index]);
  layers_.erase(layers_.begin() + static_cast<std::ptrdiff_t>(index));
  if (capture_ == owned.get()) capture_ = nullptr;
  owned->collection_ = nullptr;
  for (const std::unique_ptr<Layer>& other : layers_) other->LayerRemoved(*owned);
  if (dispatching_ > 0) {
    removed_.push_back(std::move(owned));
  } else {
    owned.reset();
  }
}

void LayerCollection::Remove(Layer* layer) {
  const int index = IndexOf(layer);
  if (index < 0) return;
  TakeOut(static_cast<std::size_t>(index));
  NotifyChange();
}

void LayerCollection::Clear() {
  while (!layers_.empty()) TakeOut(layers_.size() - 1);
  NotifyChange();
}

int LayerCollection::IndexOf(const Layer* layer) const {
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    if (layers_[i].get() == layer) return static_cast<int>(i);
  }
  return -1;
}

void LayerCollection::BringToFront(Layer* layer) {
  const int index = IndexOf(layer);
  if (index < 0 || index == Count() - 1) return;
  auto at = layers_.begin() + index;
  std::rotate(at, at + 1, layers_.end());
  NotifyChange();
}

void LayerCollection::Paint(Bitmap32& buffer, const ClipRect& clip) {
  const Dispatch dispatch(*this);
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    Layer& layer = *layers_[i];
    if (layer.Visible()) layer.Paint(buffer, clip);
  }
}

Layer* LayerCollection::LayerAt(ViewPointF p) const {
  for (auto it = layers_.rbegin(); it != layers_.rend(); ++it) {
    Layer& layer = **it;
    if (layer.Visible() && layer.MouseEvents() && layer.HitTest(p)) return &layer;
  }
  return nullptr;
}

bool LayerCollection::MouseDown(const LayerMouseEvent& event) {
  const Dispatch dispatch(*this);
  Layer* target = capture_ != nullptr
                      ? capture_
                      : LayerAt({static_cast<float>(event.position.x), static_cast<float>(event.position.y)});
  if (target == nullptr) return false;
  capture_ = target;
  target->MouseDown(event);
  return true;
}

bool LayerCollection::MouseMove(const LayerMouseEvent& event) {
  const Dispatch dispatch(*this);
  Layer* target = capture_ != nullptr
                      ? capture_
                      : LayerAt({static_cast<float>(event.position.x), static_cast<float>(event.position.y)});
  if (target == nullptr) return false;
  target->MouseMove(event);
  return true;
}

bool LayerCollection::MouseUp(const LayerMouseEvent& event) {
  const Dispatch dispatch(*this);
  Layer* target = capture_;
  if (target == nullptr) return false;
  capture_ = nullptr;
  target->MouseUp(event);
  return true;
}

}  // namespace vitrine
