#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "grab/LensPaint.h"
#include "platform/base/Bitmap32.h"
#include "platform/imageview/LayeredView.h"
#include "platform/imageview/RubberBandLayer.h"

namespace vitrine {

// Where the last lens paint put the lens and how it sampled: enough to say
// which buffer pixel each lens pixel on screen shows (LensSourceAt).
struct PaintedLens {
  LensFrame frame;
  float zoom = 1;
  ClipRect clip;
};

// What the image-area lens works on.
struct ImageAreaLensParts {
  // The main image view.
  LayeredView& view;
  // The zoom factor as the zoom edit reads at the time.
  std::function<double()> zoom;
  // Writes status panel 1.
  std::function<void(const std::string& text)> showSize;
};

// The "Image Area" command and its magnifying lens on the main image view:
// a positioned layer (the lens) framed by a rubber band, painting the view
// around its centre magnified and keeping that content as the partial image.
//
// The lens's layers belong to the view's layer collection; this object
// holds them by reference and takes them off the view when it goes.
class ImageAreaLens {
 public:
  explicit ImageAreaLens(ImageAreaLensParts parts);
  ImageAreaLens(const ImageAreaLens&) = delete;
  ImageAreaLens& operator=(const ImageAreaLens&) = delete;
  ~ImageAreaLens();

  // Switches the lens off when shown, else on when the picture is not empty.
  void ImageArea1Click();
  // A new lens layer on top of the view's layers: 128 × 128 bitmap pixels
  // centred on the viewport's centre, scaled, with mouse events.
  PositionedLayer& NewAreaLayer();
  // Frames `layer` with the rubber band (null: none).
  void SelectLayer(PositionedLayer* layer);
  // The lens layer's mouse-down hook: frames the pressed layer.
  void AreaLayerMouseDown(Layer* layer);
  // The lens layer's paint hook, once per repaint of the view: paints the
  // lens into the back buffer, refreshes the partial image and status
  // panel 1. A lens picture too large to hold (or to allocate) leaves the
  // view's own picture under the band and the partial image empty.
  void PaintAreaLens(Layer& sender, Bitmap32& buffer, const ClipRect& clip);
  // The zoom edit changed: repaints the view unless its picture is empty.
  void RxSpinEdit1Change();
  // After a grab: a shown lens is replaced by a fresh one on the new
  // picture when `pictureShown`, else removed. No lens shown: nothing.
  void RenewLens(bool pictureShown);

  // The current lens layer; meaningful only while ActiveLayer() is it.
  PositionedLayer* AreaLayer() const { return areaLayer_; }
  // The layer the rubber band frames; null exactly while no lens is shown.
  Layer* ActiveLayer() const { return activeLayer_; }
  // Null until the lens is first shown, then kept.
  RubberBandLayer* RubberBand() const { return rubberBand_; }
  // The partial image: the lens content as last painted, empty before and
  // after a paint whose picture could not be made.
  Bitmap32& AreaBitmap() { return areaBitmap_; }
  const Bitmap32& AreaBitmap() const { return areaBitmap_; }
  // The partial image for a command that takes it out of the program.
  // Raises a plain failure ("The lens picture is too large to make: W x H")
  // when the last lens paint could not make its picture.
  const Bitmap32& PartialImage() const;
  // The lens as the last paint showed it; none while no lens is shown and
  // after a paint whose picture could not be made.
  const std::optional<PaintedLens>& Painted() const { return painted_; }

 private:
  void ShowNewLens();
  void DestroyAreaLayer();

  ImageAreaLensParts parts_;
  PositionedLayer* areaLayer_ = nullptr;
  Layer* activeLayer_ = nullptr;
  RubberBandLayer* rubberBand_ = nullptr;
  Bitmap32 areaBitmap_;
  // The size, in view pixels, of the lens whose picture the last paint could
  // not make; none after a paint that made it.
  std::optional<std::pair<std::int64_t, std::int64_t>> unmadeSize_;
  std::optional<PaintedLens> painted_;
};

// The rubber band's resizing hook: with Ctrl held, a handle drag resizes
// about the centre that `start` had, mirroring the dragged edge onto the
// opposite one and keeping each half-size at least 2 bitmap pixels. A move,
// or any drag without Ctrl, keeps `proposed`.
void KeepAreaCentred(RubberBandLayer& sender, const FloatRect& start, FloatRect& proposed, RubberBandDrag drag,
                     const LayerMouseEvent& state);

}  // namespace vitrine
