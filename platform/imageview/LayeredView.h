#pragma once

#include "platform/base/Bitmap32.h"
#include "platform/imageview/ImageViewLayout.h"
#include "platform/imageview/LayerCollection.h"
#include "platform/imageview/ViewCoordinates.h"

namespace vitrine {

// What the commands that put layers on an image view need of it: the
// picture, the viewport and mapping in view pixels, the layers, a repaint.
class LayeredView {
 public:
  virtual ~LayeredView() = default;

  // The picture, in bitmap pixels.
  virtual const Bitmap32& Bitmap() const = 0;
  // (0, 0, vw, vh) in view pixels: also the back buffer's clip rectangle.
  virtual ClipRect GetViewportRect() const = 0;
  // Between bitmap and view pixels, as the view shows the picture now.
  virtual ViewMapping Mapping() const = 0;
  virtual LayerCollection& Layers() = 0;
  // Repaints the whole view (picture and layers), soon.
  virtual void Repaint() = 0;
};

}  // namespace vitrine
