#pragma once

#include <utility>

#include "platform/base/Bitmap32.h"
#include "platform/imageview/BackBufferPainter.h"
#include "platform/imageview/ImageViewLayout.h"
#include "platform/imageview/LayeredView.h"

namespace vitrine::testing {

// An image view without a widget: the layout, the layers and the back
// buffer of the real one, composed on request. Counts repaint requests.
class PlainView final : public LayeredView {
 public:
  // `width` × `height` view pixels, scroll bars included.
  PlainView(int width, int height) {
    layout_.SetViewSize(width, height);
    layers_.OnChange = [this] { ++repaints; };
    Sync();
  }

  void SetPicture(Bitmap32 picture) {
    picture_ = std::move(picture);
    layout_.SetBitmapSize(picture_.Width(), picture_.Height());
    Sync();
  }
  void SetScaleMode(ScaleMode mode) {
    layout_.SetScaleMode(mode);
    Sync();
  }
  // Composes the back buffer: background, picture, layers.
  const Bitmap32& Compose() {
    painter_.Paint(layout_, picture_, buffer_, &layers_);
    return buffer_;
  }

  const Bitmap32& Bitmap() const override { return picture_; }
  ClipRect GetViewportRect() const override { return layout_.Viewport(); }
  ViewMapping Mapping() const override { return layout_.Mapping(); }
  LayerCollection& Layers() override { return layers_; }
  void Repaint() override { ++repaints; }

  // Repaints asked for, by Repaint() or by a layer's change.
  int repaints = 0;

 private:
  void Sync() { layers_.SetMapping(layout_.Mapping()); }

  ImageViewLayout layout_;
  Bitmap32 picture_;
  LayerCollection layers_;
  BackBufferPainter painter_;
  Bitmap32 buffer_;
};

}  // namespace vitrine::testing
