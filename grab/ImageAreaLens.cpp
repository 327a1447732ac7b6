#include "grab/ImageAreaLens.h"

#include <utility>

#include "grab/LensPaint.h"
#include "platform/base/Exceptions.h"

namespace vitrine {
namespace {

// Half the side of a new lens, in bitmap pixels.
constexpr int kNewLensHalf = 64;
// The band's own default of 10 would stop a lens of a few pixels.
constexpr float kBandMinimum = 1.0f;
// Hidden and deaf to the mouse; the band drops the no-update bit.
constexpr std::uint32_t kBandHidden = 0x10000000u;
// Visible with mouse events.
constexpr std::uint32_t kBandShown = 0xB0000000u;
constexpr float kMinHalfSize = 2.0f;

}  // namespace

ImageAreaLens::ImageAreaLens(ImageAreaLensParts parts) : parts_(std::move(parts)) {}

ImageAreaLens::~ImageAreaLens() {
  // The hooks of these layers reach this object.
  LayerCollection& layers = parts_.view.Layers();
  layers.Remove(rubberBand_);
  layers.Remove(areaLayer_);
}

void ImageAreaLens::ImageArea1Click() {
  if (activeLayer_ != nullptr) {
    SelectLayer(nullptr);
    DestroyAreaLayer();
  } else if (!parts_.view.Bitmap().Empty()) {
    ShowNewLens();
  }
}

void ImageAreaLens::RenewLens(bool pictureShown) {
  if (activeLayer_ == nullptr) return;
  SelectLayer(nullptr);
  DestroyAreaLayer();
  if (pictureShown) ShowNewLens();
}

void ImageAreaLens::ShowNewLens() {
  areaLayer_ = &NewAreaLayer();
  areaLayer_->OnPaint = [this](Layer& sender, Bitmap32& buffer, const ClipRect& clip) {
    PaintAreaLens(sender, buffer, clip);
  };
  SelectLayer(areaLayer_);
}

void ImageAreaLens::DestroyAreaLayer() {
  parts_.view.Layers().Remove(areaLayer_);
  areaLayer_ = nullptr;
  painted_.reset();
}

PositionedLayer& ImageAreaLens::NewAreaLayer() {
  const ClipRect viewport = parts_.view.GetViewportRect();
  // View pixels; integer division drops the remainder.
  const ViewPoint centre{(viewport.left + viewport.right) / 2, (viewport.top + viewport.bottom) / 2};
  const BitmapPoint at = parts_.view.Mapping().ViewToBitmap(centre);
  PositionedLayer& layer = parts_.view.Layers().Add<PositionedLayer>();
  layer.SetLocation({static_cast<float>(at.x - kNewLensHalf), static_cast<float>(at.y - kNewLensHalf),
                     static_cast<float>(at.x + kNewLensHalf), static_cast<float>(at.y + kNewLensHalf)});
  layer.SetScaled(true);
  layer.SetMouseEvents(true);
  layer.OnMouseDown = [this](Layer& pressed, const LayerMouseEvent&) { AreaLayerMouseDown(&pressed); };
  return layer;
}

void ImageAreaLens::SelectLayer(PositionedLayer* layer) {
  if (layer == activeLayer_) return;
  if (rubberBand_ != nullptr) {
    rubberBand_->SetChildLayer(nullptr);
    rubberBand_->SetOptions(kBandHidden);
    parts_.view.Repaint();
  }
  activeLayer_ = layer;
  if (layer == nullptr) return;
  if (rubberBand_ == nullptr) {
    rubberBand_ = &parts_.view.Layers().Add<RubberBandLayer>();
    rubberBand_->SetMinWidth(kBandMinimum);
    rubberBand_->SetMinHeight(kBandMinimum);
  } else {
    rubberBand_->BringToFront();
  }
  rubberBand_->SetChildLayer(layer);
  rubberBand_->SetOptions(kBandShown);
  rubberBand_->OnResizing = KeepAreaCentred;
}

void ImageAreaLens::AreaLayerMouseDown(Layer* layer) {
  if (auto* positioned = dynamic_cast<PositionedLayer*>(layer)) SelectLayer(positioned);
}

void ImageAreaLens::PaintAreaLens(Layer& sender, Bitmap32& buffer, const ClipRect& clip) {
  const auto* lens = dynamic_cast<const PositionedLayer*>(&sender);
  if (lens == nullptr) return;
  const auto zoom = static_cast<float>(parts_.zoom());
  const LensFrame frame = LensFrameOf(lens->ViewRect());
  parts_.showSize(LensStatusText(frame.width, frame.height));
  // False for a picture too large to hold: the view keeps showing its own
  // picture under the band, at every repaint, with no error box; the
  // partial commands say why they have nothing.
  if (PaintLens(frame, zoom, buffer, clip, areaBitmap_)) {
    unmadeSize_.reset();
    painted_ = PaintedLens{frame, zoom, clip};
  } else {
    unmadeSize_.emplace(frame.width, frame.height);
    painted_.reset();
  }
}

const Bitmap32& ImageAreaLens::PartialImage() const {
  if (unmadeSize_) throw Exception(LensTooLargeText(unmadeSize_->first, unmadeSize_->second));
  return areaBitmap_;
}

void ImageAreaLens::RxSpinEdit1Change() {
  if (!parts_.view.Bitmap().Empty()) parts_.view.Repaint();
}

void KeepAreaCentred(RubberBandLayer& /*sender*/, const FloatRect& start, FloatRect& proposed, RubberBandDrag drag,
                     const LayerMouseEvent& state) {
  if (drag == RubberBandDrag::Move || !state.ctrl) return;
  const float cx = (start.left + start.right) / 2;
  const float cy = (start.top + start.bottom) / 2;
  float hx = (start.right - start.left) / 2;
  float hy = (start.bottom - start.top) / 2;
  switch (drag) {
    case RubberBandDrag::Left:
      hx = cx - proposed.left;
      break;
    case RubberBandDrag::Right:
      hx = proposed.right - cx;
      break;
    case RubberBandDrag::Top:
      hy = cy - proposed.top;
      break;
    case RubberBandDrag::Bottom:
      hy = proposed.bottom - cy;
      break;
    case RubberBandDrag::TopLeft:
      hx = cx - proposed.left;
      hy = cy - proposed.top;
      break;
    case RubberBandDrag::TopRight:
      hx = proposed.right - cx;
      hy = cy - proposed.top;
      break;
    case RubberBandDrag::BottomLeft:
      hx = cx - proposed.left;
      hy = proposed.bottom - cy;
      break;
    case RubberBandDrag::BottomRight:
      hx = proposed.right - cx;
      hy = proposed.bottom - cy;
      break;
    case RubberBandDrag::None:
    case RubberBandDrag::Move:
      break;
  }
  if (hx < kMinHalfSize) hx = kMinHalfSize;
  if (hy < kMinHalfSize) hy = kMinHalfSize;
  proposed = {cx - hx, cy - hy, cx + hx, cy + hy};
}

}  // namespace vitrine
