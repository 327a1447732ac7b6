#pragma once

#include <optional>
#include <vector>

#include "platform/base/Bitmap32.h"
#include "platform/imageview/ImageViewLayout.h"
#include "platform/imageview/LayerCollection.h"

namespace vitrine {

// The bitmap index that view position `v` shows along one axis, for a
// picture placed from `pictureStart` at `displayed` view pixels of
// `bitmapSize` bitmap pixels: trunc((v − pictureStart) × (bitmapSize /
// displayed)), the ratio a 32-bit float, within the bitmap; a displayed
// size of 1 shows the middle. Only for v inside the displayed picture.
int ShownBitmapIndex(int v, int pictureStart, int displayed, int bitmapSize);

// The bitmap pixel that BackBufferPainter paints at view pixel `p`: none
// outside the viewport, where the background shows, or for an empty
// picture.
std::optional<BitmapPoint> PaintedBitmapPixel(const ImageViewLayout& layout, ViewPoint p);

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
