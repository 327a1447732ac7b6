#pragma once

#include <vector>

#include "platform/base/Bitmap32.h"
#include "platform/imageview/ImageViewLayout.h"
#include "platform/imageview/LayerCollection.h"

namespace vitrine {

// Composes an image view's back buffer: the background, the picture at its
// displayed size and place (nearest-neighbour, four bytes copied, no
// blending), then the visible layers in order.
//
// Which bitmap column and row each view column and row shows is computed
// once per layout and kept, so a repaint is whole-row copies, every n-th
// pixel of a row for a shrink by a whole ratio, and one table lookup per
// pixel otherwise.
class BackBufferPainter {
 public:
  // Paints the viewport part (0, 0, vw, vh) of `buffer`; a buffer smaller
  // than the viewport is first resized to it (new pixels: see Bitmap32).
  // `layers` may be null. Pixels of `buffer` outside the viewport are left
  // alone.
  void Paint(const ImageViewLayout& layout, const Bitmap32& picture, Bitmap32& buffer,
             LayerCollection* layers = nullptr);

 private:
  struct MapKey {
    ClipRect picture;
    ClipRect visible;
    int bitmapWidth = 0;
    int bitmapHeight = 0;
    friend bool operator==(const MapKey&, const MapKey&) = default;
  };
  void UpdateMaps(const MapKey& key);

  MapKey key_;
  bool haveMaps_ = false;
  // Bitmap column for each visible view column, from the visible part's left.
  std::vector<int> columns_;
  // Bitmap row for each visible view row, from the visible part's top.
  std::vector<int> rows_;
  bool columnsIdentity_ = false;
  // The whole-number step between the columns shown, when every one is that
  // far from the last (a shrink by a whole ratio); else 0.
  int columnsStep_ = 0;
};

}  // namespace vitrine
