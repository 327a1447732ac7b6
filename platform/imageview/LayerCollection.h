#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/base/Bitmap32.h"
#include "platform/imageview/ImageViewLayout.h"
#include "platform/imageview/ViewCoordinates.h"

namespace vitrine {

class LayerCollection;

// A mouse event as the view's layers see it, with the keyboard and mouse
// state at the time of the event.
struct LayerMouseEvent {
  enum class Button : std::uint8_t { None, Left, Right, Middle };
  // The button pressed or released; None for a move.
  Button button = Button::None;
  // Where the mouse is, in view pixels.
  ViewPoint position;
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  // Buttons held down when the event happened (for a press: including the
  // pressed one; for a release: without the released one).
  bool leftDown = false;
  bool rightDown = false;
  bool middleDown = false;
};

// The mouse cursor a layer asks for over a point.
enum class LayerCursor : std::uint8_t { Default, SizeAll, SizeHorizontal, SizeVertical, SizeTopLeft, SizeTopRight };

// One layer of an image view: painted into the back buffer after the picture,
// in collection order, and optionally hit-tested for the mouse. Subclasses
// (PositionedLayer and the rubber band) override Paint, the hit test and the
// mouse handlers, or use the hooks.
class Layer {
 public:
  // Bits of the options word.
  static constexpr std::uint32_t kVisible = 0x80000000u;
  static constexpr std::uint32_t kMouseEvents = 0x20000000u;
  // The layer's own changes request no repaint.
  static constexpr std::uint32_t kNoUpdate = 0x10000000u;

  Layer() = default;
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;
  virtual ~Layer() = default;

  // New layers are visible, without mouse events.
  std::uint32_t Options() const { return options_; }
  virtual void SetOptions(std::uint32_t options);
  bool Visible() const { return (options_ & kVisible) != 0; }
  void SetVisible(bool on) { SetOptions(on ? options_ | kVisible : options_ & ~kVisible); }
  bool MouseEvents() const { return (options_ & kMouseEvents) != 0; }
  void SetMouseEvents(bool on) { SetOptions(on ? options_ | kMouseEvents : options_ & ~kMouseEvents); }

  // The collection that owns the layer; null only before it is added.
  LayerCollection* Collection() const { return collection_; }
  // Position in the collection, 0 at the bottom; -1 when not in one.
  int Index() const;
  void BringToFront();
  // Asks the view for a repaint unless kNoUpdate is set.
  void Changed();

  // Paints into the back buffer, which must not be written outside `clip`
  // (the viewport, in view pixels). The default runs OnPaint. A paint must
  // not add or remove layers.
  virtual void Paint(Bitmap32& buffer, const ClipRect& clip);
  // Whether `p` (view pixels) hits the layer; only asked of visible layers
  // with mouse events. The default: never.
  virtual bool HitTest(ViewPointF p) const;
  // The cursor over `p` (view pixels), asked of the layer under the mouse or
  // holding it.
  virtual LayerCursor CursorAt(ViewPointF p) const;
  // `removed` has been taken out of the collection: a layer that refers to
  // it lets go here. It is destroyed after this returns.
  virtual void LayerRemoved(const Layer& removed);
  // A press that hit this layer; the layer then receives every move and the
  // release until the button goes up. The defaults run the hooks.
  virtual void MouseDown(const LayerMouseEvent& event);
  virtual void MouseMove(const LayerMouseEvent& event);
  virtual void MouseUp(const LayerMouseEvent& event);

  std::function<void(Layer& layer, Bitmap32& buffer, const ClipRect& clip)> OnPaint;
  std::function<void(Layer& layer, const LayerMouseEvent& event)> OnMouseDown;
  std::function<void(Layer& layer, const LayerMouseEvent& event)> OnMouseMove;
  std::function<void(Layer& layer, const LayerMouseEvent& event)> OnMouseUp;

 private:
  friend class LayerCollection;

  LayerCollection* collection_ = nullptr;
  std::uint32_t options_ = kVisible;
};

// A layer with a place: its location is four 32-bit floats, in bitmap pixels
// when scaled (so it follows the view's mapping) and in view pixels
// otherwise. Hit by the mouse inside its rectangle.
class PositionedLayer : public Layer {
 public:
  // Bitmap pixels when Scaled(), view pixels otherwise.
  const FloatRect& Location() const { return location_; }
  virtual void SetLocation(const FloatRect& location);
  bool Scaled() const { return scaled_; }
  virtual void SetScaled(bool scaled);
  // The location in view pixels: through the view's current mapping when
  // scaled, as it is otherwise.
  FloatRect ViewRect() const;

  bool HitTest(ViewPointF p) const override;

 private:
  FloatRect location_;
  bool scaled_ = false;
};

// The ordered layers of one image view; owns them. Index 0 is painted first
// (bottom); a new layer goes on top.
class LayerCollection {
 public:
  LayerCollection() = default;
  LayerCollection(const LayerCollection&) = delete;
  LayerCollection& operator=(const LayerCollection&) = delete;
  ~LayerCollection();

  // Creates a layer of type T on top and returns it; the collection owns it
  // until Remove or Clear.
  template <class T = PositionedLayer, class... Args>
  T& Add(Args&&... args) {
    auto layer = std::make_unique<T>(std::forward<Args>(args)...);
    T& result = *layer;
    Insert(std::move(layer));
    return result;
  }
  // Takes `layer` out and destroys it (ignored when it is not in this
  // collection). During a paint or mouse dispatch the layer is taken out at
  // once but destroyed only when the dispatch ends: a hook may remove the
  // layer whose hook is running.
  void Remove(Layer* layer);
  void Clear();
  int Count() const { return static_cast<int>(layers_.size()); }
  Layer& At(int index) const { return *layers_.at(static_cast<std::size_t>(index)); }
  int IndexOf(const Layer* layer) const;
  void BringToFront(Layer* layer);

  // Paints the visible layers in order.
  void Paint(Bitmap32& buffer, const ClipRect& clip);

  // The topmost visible layer with mouse events that `p` (view pixels) hits.
  Layer* LayerAt(ViewPointF p) const;
  // Mouse dispatch, in view pixels. A press goes to the topmost hit layer,
  // which keeps the mouse until the release; moves without a press go to
  // the layer under the mouse. Each returns whether a layer took the event.
  bool MouseDown(const LayerMouseEvent& event);
  bool MouseMove(const LayerMouseEvent& event);
  bool MouseUp(const LayerMouseEvent& event);
  // The layer holding the mouse between a press and its release, or null.
  Layer* MouseCapture() const { return capture_; }

  // The view's current mapping, for scaled layers; set by the view at every
  // re-layout.
  const ViewMapping& Mapping() const { return mapping_; }
  void SetMapping(const ViewMapping& mapping) { mapping_ = mapping; }

  // Raised when a layer asks for a repaint and when the collection's order
  // or content changes. The view repaints.
  std::function<void()> OnChange;
  void NotifyChange() const {
    if (OnChange) OnChange();
  }

 private:
  // Marks a paint or mouse dispatch; the outermost one destroys the layers
  // removed meanwhile.
  class Dispatch {
   public:
    explicit Dispatch(LayerCollection& layers) : layers_(layers) { ++layers_.dispatching_; }
    Dispatch(const Dispatch&) = delete;
    Dispatch& operator=(const Dispatch&) = delete;
    ~Dispatch();

   private:
    LayerCollection& layers_;
  };

  void Insert(std::unique_ptr<Layer> layer);
  // Takes the layer at `index` out; destroys it now or after the dispatch.
  void TakeOut(std::size_t index);

  std::vector<std::unique_ptr<Layer>> layers_;
  // Removed during a dispatch, not yet destroyed.
  std::vector<std::unique_ptr<Layer>> removed_;
  int dispatching_ = 0;
  Layer* capture_ = nullptr;
  ViewMapping mapping_;
};

}  // namespace vitrine
